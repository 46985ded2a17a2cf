// The system message box and the box factory: sizes, buttons and what they send, the countdown,
// one result per box, URL opening and the stacking counter.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/tests/WidgetTestSupport.h"
#include "frame/ui/MessageBoxFactory.h"
#include "frame/ui/RequestBoxes.h"

namespace {

// Two distinct codes, so that Count can tell from the owner's queue which choice a box sent.
constexpr int kOk = 71;
constexpr int kCancel = 72;

// A 9 x 9 frame with a 3 px border around a transparent hole.
std::uint32_t FramePixel(int x, int y) {
  // The hole covers x and y from 3 to 5; outside it the pixel is opaque, which leaves 3 px on each
  // side of the 9.
  return x >= 3 && x < 6 && y >= 3 && y < 6 ? 0u : 0xFF002200u;
}

// Stands in for the program around the box: outgoing calls are stored in vectors and a counter,
// and lookups return fixed answers.
class RecordingOwner : public CMessageBoxOwner {
 public:
  std::string GetRoomTitle() override { return "房间"; }
  std::string AppendSignToUrl(const std::string& url, int signMode) override {
    return url + "&sign=" + std::to_string(signMode);
  }
  bool LaunchBrowser(const std::string& url) override {
    // Recorded before the result is returned, so a launch that fails still shows up in launched.
    launched.push_back(url);
    return browserWorks;
  }
  void OpenWithDefault(const std::string& url) override { opened.push_back(url); }
  void FlashMainWindow() override { ++flashes; }
  std::optional<std::string> FindUserName(std::uint32_t userId) override {
    // User 7 is the one known player; another id gives nullopt, which the quit request test uses
    // for somebody who is not at the table.
    if (userId == 7) return std::string("老王");
    return std::nullopt;
  }
  // Has to be a name registered with the painter in the fixture's constructor.
  std::string GetPortraitImage(std::uint32_t) override { return "kdf疑问"; }
  void SendQuitAnswer(std::uint32_t userId, int answer) override { answers.push_back({userId, answer}); }

  std::vector<std::pair<std::uint32_t, int>> answers;

  bool browserWorks = true;
  std::vector<std::string> launched, opened;
  int flashes = 0;
};

class SystemBoxTest : public ::testing::Test {
 protected:
  SystemBoxTest() {
    // The painter's map gets plain pointers into these images, so they must be built first and
    // stay in place for the whole test.
    OwnedImage::Make32(frame, 9, 9, 1, [](int, int x, int y) { return FramePixel(x, y); });
    OwnedImage::Make32(face, 32, 32, 2, [](int, int, int) { return 0xFF00FF00u; });
    f.painter->images["系统信息框模板"] = &frame.desc;
    f.painter->images["系统信息框_确定"] = &f.button.desc;
    f.painter->images["系统信息框_取消"] = &f.button.desc;
    f.painter->images["系统信息框_关闭"] = &f.button.desc;
    f.painter->images["kdf疑问"] = &face.desc;
    f.painter->images["系统通知框模板"] = &frame.desc;
    f.painter->images["系统通知框_头像背景"] = &face.desc;
    f.painter->images["同意"] = &f.button.desc;
    f.painter->images["拒绝"] = &f.button.desc;
    // The 12 is the font size from which the tests work out their expected widths and heights.
    f.owner->SetIntProperty(5, 12);
    // Both messages are addressed to the owner window, so a chosen result lands in
    // f.owner->received, where Count looks.
    MakeEngineMessage(ok, Owner(), kOk, 0, 0);
    MakeEngineMessage(cancel, Owner(), kCancel, 0, 0);
  }
  // Builds a box and makes it visible. The first Show fills it with text, countdown seconds and
  // flags; the second, without arguments, displays it. The host is set before either.
  CSystemMessageBox* MakeBox(const char* text, int seconds, int flags, const char* faceName = nullptr) {
    auto* box = f.Make<CSystemMessageBox>();
    box->SetHost(&host);
    box->Show(text, &ok, &cancel, seconds, flags, faceName, nullptr, nullptr);
    box->Show();
    return box;
  }
  int Owner() { return static_cast<int>(f.owner->GetId()); }
  int Count(int code) {
    int n = 0;
    // Adds 1 for each match. The queue is not cleared between boxes, so counts run on through a
    // test.
    for (const EngineMessage& m : f.owner->received) n += m.code == code;
    return n;
  }
  // Compares the registry's entry with the pointer and never dereferences it, so it can be asked
  // about a deleted box. The id has to be taken while the box still exists.
  bool Alive(CLmObject* box, std::uint32_t id) { return f.registry->GetObject(id) == box; }

  // Declared before f because members are destroyed in reverse order: the images outlive the
  // painter that points at them.
  OwnedImage frame, face;
  WidgetFixture f;
  RecordingOwner host;
  EngineMessage ok, cancel;
};

// At font size 12 the smallest text area is 17 x 12 = 204 wide and 4 x 12 = 48 high. Without a
// face the content is 204 + 36 = 240 by 104; the 32 px face makes it 263 wide and leaves the
// height alone.
TEST_F(SystemBoxTest, SizesFollowFontTextAndFace) {
  // fs 12: inset 18, margin 12, OK image 20 high, 17 columns x 4 rows of text at least.
  struct Case {
    const char* text;
    int flags;
    const char* face;
    int width, height;
  } cases[] = {
      {"短", 0, nullptr, 204 + 18 + 18, 20 + 24 + 48 + 12},
      {"短", 0x10, "kdf疑问", 204 + 32 + 18 + 9, 20 + 24 + 48 + 12},
      {"短", 0x00, "kdf疑问", 204 + 18 + 18, 20 + 24 + 48 + 12},  // face named, flag not set
  };
  for (const Case& c : cases) {
    CSystemMessageBox* box = MakeBox(c.text, 0, c.flags, c.face);
    const LmRect content = box->GetContentRect();
    EXPECT_EQ(content.right - content.left, c.width) << c.flags;
    EXPECT_EQ(content.bottom - content.top, c.height) << c.flags;
    EXPECT_EQ(box->GetTextWidth(), 204);
    EXPECT_EQ(box->GetTextHeight(), 48);
    // Bit 0x10 decides whether there is a face; the name alone does not bring one.
    EXPECT_EQ(box->GetFacePicture() != nullptr, (c.flags & 0x10) != 0);
  }
  std::string longText;
  // 400 characters against the 4 x 17 = 68 cells of the smallest area: the text must wrap, so the
  // box grows in height while its width stays at 204.
  for (int i = 0; i < 40; ++i) longText += "很长的一段服务器文字";
  CSystemMessageBox* tall = MakeBox(longText.c_str(), 0, 0);
  EXPECT_GT(tall->GetTextHeight(), 48);
  EXPECT_EQ(tall->GetTextWidth(), 204);
}

TEST_F(SystemBoxTest, ButtonsAndTheMessagesTheySend) {
  // Bit 0x01 is clear in 0x30, so there is no Cancel button and OK sits in the middle.
  CSystemMessageBox* one = MakeBox("一个", 0, 0x30, "kdf疑问");
  ASSERT_TRUE(one->GetOkButton() && one->GetCloseButton());
  EXPECT_EQ(one->GetCancelButton(), nullptr);
  EXPECT_DOUBLE_EQ(one->GetOkButton()->GetX(), (one->GetLeft() + one->GetRight()) / 2);
  EXPECT_DOUBLE_EQ(one->GetCloseButton()->GetX(), one->GetRight() - 7 - 20);
  // The small z step puts the button just in front of its own box while staying below a box
  // stacked 2 higher.
  EXPECT_DOUBLE_EQ(one->GetOkButton()->GetZ(), one->GetZ() + 0.02);
  one->GetCloseButton()->Click();  // the only button's choice
  EXPECT_EQ(Count(kOk), 1);
  EXPECT_EQ(Count(kCancel), 0);

  CSystemMessageBox* two = MakeBox("两个", 0, 0x01);
  ASSERT_TRUE(two->GetOkButton() && two->GetCancelButton());
  const double cx = (two->GetLeft() + two->GetRight()) / 2;
  EXPECT_DOUBLE_EQ(two->GetOkButton()->GetX(), cx - 30);
  EXPECT_DOUBLE_EQ(two->GetCancelButton()->GetX(), cx + 30);
  // With two buttons, closing counts as Cancel, unlike the single-button box above, where it
  // counted as OK.
  two->GetCloseButton()->Click();
  EXPECT_EQ(Count(kCancel), 1);
}

// The first click settles the result and later clicks on the same box are ignored. Deletion waits
// because the click is still being handled inside the box's own button; within 100 ms the box has
// left the registry.
TEST_F(SystemBoxTest, OneResultThenDeferredDelete) {
  CSystemMessageBox* box = MakeBox("一次", 0, 0x01);
  const std::uint32_t id = box->GetId();
  box->GetOkButton()->Click();
  box->GetCancelButton()->Click();
  box->GetOkButton()->Click();
  EXPECT_EQ(Count(kOk), 1);
  EXPECT_EQ(Count(kCancel), 0);
  EXPECT_TRUE(Alive(box, id));  // still alive for the rest of this handling
  f.RunFor(100);
  EXPECT_FALSE(Alive(box, id));
}

TEST_F(SystemBoxTest, CountdownShowsEachSecondThenChoosesOkOneSecondAfterZero) {
  CSystemMessageBox* box = MakeBox("倒数", 10, 0x30, "kdf疑问");
  const std::uint32_t id = box->GetId();
  ASSERT_NE(box->GetDigits(), nullptr);
  EXPECT_EQ(box->GetDigits()->GetWidth(), 12);  // two digits of half the font size
  // Starts with the value shown at once, so the loop has to add just the changes.
  std::vector<int> shown{box->GetCountdown()};
  std::uint32_t chosenAt = 0;
  for (std::uint32_t t = 10; t <= 15000 && !chosenAt; t += 10) {
    f.Run(10);
    // The result is checked first: once it has been sent the box may be deleted, and asking it for
    // its countdown would touch a dead object.
    if (Count(kOk)) chosenAt = t;
    else if (box->GetCountdown() != shown.back()) shown.push_back(box->GetCountdown());
  }
  EXPECT_EQ(shown, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // Ten seconds bring the display to 0, which stays visible for one more second; the extra 100 ms
  // allows for timer steps.
  EXPECT_GE(chosenAt, 11000u);
  EXPECT_LE(chosenAt, 11100u);
  f.RunFor(5000);  // the spare repeats were cancelled: no second result
  EXPECT_EQ(Count(kOk), 1);
  EXPECT_EQ(Count(kCancel), 0);
  EXPECT_FALSE(Alive(box, id));
}

// Flags 0x05 make the countdown end in Cancel, where 0x30 ended in OK. Five seconds plus the one
// at zero make about 6 s, inside the 7 s run.
TEST_F(SystemBoxTest, CountdownWithCancelFlagChoosesCancel) {
  MakeBox("取消", 5, 0x05);
  f.RunFor(7000);
  EXPECT_EQ(Count(kCancel), 1);
  EXPECT_EQ(Count(kOk), 0);
  // Zero seconds means no countdown at all: no digits, and the total stays at the 1 left by the
  // first box.
  CSystemMessageBox* none = MakeBox("不数", 0, 0x05);
  EXPECT_EQ(none->GetDigits(), nullptr);
  f.RunFor(5000);
  EXPECT_EQ(Count(kCancel), 1);
}

TEST_F(SystemBoxTest, UrlIsSignedAndFallsBackToTheDefaultHandler) {
  CSystemMessageBox* box = MakeBox("链接", 0, 0x01);
  box->SetUrl("http://x/?a=1", 1);
  // Makes the launch report failure, so the same signed URL must then go to OpenWithDefault.
  host.browserWorks = false;
  box->GetOkButton()->Click();
  EXPECT_EQ(host.launched, (std::vector<std::string>{"http://x/?a=1&sign=1"}));
  EXPECT_EQ(host.opened, (std::vector<std::string>{"http://x/?a=1&sign=1"}));
  CSystemMessageBox* cancelled = MakeBox("链接", 0, 0x01);
  cancelled->SetUrl("http://y/", 0);
  cancelled->GetCancelButton()->Click();
  EXPECT_EQ(host.launched.size(), 1u);  // Cancel opens nothing
}

// Each box takes its z from the counter and then moves it on: 1 gives 90004, 2 gives 90006, and 3
// is left for the next. The position is the box's centre, here the middle of the screen.
TEST_F(SystemBoxTest, FactoryStacksBoxesWithTheRunningCounter) {
  f.owner->SetIntProperty(kBoxCounterProperty, 1);
  CMessageBoxFactory factory(f.owner, &host);
  CSystemMessageBox* first = factory.ShowMessageBox("一", &ok, nullptr, 0, 0, nullptr);
  CSystemMessageBox* second = factory.ShowMessageBox("二", &ok, nullptr, 0, 0, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_DOUBLE_EQ(first->GetZ(), 90004.0);
  EXPECT_DOUBLE_EQ(second->GetZ(), 90006.0);
  EXPECT_DOUBLE_EQ(first->GetX(), second->GetX());
  EXPECT_DOUBLE_EQ(first->GetX(), f.owner->GetScreenWidth() / 2.0);
  EXPECT_DOUBLE_EQ(first->GetY(), f.owner->GetScreenHeight() / 2.0);
  EXPECT_NEAR(first->GetOkButton()->GetZ(), 90004.02, 1e-6);  // the buttons moved with their box

  // A null box is ignored: the counter is not used up and the main window does not flash.
  factory.PlaceRequestBox(nullptr);
  EXPECT_EQ(f.owner->GetIntProperty(kBoxCounterProperty), 3);
  EXPECT_EQ(host.flashes, 0);

  auto* request = f.Make<CSystemMessageBox>();
  request->Show("请求", &ok, &cancel, 0, 0x01, nullptr, nullptr, nullptr);
  factory.PlaceRequestBox(request);
  // A request box goes to a higher layer than the ordinary boxes, but it still uses up one count,
  // from 3 to 4.
  EXPECT_DOUBLE_EQ(request->GetZ(), 90040.0);
  EXPECT_EQ(f.owner->GetIntProperty(kBoxCounterProperty), 4);
  EXPECT_EQ(host.flashes, 1);
  const double w = f.owner->GetScreenWidth(), h = f.owner->GetScreenHeight();
  EXPECT_DOUBLE_EQ(request->GetX(), w - request->GetWidth() / 2 - 4);
  // The centre starts half a height below the bottom edge, so the box is just out of view. It then
  // slides up until 4 px remain beneath it, the same gap as on the right.
  EXPECT_DOUBLE_EQ(request->GetY(), h + request->GetHeight() / 2);
  f.RunFor(3000);
  EXPECT_NEAR(request->GetY(), h - request->GetHeight() / 2 - 4, 0.5);
}

TEST_F(SystemBoxTest, QuitAndUrlBoxesSendLeaveOrClose) {
  CMessageBoxFactory factory(f.owner, &host);
  factory.ShowQuitMessageBox("退出?", 0, 0x01, nullptr)->GetOkButton()->Click();
  factory.ShowQuitMessageBox("退出?", 0, 0x01, nullptr)->GetCancelButton()->Click();
  CSystemMessageBox* url = factory.ShowUrlMessageBox("成绩", "http://r/", 1, 60, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(url, nullptr);
  // The box keeps the URL unsigned; the sign is added when OK launches it.
  EXPECT_EQ(url->GetUrl(), "http://r/");
  url->GetOkButton()->Click();
  // In click order: OK on the quit box leaves, Cancel just closes the window, and OK on the URL
  // box leaves as well as opening its page.
  EXPECT_EQ(WidgetFixture::Codes(f.owner),
            (std::vector<int>{kEvLeaveAndClose, kEvCloseWindow, kEvLeaveAndClose}));
  EXPECT_EQ(host.launched, (std::vector<std::string>{"http://r/&sign=1"}));
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(SystemBoxTest, RequestBoxesSizeByNameAndHaveNoCloseButton) {
  struct Case {
    const char* name;
    int width;
  } cases[] = {{"甲乙", 12 * 12}, {"12345678901234567890", 15 * 12}};
  // The short name gets the 12 columns of 144 px, the 20-character one widens the text to 15
  // columns or 180 px. The height stays at two rows of 12.
  for (const Case& c : cases) {
    auto* box = f.Make<CSeeCardsRequestBox>();
    box->ShowRequest(c.name, "kdf疑问", &ok, &cancel);
    EXPECT_EQ(box->GetTextWidth(), c.width) << c.name;
    EXPECT_EQ(box->GetTextHeight(), 24);
    EXPECT_EQ(box->GetCloseButton(), nullptr);
    // 21 is 0x15, which contains the face bit 0x10 and the Cancel bit 0x01, matching the picture
    // and the two buttons checked below.
    EXPECT_EQ(box->GetBoxFlags(), 21);
    ASSERT_NE(box->GetFacePicture(), nullptr);
    ASSERT_NE(box->GetFaceBackground(), nullptr);
    EXPECT_LT(box->GetFaceBackground()->GetZ(), box->GetFacePicture()->GetZ());
    EXPECT_TRUE(box->GetOkButton() && box->GetCancelButton());
  }
  // A name far longer than any player's is cut before it sizes the box.
  auto* huge = f.Make<CSeeCardsRequestBox>();
  const std::string name(1000, 'a');
  huge->ShowRequest(name.c_str(), nullptr, &ok, &cancel);
  // 37 columns of 12 make 444 px, however much longer the name is.
  EXPECT_EQ(huge->GetTextWidth(), 12 * 37);
}

TEST_F(SystemBoxTest, QuitRequestCountdownRefusesAndZeroSecondsWaits) {
  auto* waiting = f.Make<CQuitRequestBox>();
  // With 0 seconds the request never times out here; this box stays open beside the timed one and
  // must add no message of its own.
  waiting->ShowRequest("甲", "有事", "kdf疑问", &ok, &cancel, 0);
  f.RunFor(10000);
  EXPECT_TRUE(f.owner->received.empty());
  auto* timed = f.Make<CQuitRequestBox>();
  timed->ShowRequest("乙", "有事先走", "kdf疑问", &ok, &cancel, 2);
  // The request counts down without showing digits.
  EXPECT_EQ(timed->GetDigits(), nullptr);
  EXPECT_GT(timed->GetTextHeight(), 24);  // the reason adds its lines
  // Two seconds plus the one at zero put the refusal at about 3 s: nothing yet at 2.9 s, Cancel by
  // 3.2 s.
  f.RunFor(2900);
  EXPECT_TRUE(f.owner->received.empty());
  f.RunFor(300);
  EXPECT_EQ(WidgetFixture::Codes(f.owner), (std::vector<int>{kCancel}));
  f.RunFor(3000);
  EXPECT_EQ(Count(kCancel), 1);
}

TEST_F(SystemBoxTest, QuitRequestFromTheTableIsShownAndItsAnswerSent) {
  f.owner->SetIntProperty(kBoxCounterProperty, 3);
  CMessageBoxFactory factory(f.owner, &host);
  // The user id is at the start and the reason at byte 20; its 64 bytes end exactly at 84.
  std::vector<std::uint8_t> record(84, 0);
  record[0] = 9;  // not at the table
  std::memcpy(record.data() + 20, "有事", 4);
  EXPECT_EQ(factory.ShowQuitRequest(record.data(), record.size()), nullptr);
  // A refused record must not use up a stacking count.
  EXPECT_EQ(f.owner->GetIntProperty(kBoxCounterProperty), 3);
  record[0] = 7;
  EXPECT_EQ(factory.ShowQuitRequest(record.data(), 10), nullptr);  // too short for the record
  std::memset(record.data() + 20, 'x', 64);                          // reason field without its end
  CQuitRequestBox* box = factory.ShowQuitRequest(record.data(), record.size());
  ASSERT_NE(box, nullptr);
  // The reason is bounded by its field, so all 64 bytes are kept although no zero ends them.
  EXPECT_EQ(box->GetReason(), std::string(64, 'x'));
  EXPECT_DOUBLE_EQ(box->GetZ(), 90040.0);
  EXPECT_EQ(f.owner->GetIntProperty(kBoxCounterProperty), 4);
  box->GetOkButton()->Click();
  ASSERT_EQ(f.owner->received.size(), 1u);
  // The box's choice comes back as a message to the owner; the factory recognises it and passes
  // the answer to the host.
  EXPECT_TRUE(factory.HandleMessage(f.owner->received[0]));
  // Unanswered within 30 s, the box refuses by itself.
  CQuitRequestBox* late = factory.ShowQuitRequest(record.data(), record.size());
  ASSERT_NE(late, nullptr);
  // 30 s plus the second at zero is about 31 s, so 32 s is enough for the refusal.
  f.RunFor(32000);
  ASSERT_EQ(f.owner->received.size(), 2u);
  EXPECT_TRUE(factory.HandleMessage(f.owner->received[1]));
  // 1 is consent and 0 refusal, both under the id 7 read from the record.
  EXPECT_EQ(host.answers, (std::vector<std::pair<std::uint32_t, int>>{{7, 1}, {7, 0}}));
  EngineMessage other;
  // A code the factory did not issue is left for others to handle.
  EXPECT_FALSE(factory.HandleMessage(MakeEngineMessage(other, Owner(), kOk, 0, 0)));
}

}  // namespace
