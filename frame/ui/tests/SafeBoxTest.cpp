// The safe box: the deposit and take roads with their local refusals, server refusals and the
// protection challenge; the key dialog; the recent-amount lists and the preset store.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame/app/RequestRecords.h"
#include "frame/app/tests/TestDir.h"
#include "frame/ui/AmountFields.h"
#include "frame/ui/SafeBox.h"
#include "frame/ui/tests/ListTestSupport.h"
#include "platform/core/Profile.h"

namespace {

using namespace safebox_code;

// Opens a safe box over a scripted connection and a recording host. A test sends button codes
// straight to a dialog, scripts the reply each request should get, and then reads the outcome from
// the message boxes, the sent records, the balance and the amounts stored in the ini file. Replies
// have to be scripted before the button that triggers the request, because the request is answered
// inside that Send.
class SafeBoxTest : public ::testing::Test {
 protected:
  SafeBoxTest() : app(dir.Str()) {
    // The rich host is set for the whole process and has to be in place before the dialogs with
    // their text are created.
    SetLmRichHost(&rich);
    // A 9 by 9 frame template: the middle 3 by 3 pixels are transparent and the border around them
    // is opaque.
    OwnedImage::Make32(frame, 9, 9, 1, [](int, int x, int y) { return x >= 3 && x < 6 && y >= 3 && y < 6 ? 0u : 0xFF002200u; });
    f.painter->images["系统信息框模板"] = &frame.desc;
    for (const char* name : {"保险箱按钮", "系统信息框_关闭", "btnQuickChat"}) f.painter->images[name] = &f.button.desc;
    f.AddImage("InputBoxBkg", 20, 24);
    host.app = &app;
    host.link = &link;
    app.Start(100, 0, 0, {MakeUser(100, "me", 0, 0, 4000)}, {});
    // The second word is the balance. 9000 differs from the 8000 given to Create, so a test can
    // tell a refreshed balance from the initial one.
    link.Script(kRequestQuerySafeBox, 10, {0, 9000, 4000}, 32);
    box = new CSafeBoxDlg(&app, &host);
    f.owner->RegisterObject(box);
    box->Create(8000, 4000);
    box->Show();
  }
  // Runs before the members are destroyed, so the process-wide pointer is gone before `rich` is.
  ~SafeBoxTest() override { SetLmRichHost(nullptr); }
  void Send(CLmObject* to, int code, LmParam p1 = 0) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(to->GetId()), code, p1, 0);
    to->OnMessage(&m);
  }
  // AppendText adds to what the field holds, so the old text is removed first.
  void Type(CComboInputField* field, const char* text) {
    field->Clear();
    field->AppendText(text);
  }
  int Count(int id) { return static_cast<int>(std::count(link.ids.begin(), link.ids.end(), id)); }
  // Reads the stored amounts from the file rather than from the dialog, which shows whether they
  // were really written.
  std::string Ini(const char* key) { return plat::GetProfileString(app.GetGameIniPath(), "DEPOSIT", key, ""); }

  // Declared before `app`, which is built from its path; the order also keeps the directory alive
  // until the application is gone.
  TestDir dir;
  ListFixture f;
  CLmMemoryRichHost rich;
  OwnedImage frame;
  ListTestApp app;
  ListTestConnection link{&app};
  RecordingPanelHost host;
  CSafeBoxDlg* box = nullptr;
};

TEST_F(SafeBoxTest, DepositIsConfirmedThenSentAndRefreshesTheBalance) {
  Send(box, kOpenSave);
  CSaveDepositDlg* save = box->GetSaveDialog();
  ASSERT_TRUE(save && save->IsShown());
  EXPECT_STREQ(save->GetName(), "SaveDepositDlg");
  EXPECT_NEAR(save->GetZ(), 89970, 1.5);
  // Nothing typed, zero and a negative amount are all turned down locally, and the dialog stays
  // open for another try.
  for (const char* bad : {"", "0", "-5"}) {
    Type(save->GetField(), bad);
    Send(save, kSaveOk);
    EXPECT_EQ(host.boxes.back(), "请输入银子数额。") << bad;
    EXPECT_TRUE(save->IsShown());
  }
  Type(save->GetField(), "300");
  Send(save, kSaveOk);
  EXPECT_EQ(host.boxes.back(), "确定要从【】划出【300两】银子到保险箱?");
  EXPECT_EQ(host.boxFlags.back(), 53);
  EXPECT_EQ(host.okCodes.back(), kSaveConfirmed);
  EXPECT_FALSE(save->IsShown());
  EXPECT_TRUE(link.ids.empty());  // nothing sent before the confirmation

  link.Script(kRequestTransferToSafeBox, 10, {});
  // The transfer is sent only by this second message, the OK code of the confirmation box; kSaveOk
  // merely asks the question.
  Send(save, kSaveConfirmed);
  EXPECT_EQ(Count(kRequestTransferToSafeBox), 1);
  // The same wait text is switched on before the request and off after it, so a leftover text
  // would show as a missing second entry.
  EXPECT_EQ(host.status, (std::vector<std::string>{"1正在存银子，请您稍候......", "0正在存银子，请您稍候......"}));
  EXPECT_EQ(box->GetBalance(), 9000);  // refreshed from the safe box query
  EXPECT_EQ(host.boxes.back(), "银子已经存入保险箱！");
  EXPECT_EQ(host.okCodes.back(), kSuccessOk);
  EXPECT_EQ(Ini("Save"), "300|");
  Send(save, kSuccessOk);  // the success box's OK closes the safe box too
  EXPECT_FALSE(box->IsShown());
}

TEST_F(SafeBoxTest, RefusedDepositShowsTheTextAndTakesTheAllowedAmount) {
  Send(box, kOpenSave);
  CSaveDepositDlg* save = box->GetSaveDialog();
  Type(save->GetField(), "9000");
  Send(save, kSaveOk);
  // The reply words are the silver held and the amount that has to remain: 5000 - 2000 = 3000 is
  // named in the text and put into the field in place of 9000.
  link.Script(kRequestTransferToSafeBox, 60092, {5000, 2000});
  Send(save, kSaveConfirmed);
  EXPECT_EQ(host.boxes.back(), "很抱歉，由于您在初次进入游戏房间时获赠了银两,系统只允许你转出3000两。(至少保留2000两)");
  EXPECT_EQ(save->GetField()->GetText(), "3000");
  // After a refusal the balance is not asked for again and the amount is not remembered.
  EXPECT_EQ(Count(kRequestQuerySafeBox), 0);
  EXPECT_EQ(Ini("Save"), "");
  // A failed balance query says so.
  link.Script(kRequestQuerySafeBox, 60040, {});
  Send(box, kRefreshBalance);
  EXPECT_EQ(host.boxes.back(), "保险箱打开失败。");
  EXPECT_EQ(box->GetBalance(), 8000);
}

TEST_F(SafeBoxTest, TakeAsksTheChallengeAndSendsTheAnswer) {
  Send(box, kOpenTake);
  CTakeDepositDlg* take = box->GetTakeDialog();
  ASSERT_TRUE(take);
  Type(take->GetField(), "700");
  // The second word is the challenge that the key dialog has to show. The take itself waits until
  // the answer is entered there.
  link.Script(kRequestQueryProtectChallenge, 10, {100, 1234}, 24);
  Send(take, kTakeOk);
  auto* key = dynamic_cast<CKeyResultDlg*>(f.owner->FindObjectByName("KeyResultDlg"));
  ASSERT_TRUE(key && key->IsShown());
  EXPECT_FALSE(take->IsShown());
  EXPECT_EQ(key->GetChallenge(), 1234);
  EXPECT_EQ(key->GetCaller(), 0);
  // The number is padded to eight digits and split in the middle: 1234 becomes 00001234 and then
  // 0000+1234.
  EXPECT_EQ(CKeyResultDlg::ChallengeText(1234), "0000+1234");
  EXPECT_EQ(CKeyResultDlg::ChallengeText(87654321), "8765+4321");
  EXPECT_EQ(host.status.front(), "1正在查询保护密码，请稍等......");

  // The last value does not fit into 32 bits; it has to be refused like an empty or zero answer,
  // not wrapped into some other number.
  for (const char* bad : {"", "0", "99999999999"}) {
    key->GetField()->Clear();
    key->GetField()->AppendText(bad);
    Send(key, kKeyOk);
    EXPECT_EQ(host.boxes.back(), "保护密码计算结果错误。");
    EXPECT_TRUE(key->IsShown());
  }
  EXPECT_EQ(Count(kRequestTransferToGame), 0);
  key->GetField()->Clear();
  key->GetField()->AppendText("4321");
  link.Script(kRequestTransferToGame, 10, {});
  Send(key, kKeyOk);
  EXPECT_FALSE(key->IsShown());
  ASSERT_EQ(Count(kRequestTransferToGame), 1);
  const std::vector<std::uint8_t>& sent = link.sentById[kRequestTransferToGame];
  // The answer travels as zero-terminated text, while the amount next to it is a plain integer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data()) + req::safe::kAnswer), "4321");
  EXPECT_EQ(ReadInt(sent.data(), sent.size(), req::safe::kAmount), 700);
  EXPECT_EQ(Count(kRequestQuerySafeBox), 1);  // the balance is refreshed
  EXPECT_EQ(host.boxes.back(), "银子已经成功划入 ");
  EXPECT_EQ(Ini("Take"), "700|");
}

TEST_F(SafeBoxTest, TakeWithoutProtectionPasswordSkipsTheKeyAndOtherRefusalsKeepTheDialog) {
  Send(box, kOpenTake);
  CTakeDepositDlg* take = box->GetTakeDialog();
  // A key dialog from an earlier take still holds its answer.
  CKeyResultDlg* key = ShowKeyResultDialog(box, &app, &host, 55, 0);
  key->GetField()->AppendText("999");
  // OK on a key dialog acts only for a take that is waiting for its answer; opened by itself it
  // sends no transfer.
  key->OnOK();  // no take under way: nothing moves
  EXPECT_EQ(Count(kRequestTransferToGame), 0);
  link.ids.clear();
  Type(take->GetField(), "200");
  take->Show();

  // This refusal of the challenge ends the take: its text is shown, no transfer is sent and the
  // dialog stays open.
  link.Script(kRequestQueryProtectChallenge, 60040, {});
  Send(take, kTakeOk);
  EXPECT_EQ(host.boxes.back(), "对不起，此房间已关闭，请到别的房间。");
  EXPECT_TRUE(take->IsShown());
  EXPECT_EQ(Count(kRequestTransferToGame), 0);

  // Code 60000 means there is no protection password, so the take goes on to the transfer without
  // the key dialog. That transfer is then refused with 60005.
  link.Script(kRequestQueryProtectChallenge, 60000, {});
  link.Script(kRequestTransferToGame, 60005, {});
  Send(take, kTakeOk);
  ASSERT_EQ(Count(kRequestTransferToGame), 1);
  // The answer begins with the terminating zero, so the 999 still standing in the old key dialog
  // was not sent along.
  EXPECT_EQ(link.sentById[kRequestTransferToGame][req::safe::kAnswer], 0);  // no stale key
  EXPECT_EQ(host.boxes.back(), "您的保险箱里的银子不够。");
  EXPECT_FALSE(take->IsShown());
  // Only a successful take is remembered.
  EXPECT_EQ(Ini("Take"), "");
}

TEST_F(SafeBoxTest, RecentAmountsStayDistinctAndAtMostSixOnceChanged) {
  CDepositHistory history;
  EXPECT_TRUE(history.Add(500));
  EXPECT_FALSE(history.Add(500));
  // With 500 already in the list these five make six, the most it holds; the repeated 500 above
  // did not count.
  for (int v : {1, 2, 3, 4, 5}) history.Add(v);
  EXPECT_EQ(history.Text(), "500|1|2|3|4|5|");
  history.Add(6);  // the seventh drops the oldest
  EXPECT_EQ(history.Text(), "1|2|3|4|5|6|");

  // A hand-written list of eight is read whole, zero parts left out; a new amount drops only one.
  plat::WriteProfileString(app.GetGameIniPath(), "DEPOSIT", "Save", "10|20|0|30|40|x|50|60|70|80|");
  Send(box, kOpenSave);
  CSaveDepositDlg* save = box->GetSaveDialog();
  // Both the 0 and the x are left out on reading, and the eight valid amounts are kept although
  // that is more than six.
  EXPECT_EQ(save->History().Items(), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  Type(save->GetField(), "90");
  Send(save, kSaveOk);
  link.Script(kRequestTransferToSafeBox, 10, {});
  Send(save, kSaveConfirmed);
  // Adding 90 removes just the 10 at the front, so a list that was too long stays at eight instead
  // of being cut to six.
  EXPECT_EQ(Ini("Save"), "20|30|40|50|60|70|80|90|");
}

// Before anything was moved the list holds the quick silver amounts, so that it opens; once an
// amount has been moved, only the moved amounts are offered.
TEST_F(SafeBoxTest, TheAmountListOffersThePresetsUntilSomethingWasMoved) {
  Send(box, kOpenTake);
  CTakeDepositDlg* take = box->GetTakeDialog();
  ASSERT_TRUE(take && take->GetField());
  EXPECT_EQ(take->GetField()->Entries(), (std::vector<std::string>{"100", "200", "500", "1000", "10000", "30000"}));
  ASSERT_NE(take->GetField()->GetMenu(), nullptr);
  take->GetField()->ToggleList();
  EXPECT_TRUE(take->GetField()->GetMenu()->IsShown());
  EXPECT_EQ(Ini("Take"), "");  // offered, not remembered

  // Written before the save dialog is opened, which is when it takes up its remembered amounts.
  // One stored amount is enough to replace all the presets.
  plat::WriteProfileString(app.GetGameIniPath(), "DEPOSIT", "Save", "300|");
  Send(box, kOpenSave);
  EXPECT_EQ(box->GetSaveDialog()->GetField()->Entries(), (std::vector<std::string>{"300"}));
}

TEST_F(SafeBoxTest, PresetsDefaultWithoutFixFiveAndAreSavedFromTheFields) {
  const std::string file = app.GetUserDataPath();
  // An ofstream does not create missing directories, so the parent path has to exist before the
  // file is written.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  int presets[6];
  // Without Fix5 the other five values are ignored as well and the full set of defaults is
  // returned.
  std::ofstream(file) << "[FIXDEPOSIT]\nFix0=7\nFix1=8\nFix2=9\nFix3=10\nFix4=11\n";
  ReadDepositPresets(file, presets);
  EXPECT_EQ(std::vector<int>(presets, presets + 6), (std::vector<int>{100, 200, 500, 1000, 10000, 30000}));
  // With Fix5 the file's values count; one beyond 32 bits keeps its default instead of wrapping.
  std::ofstream(file) << "[FIXDEPOSIT]\nFix0=7\nFix1=99999999999\nFix2=9\nFix3=10\nFix4=11\nFix5=12\n";
  ReadDepositPresets(file, presets);
  EXPECT_EQ(std::vector<int>(presets, presets + 6), (std::vector<int>{7, 200, 9, 10, 11, 12}));

  auto* dialog = new CSetDepositDlg(&app, &host);
  f.owner->RegisterObject(dialog);
  dialog->Create();
  const int values[6] = {1, 2, 3, 4, 5, 6};
  // Values unlike those in the file, so the final read shows that the dialog wrote all six fields
  // and not only the edited one.
  dialog->SetPresets(values);
  EXPECT_EQ(dialog->GetField(3)->GetText(), "4");
  dialog->GetField(0)->Clear();
  dialog->GetField(0)->AppendText("250");
  Send(dialog, kPresetsOk);
  EXPECT_FALSE(dialog->IsShown());
  ReadDepositPresets(file, presets);
  EXPECT_EQ(std::vector<int>(presets, presets + 6), (std::vector<int>{250, 2, 3, 4, 5, 6}));
}

TEST_F(SafeBoxTest, AdvertClickSendsThePayPageToTheHall) {
  Send(box, kInputLeftClick);  // no pay page set: nothing
  EXPECT_TRUE(host.hall.empty());
  // The ini file is written after the dialog was created, so the second click works only because
  // the page is looked up at the time of the click.
  std::ofstream(app.GetGameIniPath()) << "[ADVERT]\nPay=http://pay.example/\n";
  Send(box, kInputLeftClick);
  EXPECT_EQ(host.hall, std::vector<std::string>{"http://pay.example/|1"});
  Send(box, kClose);
  EXPECT_FALSE(box->IsShown());
}

// The balance and the note are written beside the advert picture, not under it.
TEST(SafeBoxLayout, TextsStandClearOfTheAdvertPicture) {
  BlockFonts blocks;
  ImageFixture f(&blocks);
  OwnedImage frame, advert;
  OwnedImage::Make32(frame, 9, 9, 1, [](int, int x, int y) { return x >= 3 && x < 6 && y >= 3 && y < 6 ? 0u : 0xFF002200u; });
  OwnedImage::Make32(advert, 110, 170, 1, [](int, int, int) { return 0xFF804020u; });
  f.painter->images["系统信息框模板"] = &frame.desc;
  f.painter->images["保险箱广告"] = &advert.desc;
  // Built without an application or a host, since only the drawing is looked at here.
  auto* box = new CSafeBoxDlg(nullptr, nullptr);
  f.owner->RegisterObject(box);
  box->Create(50000, 0);
  CLmCanvas* c = box->GetContentCanvas();
  ASSERT_NE(c, nullptr);
  int inkBeside = 0, inkUnder = 0;
  for (int y = 0; y < c->GetCanvasHeight(); ++y)
    for (int x = 0; x < c->GetCanvasWidth(); ++x) {
      // Fully transparent pixels are no ink. The others count as under the picture when x is below
      // 118 and y below 174, which is the 110 by 170 advert with its margins.
      if (c->GetPixelAlpha(x, y) == 0) continue;
      (x < 4 + 110 + 4 && y < 4 + 170 ? inkUnder : inkBeside) += 1;
    }
  EXPECT_EQ(inkUnder, 0);
  // Without this check a canvas with no text at all would pass the one above.
  EXPECT_GT(inkBeside, 100);
}

}  // namespace
