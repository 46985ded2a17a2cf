// The safe-box roads against the stand-in game server over loopback: in a room where silver may
// not move every deposit and take ends in the refusal's text, with nothing moved and the dialogs
// as the text says; where it may, the box and the dialogs follow what the server moved.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "frame/app/tests/TestDir.h"
#include "frame/ui/AmountFields.h"
#include "frame/ui/SafeBox.h"
#include "frame/ui/tests/ListTestSupport.h"
#include "peers/server/ServerConfig.h"
#include "peers/server/ZelkServer.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"

namespace {

constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";

class SafeBoxServerTest : public ::testing::Test {
 protected:
  explicit SafeBoxServerTest(const char* roomBits = "") : app(dir.Str()), roomBits_(roomBits) {}
  void SetUp() override {
    SetLmRichHost(&rich);
    const std::string ini = dir.Str() + "ZeLkSvr.ini";
    std::ofstream(ini) << "[Server]\nPort=0\nLinkKey=" << kKeyHex
                       << "\nRobotDelayMs=2\nJudgeDelayMs=2\nOfflineJudgeMs=3000\n"
                       << "[SafeBox]\nNewBalance=5000\nNewSilver=1000\n"
                       << "[Rooms]\nCount=1\n[Room1]\nId=9\nTables=4\n" << roomBits_;
    std::string error;
    ASSERT_TRUE(zsrv::LoadServerConfig(ini, config_, error)) << error;
    server_ = std::make_unique<zsrv::CZelkServer>(config_, &clock_, &random_);
    ASSERT_TRUE(server_->Start());

    app.Start(700, 0, 0, {MakeUser(700, "me", 0, 0, 4000)}, {}, 0, 4);
    app.SetMachineUniqueID("M-0123456789");
    app.SetVersion(4, 1);
    link = std::make_unique<CGameConnection>(&app);
    std::vector<std::uint8_t> key;
    ASSERT_TRUE(ParseLinkKey(kKeyHex, key));
    link->SetLinkKey(key);
    ASSERT_TRUE(link->InitCodec());
    int proxyFailed = 0;
    ASSERT_TRUE(link->ConnectServer("", "127.0.0.1", server_->Port(), proxyFailed));
    int major = 0, minor = 0;
    ASSERT_EQ(link->CheckVersion(error, major, minor), 1) << error;
    ASSERT_EQ(link->EnterRoom(error), 1) << error;

    OwnedImage::Make32(frame, 9, 9, 1, [](int, int x, int y) { return x >= 3 && x < 6 && y >= 3 && y < 6 ? 0u : 0xFF002200u; });
    f.painter->images["系统信息框模板"] = &frame.desc;
    for (const char* name : {"保险箱按钮", "系统信息框_关闭", "btnQuickChat"}) f.painter->images[name] = &f.button.desc;
    f.AddImage("InputBoxBkg", 20, 24);
    host.app = &app;
    host.link = link.get();
    box = new CSafeBoxDlg(&app, &host);
    f.owner->RegisterObject(box);
    box->Create(0, 4000);
    box->Show();
  }
  void TearDown() override {
    if (link) link->Disconnect();
    if (server_) server_->Stop();
    SetLmRichHost(nullptr);
  }
  void Send(CLmObject* to, int code) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(to->GetId()), code, 0, 0);
    to->OnMessage(&m);
  }

  TestDir dir;
  ListFixture f;
  CLmMemoryRichHost rich;
  OwnedImage frame;
  ListTestApp app;
  RecordingPanelHost host;
  zsrv::ServerConfig config_;
  plat::ManualClock clock_;
  plat::SeededRandom random_{7};
  std::unique_ptr<zsrv::CZelkServer> server_;
  std::unique_ptr<CGameConnection> link;
  CSafeBoxDlg* box = nullptr;
  std::string roomBits_;
};

// A room whose option and kind bits let silver move.
class SafeBoxOpenRoomTest : public SafeBoxServerTest {
 protected:
  SafeBoxOpenRoomTest() : SafeBoxServerTest("Options=4\nKind=16777216\n") {}
};

TEST_F(SafeBoxServerTest, RefusedRoadsShowTheTextAndMoveNothing) {
  Send(box, safebox_code::kRefreshBalance);
  EXPECT_TRUE(host.boxes.empty());  // the balance may be looked at in any room
  EXPECT_EQ(box->GetBalance(), 5000);

  Send(box, safebox_code::kOpenSave);
  CSaveDepositDlg* save = box->GetSaveDialog();
  save->GetField()->AppendText("300");
  Send(save, safebox_code::kSaveOk);
  Send(save, safebox_code::kSaveConfirmed);
  EXPECT_EQ(host.boxes.back(), "系统禁止在【】里存放银子。");
  EXPECT_EQ(host.okCodes.back(), 0);
  EXPECT_TRUE(save->History().Items().empty());
  EXPECT_EQ(host.status.size(), 2u);  // the wait text came and went

  // No protection number: the take goes at once, and the room refuses it.
  Send(box, safebox_code::kOpenTake);
  CTakeDepositDlg* take = box->GetTakeDialog();
  take->GetField()->AppendText("200");
  Send(take, safebox_code::kTakeOk);
  EXPECT_EQ(host.boxes.back(), "系统禁止在【】里存放银子。");
  EXPECT_TRUE(take->History().Items().empty());
  EXPECT_EQ(f.owner->FindObjectByName(kKeyResultDlgName), nullptr);

  // A challenge that gets no answer keeps the dialog open.
  link->Disconnect();
  Send(box, safebox_code::kOpenTake);
  take->GetField()->AppendText("200");
  const std::size_t shown = host.boxes.size();
  Send(take, safebox_code::kTakeOk);
  EXPECT_EQ(host.boxes.size(), shown + 1);
  EXPECT_TRUE(take->IsShown());
  EXPECT_EQ(f.owner->FindObjectByName(kKeyResultDlgName), nullptr);
  EXPECT_EQ(box->GetBalance(), 5000);
}

TEST_F(SafeBoxOpenRoomTest, DepositAndTakeMoveTheBalance) {
  Send(box, safebox_code::kOpenSave);
  CSaveDepositDlg* save = box->GetSaveDialog();
  save->GetField()->AppendText("300");
  Send(save, safebox_code::kSaveOk);
  Send(save, safebox_code::kSaveConfirmed);
  EXPECT_EQ(host.boxes.back(), "银子已经存入保险箱！");
  EXPECT_EQ(host.okCodes.back(), safebox_code::kSuccessOk);
  EXPECT_EQ(box->GetBalance(), 5300);
  ASSERT_EQ(save->History().Items().size(), 1u);

  // More than the 700 left at the chair: the client thinks it has 4000, the server knows better.
  save->GetField()->Clear();
  save->GetField()->AppendText("800");
  Send(save, safebox_code::kSaveOk);
  Send(save, safebox_code::kSaveConfirmed);
  EXPECT_EQ(host.boxes.back(), "您的划帐数额超过现在拥有的金额。");
  EXPECT_EQ(box->GetBalance(), 5300);

  Send(box, safebox_code::kOpenTake);
  CTakeDepositDlg* take = box->GetTakeDialog();
  take->GetField()->AppendText("9000");
  Send(take, safebox_code::kTakeOk);
  EXPECT_EQ(host.boxes.back(), "您的保险箱里的银子不够。");
  EXPECT_EQ(box->GetBalance(), 5300);

  Send(box, safebox_code::kOpenTake);
  take->GetField()->Clear();
  take->GetField()->AppendText("200");
  Send(take, safebox_code::kTakeOk);
  EXPECT_EQ(host.boxes.back(), "银子已经成功划入 ");
  EXPECT_EQ(host.okCodes.back(), safebox_code::kSuccessOk);
  EXPECT_EQ(box->GetBalance(), 5100);
  EXPECT_EQ(f.owner->FindObjectByName(kKeyResultDlgName), nullptr);
}

}  // namespace
