// The player's own name and values end to end: the hall and the server share one user table, so
// the client shows the same name and values before the first game, from the deal on, and after
// it comes back, and what a game settled is in the table at once.
#include <gtest/gtest.h>

#include <string>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "frame/app/FrameRecords.h"
#include "peers/server/SafeBoxLedger.h"
#include "pexlib/PexSocket.h"
#include "rules/Records.h"

namespace {

class ZelkAccountFlows : public ZelkStartup {
 protected:
  void TearDown() override {
    g_windowClock = nullptr;
    DropStale();
    ZelkStartup::TearDown();
  }
  static void DropStale() {
    plat::Msg stale;
    while (plat::PeekMessage(&stale)) {
      if (stale.message != kPexDeliveryMessage) continue;
      delete reinterpret_cast<PexMessageInfo*>(stale.wParam);
      PexDeleteMessage(reinterpret_cast<PexMessage*>(stale.lParam));
    }
  }
  std::unique_ptr<CZelkApp> Launch(HallThread& hall) {
    DropStale();
    auto app = MakeApp(hall.CommandLine());
    app->SetWindowClock(&windowClock_);
    g_windowClock = &windowClock_;
    EXPECT_TRUE(app->InitInstance());
    return app;
  }
  std::string TablePath() const { return (dir_ / "ZeLkBox.ini").string(); }
  static std::string OwnName(const CZelkApp& app) {
    const UserRecord* me = app.GetSeat(app.GetChairNo());
    return me ? me->Text(user_field::kName, 32) : std::string("?");
  }
  static std::pair<int, int> OwnValues(const CZelkApp& app) {
    const UserRecord* me = app.GetSeat(app.GetChairNo());
    return me ? std::make_pair(me->Int(user_field::kSilver), me->Int(user_field::kScore)) : std::make_pair(-1, -1);
  }
  plat::ManualClock windowClock_{1000};
};

TEST_F(ZelkAccountFlows, TheOwnNameAndValuesAgreeWithTheServersAcrossAGameAndAComeBack) {
  StartServer(4, kRoom, "Options=4\nKind=16777216\nScoreUnit=1\n", "[SafeBox]\nNewBalance=500\nNewSilver=50\n");
  // The table already knows the player under another name and with other values than the hall's
  // settings give ("Player", 10000, 0).
  std::ofstream(TablePath()) << "[User777]\nName=Keeper\nSilver=2000\nScore=7\n";
  zhall::HallConfig config = HallConfigFor(server_->Port());
  config.userTablePath = TablePath();
  HallThread hall(config);
  ASSERT_TRUE(hall.opened());
  int silverAfter = 0, scoreAfter = 0;
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1 && View().seatKind[3] == 2; }));
    EXPECT_EQ(OwnName(*app), "Keeper");
    EXPECT_EQ(OwnValues(*app), std::make_pair(2000, 7));
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }));
    // The deal brings the server's entries: the same name and values.
    EXPECT_EQ(OwnName(*app), "Keeper");
    EXPECT_EQ(OwnValues(*app), std::make_pair(2000, 7));
    // The server plays the chair to the end.
    CZelkGameView* game = app->GetGameView();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return View().status == 0x101; }, 20));
    game->AskSurrender();
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1 && app->IsGamePlaying() == 0; }, 30));
    const ResultRecord* result = app->GetZelkGameData().GetResultRecord();
    ASSERT_NE(result, nullptr);
    const int chair = app->GetChairNo();
    silverAfter = result->depositsBefore[chair] + result->depositChange[chair];
    scoreAfter = result->scoresBefore[chair] + result->scoreChange[chair];
    EXPECT_NE(scoreAfter, 7);
    ASSERT_TRUE(PumpUntil([&] { return OwnValues(*app) == std::make_pair(silverAfter, scoreAfter); }))
        << OwnValues(*app).first << " " << OwnValues(*app).second << " want " << silverAfter << " " << scoreAfter;
    // Settled in the table at once, while he still sits.
    zsrv::SafeBoxAccount a;
    ASSERT_TRUE(zsrv::CSafeBoxLedger::ReadUser(TablePath(), 777, a));
    EXPECT_EQ(a.silver, silverAfter);
    EXPECT_EQ(a.score, scoreAfter);
    EXPECT_EQ(a.name, "Keeper");
    app->ExitInstance();
  }
  // Back again: the hall gives what the table holds, the same as the server seats him with.
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1 && View().seatKind[3] == 2; }));
    EXPECT_EQ(OwnName(*app), "Keeper");
    EXPECT_EQ(OwnValues(*app), std::make_pair(silverAfter, scoreAfter));
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }));
    EXPECT_EQ(OwnName(*app), "Keeper");
    EXPECT_EQ(OwnValues(*app), std::make_pair(silverAfter, scoreAfter));
    app->ExitInstance();
  }
  hall.Stop();
}

}  // namespace
