// What the stand-ins keep end to end. The hall and the server share one user table, so the client
// shows the same name and values before the first game, from the deal on, and after it comes
// back, and what a game settled is in the table at once. A match room runs its matches one after
// another and tells a player what he sees before and after he signs up.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "frame/app/FrameRecords.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/MatchListBar.h"
#include "frame/ui/SystemBar.h"
#include "peers/server/SafeBoxLedger.h"
#include "pexlib/PexSocket.h"
#include "rules/Records.h"

namespace {

class ZelkStandInFlows : public ZelkStartup {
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
  // The client has its own seat's record: the server's seat alone may be the last client's, or the
  // record on its way.
  static bool Seated(const CZelkApp& app) { return app.GetChairNo() >= 0 && app.GetSeatUserID(app.GetChairNo()) == 777; }
  static std::pair<int, int> OwnValues(const CZelkApp& app) {
    const UserRecord* me = app.GetSeat(app.GetChairNo());
    return me ? std::make_pair(me->Int(user_field::kSilver), me->Int(user_field::kScore)) : std::make_pair(-1, -1);
  }
  plat::ManualClock windowClock_{1000};
};

TEST_F(ZelkStandInFlows, TheOwnNameAndValuesAgreeWithTheServersAcrossAGameAndAComeBack) {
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
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1 && View().seatKind[3] == 2 && Seated(*app); }));
    EXPECT_EQ(OwnName(*app), "Keeper");
    EXPECT_EQ(OwnValues(*app), std::make_pair(2000, 7));
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }));
    // The deal brings the server's entries: the same name and values.
    EXPECT_EQ(OwnName(*app), "Keeper");
    EXPECT_EQ(OwnValues(*app), std::make_pair(2000, 7));
    // Auto-play takes the chair to the end of the game.
    CZelkGameView* game = app->GetGameView();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return View().status == 0x101; }, 20));
    game->OnAutoPlayButton();
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1 && app->IsGamePlaying() == 0; }, 90));
    const ResultRecord* result = app->GetZelkGameData().GetResultRecord();
    ASSERT_NE(result, nullptr);
    const int chair = app->GetChairNo();
    silverAfter = result->depositsBefore[chair] + result->depositChange[chair];
    scoreAfter = result->scoresBefore[chair] + result->scoreChange[chair];
    ASSERT_TRUE(PumpUntil([&] { return OwnValues(*app) == std::make_pair(silverAfter, scoreAfter); }))
        << OwnValues(*app).first << " " << OwnValues(*app).second << " want " << silverAfter << " " << scoreAfter;
    // Settled in the table at once, while he still sits.
    zsrv::SafeBoxAccount a;
    ASSERT_TRUE(zsrv::CSafeBoxLedger::ReadUser(TablePath(), 777, a));
    EXPECT_EQ(a.silver, silverAfter);
    EXPECT_EQ(a.score, scoreAfter);
    EXPECT_EQ(a.name, "Keeper");
    EXPECT_EQ(a.played, 1);
    app->ExitInstance();
  }
  // Back again: the hall gives what the table holds, the same as the server seats him with.
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1 && View().seatKind[3] == 2 && Seated(*app); }));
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

// The match room's flow: the sign-up count before signing up, the fee and the first round after,
// the tiers the badges show, the records renewed before each game, the round under way in the
// second round, and the next match open once this one is over.
TEST_F(ZelkStandInFlows, AMatchRoomRunsOneMatchAfterAnother) {
  StartServer(4, kRoom, "Match=1\nMatchPlayers=8\nMatchSignUpSeconds=2\nMatchGamesPerRound=2\nMatchFee=100\n"
                        "MatchFeeKind=1\n");
  std::ofstream(dir_ / "zelk.ini", std::ios::app) << "[Test]\nIsMatch=1\n";
  std::ofstream(TablePath()) << "[User777]\nName=Keeper\n";
  zhall::HallConfig config = HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=0\nWatch=0\n"
                                                            "Match=1\nNoticePeriod=60\nMatchName=Cup\n"
                                                            "AdvertHost=127.0.0.1:4242\n");
  config.userTablePath = TablePath();
  HallThread hall(config);
  ASSERT_TRUE(hall.opened());
  const auto statusLine = [](CZelkApp& app) {
    auto* bar = dynamic_cast<CSystemBar*>(app.GetFrame()->GetSubSystem());
    auto* list = bar ? dynamic_cast<CMatchListBar*>(bar->FindChild(kMatchListBarName)) : nullptr;
    return list ? list->GetStatusLine() : std::string("no bar");
  };
  const auto signedUp = [](int n) { return "<rgb=255,255,255> " + std::to_string(n) + " <rgb=115,226,149>人报名"; };
  for (int match = 1; match <= 2; ++match) {
    SCOPED_TRACE(match);
    auto app = Launch(hall);
    CGameFrame* frame = app->GetFrame();
    ASSERT_NE(frame, nullptr);
    // Not signed up: the board, and how many have signed up so far.
    ASSERT_TRUE(PumpUntil([&] { return statusLine(*app).find(signedUp(0)) != std::string::npos; }))
        << statusLine(*app);
    // The match note points at the site's match desk, where the exchange and award pages hang.
    EXPECT_EQ(app->GetMatchNote(), "http://127.0.0.1:4242/match.htm?room=1");
    if (match == 2) break;
    EngineMessage signUp{0, gameframe_code::kSignUp, 0, 0};
    frame->OnMessage(&signUp);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetMatchInfo().fee == 100; }));
    EXPECT_TRUE(PumpUntil([&] { return statusLine(*app).find(signedUp(1)) != std::string::npos; }))
        << statusLine(*app);
    EXPECT_EQ(frame->GetMatchInfo().eliminationGame, 1);
    // A new player's badge is the lowest tier's, frame 0; the next tier is 100 points away.
    const TablePlayerRecord* own = app->FindTablePlayerRecord(app->GetUserID());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Text(tp_field::kName, 32), "Keeper");  // the user table's name, as at the tables
    EXPECT_EQ(own->Int(tp_field::kRankTier), 0);
    EXPECT_EQ(frame->GetMatchInfo().rankThreshold, 100);
    // The games: before each, the table's records come again with the games played so far.
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }, 20));
    EXPECT_EQ(app->GetMatchSeatValue(app->GetChairNo()), 0);
    std::set<int> playedSeen;
    std::set<int> roundsSeen;
    ASSERT_TRUE(PumpUntil(
        [&] {
          if (const TablePlayerRecord* me = app->FindTablePlayerRecord(app->GetUserID())) {
            playedSeen.insert(me->Int(tp_field::kPlayed));
            if (app->IsGamePlaying()) roundsSeen.insert(frame->GetMatchInfo().eliminationGame);
          }
          return frame->GetMatchInfo().finalRank > 0;
        },
        120));
    EXPECT_TRUE(playedSeen.count(0) && playedSeen.count(1)) << "the second game started without the first counted";
    EXPECT_TRUE(roundsSeen.count(1));
    // Through to the second round (the better half), it names the second round.
    if (frame->GetMatchInfo().finalRank <= 4) {
      EXPECT_TRUE(roundsSeen.count(2));
    }
    app->ExitInstance();
    // The whole match ends (the other table too); the next one opens.
    ASSERT_TRUE(PumpUntil(
        [&] {
          return server_->WithCore([](zsrv::CZelkServerCore& core) {
            return core.View(kRoom, 0).seatKind == std::array<int, 4>{} &&
                   core.View(kRoom, 1).seatKind == std::array<int, 4>{};
          });
        },
        120));
  }
  hall.Stop();
}

}  // namespace
