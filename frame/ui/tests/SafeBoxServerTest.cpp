// The safe-box roads against the stand-in game server over loopback: it serves no safe box, so
// every road must end in the refusal's text, with nothing moved and the dialogs as the text says.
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
  SafeBoxServerTest() : app(dir.Str()) {}
  void SetUp() override {
    SetLmRichHost(&rich);
    const std::string ini = dir.Str() + "ZeLkSvr.ini";
    std::ofstream(ini) << "[Server]\nPort=0\nLinkKey=" << kKeyHex
                       << "\nRobotDelayMs=2\nJudgeDelayMs=2\nOfflineJudgeMs=3000\n[Rooms]\nCount=1\n[Room1]\nId=9\nTables=4\n";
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
};

TEST_F(SafeBoxServerTest, RefusedRoadsShowTheTextAndMoveNothing) {
  Send(box, safebox_code::kRefreshBalance);
  EXPECT_EQ(host.boxes.back(), "保险箱打开失败。");

  Send(box, safebox_code::kOpenSave);
  CSaveDepositDlg* save = box->GetSaveDialog();
  save->GetField()->AppendText("300");
  Send(save, safebox_code::kSaveOk);
  Send(save, safebox_code::kSaveConfirmed);
  EXPECT_EQ(host.boxes.back(), "操作失败！");
  EXPECT_EQ(host.okCodes.back(), 0);
  EXPECT_TRUE(save->History().Items().empty());
  EXPECT_EQ(host.status.size(), 2u);  // the wait text came and went

  Send(box, safebox_code::kOpenTake);
  CTakeDepositDlg* take = box->GetTakeDialog();
  take->GetField()->AppendText("200");
  Send(take, safebox_code::kTakeOk);
  EXPECT_EQ(host.boxes.back(), "操作失败！");
  EXPECT_TRUE(take->IsShown());  // a refused challenge keeps the dialog open
  EXPECT_EQ(f.owner->FindObjectByName(kKeyResultDlgName), nullptr);
  EXPECT_EQ(box->GetBalance(), 0);
}

}  // namespace
