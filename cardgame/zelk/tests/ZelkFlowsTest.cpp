// The client's flows end to end against the stand-in server through the stand-in hall: from the
// request a player makes to what his screen shows because of the server's answer. A second party
// at the table, where a flow needs one, is a plain client on the transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <cstring>
#include <vector>
#include <string>

#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/ObjectModule.h"
#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/MessageBoxFactory.h"
#include "peers/server/SafeBoxLedger.h"
#include "peers/server/ServerRecords.h"
#include "peers/server/tests/TestClient.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Random.h"
#include "platform/display/Display.h"
#include "rules/Cards.h"
#include "rules/PlayerEntry.h"

namespace {

using zsrv::PutWord;
using zsrv::Word;

// The application, with the chat lines it was given kept for the test to read.
class ChatKeepingApp : public CZelkApp {
 public:
  using CZelkApp::CZelkApp;
  void AddChatText(const std::string& text) override {
    chat += text;
    CZelkApp::AddChatText(text);
  }
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    quitBoxes.push_back(text);
    CZelkApp::ShowQuitMessageBox(text, seconds, flags, face);
  }
  void ShowMessageBox(const std::string& text, int seconds) override {
    quitBoxes.push_back(text);
    CZelkApp::ShowMessageBox(text, seconds);
  }
  void ShowSilverOffer(const std::string& text, int amount, int seconds, int flags, const std::string& face) override {
    quitBoxes.push_back(text);
    CZelkApp::ShowSilverOffer(text, amount, seconds, flags, face);
  }
  bool QuitBoxSays(const std::string& part) const {
    for (const std::string& text : quitBoxes)
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  std::string chat;
  std::vector<std::string> quitBoxes;  // and the other boxes with a text
};

// A second party at the table on a plain link. It lives on a thread of its own, as the client's
// deliveries come as messages to the thread that owns the link.
class Peer {
 public:
  explicit Peer(std::vector<std::uint8_t> key) : key_(std::move(key)) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~Peer() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // Runs `f` with the link on its thread and waits for its result.
  template <class F>
  auto Do(F f) {
    std::packaged_task<decltype(f(std::declval<zsrv_test::Client&>()))(zsrv_test::Client&)> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks_.push_back([&task](zsrv_test::Client& c) { task(c); });
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  void Loop() {
    zsrv_test::Client client(key_);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) break;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      hold.unlock();
      task(client);
      hold.lock();
    }
  }

  std::vector<std::uint8_t> key_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void(zsrv_test::Client&)>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

class ZelkFlows : public ZelkStartup {
 protected:
  void TearDown() override {
    g_windowClock = nullptr;
    DropStale();
    ZelkStartup::TearDown();
  }

  // What an earlier client of this thread left behind (its quit, and deliveries of its link that
  // came after it closed) is not for the next one; deliveries are freed as their reader would.
  static void DropStale() {
    plat::Msg stale;
    while (plat::PeekMessage(&stale)) {
      if (stale.message != kPexDeliveryMessage) continue;
      delete reinterpret_cast<PexMessageInfo*>(stale.wParam);
      PexDeleteMessage(reinterpret_cast<PexMessage*>(stale.lParam));
    }
  }

  // The client started by the hall and seated at table 0 (the hall's room settings decide the
  // chair and whether it watches), on a window clock the pump moves on.
  std::unique_ptr<ChatKeepingApp> Launch(HallThread& hall) {
    DropStale();
    auto app = MakeApp<ChatKeepingApp>(hall.CommandLine());
    app->SetWindowClock(&windowClock_);
    g_windowClock = &windowClock_;
    EXPECT_TRUE(app->InitInstance());
    return app;
  }

  // Presses start and waits until play runs and it is this client's turn.
  void PlayUntilOwnTurn(CZelkApp& app) {
    std::string error;
    ASSERT_TRUE(app.GetConnection()->Send201160(error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return app.IsGamePlaying() != 0; }));
    CZelkGameView* game = app.GetGameView();
    ASSERT_TRUE(PumpUntil(
        [&] {
          const auto v = View();
          return v.status == 0x101 && v.currentChair == app.GetChairNo() && game->clockTimer != 0;
        },
        20));
  }

  static std::string ChatText(ChatKeepingApp& app) { return app.chat; }

  static std::vector<std::uint8_t> Enter(int userId, int table, int chair, int watch) {
    std::vector<std::uint8_t> b(108, 0);
    PutWord(b, 0, userId);
    PutWord(b, 12, kRoom);
    PutWord(b, 16, table);
    PutWord(b, 20, chair);
    PutWord(b, 56, watch);
    return b;
  }

  static std::vector<std::uint8_t> Key() {
    std::vector<std::uint8_t> key(16);
    for (std::size_t i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(std::stoi(std::string(kLinkKey + 2 * i, 2), nullptr, 16));
    return key;
  }

  plat::ManualClock windowClock_{1000};
};

// The details board shows the server's record for each player at the table, the robots too.
TEST_F(ZelkFlows, DetailsOfEachPlayerAtTheTableFillTheRankBoard) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2 && app->GetSeatUserID(3) > 0; }));
    CGameFrame* frame = app->GetFrame();
    ASSERT_NE(frame, nullptr);
    for (int chair : {1, 3, 0}) {
      SCOPED_TRACE(chair);
      const int userId = app->GetSeatUserID(chair);
      const UserRecord* seat = app->GetSeat(chair);
      ASSERT_NE(seat, nullptr);
      ASSERT_EQ(app->GetConnection()->RequestUserInfo(userId), 1);
      ASSERT_TRUE(PumpUntil([&] { return frame->GetBoardUserId() == userId && frame->IsBoardPinned() == 1; }));
      EXPECT_EQ(frame->GetBoardClothesId(), seat->Int(user_field::kPortrait));
      ASSERT_NE(frame->GetPlayerBoard(), nullptr);
      EXPECT_NE(frame->GetPlayerBoard()->IsShown(), 0);
      frame->HidePlayerBoard(userId);
      frame->ShowPlayerBoardBesideList(0, 0);
    }
    // Somebody who is not at the table has no details: the board stays with the last one.
    const int before = server_->WithCore([](zsrv::CZelkServerCore& core) { return core.Refused(); });
    ASSERT_EQ(app->GetConnection()->RequestUserInfo(4242), 1);
    EXPECT_TRUE(PumpUntil([&] { return server_->WithCore([](zsrv::CZelkServerCore& core) { return core.Refused(); }) > before; }));
    EXPECT_EQ(frame->GetBoardUserId(), app->GetSeatUserID(0));
    app->ExitInstance();
  }
  hall.Stop();
}

// A click on a robot's or a watcher's seat in a room asks the hall, which shows him as the user
// table the server keeps has him.
TEST_F(ZelkFlows, AClickOnARobotOrAWatcherShowsHisDetailsFromTheHall) {
  StartServer();
  zhall::HallConfig config = HallConfigFor(server_->Port());
  config.userTablePath = (dir_ / "ZeLkBox.ini").string();
  HallThread hall(config);
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2 && app->GetSeatUserID(3) > 0; }));
    // A watcher his own hall made a user of the table.
    ASSERT_TRUE(zsrv::CSafeBoxLedger::AddUser(config.userTablePath, {601, "Looker", 300, 5}));
    CGameFrame* frame = app->GetFrame();
    for (int userId : {app->GetSeatUserID(3), 601}) {
      SCOPED_TRACE(userId);
      frame->OnPlayerClicked(userId, 200, 200);
      ASSERT_TRUE(PumpUntil([&] {
        return frame->GetBoardUserId() == userId && frame->GetPlayerBoard() != nullptr && frame->GetPlayerBoard()->IsShown();
      }));
    }
    EXPECT_EQ(frame->GetBoardClothesId(), 0);
    frame->OnPlayerClicked(app->GetSeatUserID(3), 200, 200);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetBoardUserId() == app->GetSeatUserID(3); }));
    EXPECT_EQ(frame->GetBoardClothesId(), app->GetSeat(3)->Int(user_field::kPortrait));
    // Nobody the table knows: nothing shown.
    frame->OnPlayerClicked(4242, 200, 200);
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(frame->GetBoardUserId(), app->GetSeatUserID(3));
    app->ExitInstance();
  }
  hall.Stop();
  EXPECT_EQ(hall.seen().usersShown, 3);
}

// Deals the next game so that chair 0 holds all eight cards of one face and draws the turned-up
// card: the shuffle takes one key per card, the highest first, and the deal goes round the chairs.
class RiggedDeal : public plat::RandomSource {
 public:
  void Arm(int face) {
    script_.clear();
    script_.push_back(0);  // the first game's banker
    std::vector<int> deck;
    for (int copy = 0; copy < 8; ++copy) deck.push_back(face + 13 * (copy % 4) + 54 * (copy / 4));
    std::vector<int> rest;
    for (int id = 0; id < 108; ++id)
      if (std::find(deck.begin(), deck.end(), id) == deck.end()) rest.push_back(id);
    std::vector<int> order(108, -1);
    for (int k = 0; k < 8; ++k) order[static_cast<std::size_t>(4 * k)] = deck[static_cast<std::size_t>(k)];
    std::size_t next = 0;
    for (int& slot : order)
      if (slot < 0) slot = rest[next++];
    std::vector<std::uint32_t> keys(108);
    for (std::size_t position = 0; position < 108; ++position)
      keys[static_cast<std::size_t>(order[position])] = static_cast<std::uint32_t>(107999 - position);
    script_.insert(script_.end(), keys.begin(), keys.end());
    script_.push_back(0);  // the turned-up card: slot 52, chair 0's
  }
  std::uint32_t Next32() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (script_.empty()) return rest_.Next32();
    const std::uint32_t v = script_.front();
    script_.pop_front();
    return v;
  }

 private:
  std::mutex lock_;
  std::deque<std::uint32_t> script_;
  plat::SeededRandom rest_{11};
};

// Starts and waits for the own turn with the show-hand choice; the table's clock then stands, so
// that the choice waits.
void AwaitChoice(CZelkApp& app) {
  std::string error;
  ASSERT_TRUE(app.GetConnection()->Send201160(error)) << error;
  CZelkGameView* game = app.GetGameView();
  ASSERT_TRUE(PumpUntil([&] { return game->surrenderButton != nullptr && game->surrenderButton->IsShown(); }, 20));
  g_windowClock = nullptr;
}

// A surrender asked with the button of the show-hand choice: the robot partner agrees, the table
// hears both, and the game ends with the asking pair last.
TEST_F(ZelkFlows, ASurrenderTheRobotPartnerAgreesToEndsTheGame) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    AwaitChoice(*app);
    CZelkGameView* game = app->GetGameView();
    EngineMessage press{0, 80000163, 0, 0};
    game->OnMessage(&press);
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1 && app->IsGamePlaying() == 0; }));
    const std::string chat = ChatText(*app);
    EXPECT_NE(chat.find("请求投降,对家回应之前请正常出牌!"), std::string::npos) << chat;
    EXPECT_NE(chat.find("请求投降。"), std::string::npos) << chat;
    EXPECT_NE(chat.find("的投降请求,本局结束。"), std::string::npos) << chat;
    const ResultRecord* result = app->GetZelkGameData().GetResultRecord();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->endKind, 6);
    EXPECT_EQ(result->place[0], 4);
    EXPECT_TRUE(PumpUntil([&] { return game->resultBox != nullptr && game->resultBox->IsShown(); }, 5));
    app->ExitInstance();
  }
  hall.Stop();
}

// Eight of a kind on the first turn: the choice offers them selected, the show button throws them
// as a shown hand, and the game ends at once with the shower's pair first.
TEST_F(ZelkFlows, ABigBombShownOnTheFirstTurnSettlesTheGame) {
  RiggedDeal deal;
  StartServer(4, kRoom, {}, {}, &deal);
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    deal.Arm(1);  // the 3s
    AwaitChoice(*app);
    CZelkGameView* game = app->GetGameView();
    ASSERT_TRUE(game->showButton->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return game->showButton->IsInputActive() != 0; }));
    EXPECT_TRUE(game->noShowButton->IsShown());
    EXPECT_EQ(game->selectedCount, 8);
    EngineMessage press{0, 80000162, 0, 0};
    game->OnMessage(&press);
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1 && app->IsGamePlaying() == 0; }));
    const ResultRecord* result = app->GetZelkGameData().GetResultRecord();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->endKind, 4);
    EXPECT_EQ(result->place[0], 1);
    EXPECT_GT(result->scoreChange[0], 0);
    EXPECT_TRUE(PumpUntil([&] { return game->resultBox != nullptr && game->resultBox->IsShown(); }, 5));
    app->ExitInstance();
  }
  hall.Stop();
  // The server draws its deals from `deal`: it stops before `deal` goes.
  server_->Stop();
  server_.reset();
}

// A phrase the player says shows in his bubble with its chat line; a player whose time runs out
// hears from his robot partner the same way.
TEST_F(ZelkFlows, PhrasesShowInTheSpeakersBubble) {
  StartServer(4, kRoom, {}, "[throwwait]\n1=3\n");
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    CZelkGameView* game = app->GetGameView();
    const int own = game->GetSeatIndex(app->GetChairNo(), 1);
    ASSERT_GE(own, 0);
    ASSERT_NE(game->bubbles[own], nullptr);
    EXPECT_FALSE(game->bubbles[own]->IsShown());
    ASSERT_EQ(app->GetConnection()->SendChat2("有炸弹没？"), 1);
    EXPECT_TRUE(PumpUntil([&] { return game->bubbles[own]->IsShown(); }));
    EXPECT_NE(app->chat.find("说：有炸弹没？"), std::string::npos) << app->chat;
    EXPECT_TRUE(PumpUntil([&] { return !game->bubbles[own]->IsShown(); }));
    // His turn runs out on the server's clock while his own stands.
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    // Not the game's first turn, which lasts longer.
    const auto ownLaterTurn = [&] {
      const auto v = View();
      const bool played = std::any_of(v.hands.begin(), v.hands.end(), [](const auto& h) { return h.size() < 27; });
      return v.status == 0x101 && v.currentChair == app->GetChairNo() && played;
    };
    ASSERT_TRUE(PumpUntil(ownLaterTurn, 20));
    g_windowClock = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return app->chat.find("说：快点吧，我等到花儿都谢了！") != std::string::npos; }, 10))
        << app->chat;
    app->ExitInstance();
  }
  hall.Stop();
}

// The point cards each trick takes show as small cards at the winner's place.
TEST_F(ZelkFlows, ThePointCardsOfATrickShowAtTheWinnersPlace) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    CZelkGameView* game = app->GetGameView();
    ASSERT_TRUE(PumpUntil([&] { return game->GetSmallSpriteCount() > 0; }, 60));
    auto* first = game->SmallSprite(0);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(DefaultCardScore(first->cardId, 0), 0);
    EXPECT_TRUE(first->IsShown());
    // Beside the winner's board, on the table.
    CCardPlayerBoard* board = game->BoardOfChair(first->ownerChair);
    ASSERT_NE(board, nullptr);
    LmRect table{};
    GetMainGameRect(table);
    for (int i = 0; i < game->GetSmallSpriteCount(); ++i) {
      auto* small = game->SmallSprite(i);
      EXPECT_GE(small->GetLeft(), table.left) << i;
      EXPECT_LE(small->GetRight(), table.right) << i;
    }
    EXPECT_LT(std::abs(first->GetTop() - board->GetTop()), board->GetHeight() + 40) << first->GetTop() << " " << board->GetTop();
    app->ExitInstance();
  }
  hall.Stop();
}

// Under auto-play, at the window sizes a player meets (restored, the smallest, maximised), every
// drawn point card is on the table and none lies under the drawn auto-play banner or a drawn
// "不出" sign; games go on
// until the upper place has taken points beside the banner.
TEST_F(ZelkFlows, PointCardsStandClearOfTheAutoPlayBannerAndThePassSigns) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  std::filesystem::create_directory_symlink(ZELK_SKIN_DIR, dir_ / "skins");
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    CZelkGameView* game = app->GetGameView();
    // A card is drawn through its body.
    const auto drawn = [](CLmObject* o) {
      if (auto* control = dynamic_cast<CLmControl*>(o); control != nullptr && control->GetBody() != nullptr)
        o = control->GetBody();
      return o != nullptr && o->IsShown() && o->GetOwnerModule()->PaintIndex(o->GetId()) >= 0;
    };
    const auto rect = [](CLmObject* o) {
      return LmRect{static_cast<int>(o->GetLeft()), static_cast<int>(o->GetTop()), static_cast<int>(o->GetRight()),
                    static_cast<int>(o->GetBottom())};
    };
    const std::pair<int, int> sizes[] = {{1050, 600}, {800, 600}, {1280, 1024}};
    int rounds = 0, upperSeen = 0;
    std::string firstCovered;
    for (int played = 1; played <= 4 && upperSeen == 0; ++played) {
      SCOPED_TRACE("game " + std::to_string(played));
      std::string error;
      ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
      ASSERT_TRUE(PumpUntil([&] { return View().status == 0x101 && app->IsGamePlaying() != 0; }, 20));
      game->OnAutoPlayButton();
      CLmPicture* banner = app->GetFrame()->GetAutoPlayPicture();
      ASSERT_NE(banner, nullptr);
      PumpUntil(
          [&] {
            if (rounds++ % 30 == 0) {
              const auto [w, h] = sizes[(rounds / 30) % 3];
              plat::SetClientSize(app->GetMainWndHandle(), w, h);
            }
            std::vector<std::pair<std::string, LmRect>> over;
            if (drawn(banner)) over.push_back({"the auto-play banner", rect(banner)});
            for (int seat = 0; seat < 4; ++seat) {
              auto* board = dynamic_cast<CZelkPlayerBoard*>(game->Board(seat));
              if (board != nullptr && drawn(board->GetPassMark()))
                over.push_back({"the pass sign of seat " + std::to_string(seat), rect(board->GetPassMark())});
            }
            for (int i = 0; i < game->GetSmallSpriteCount() && firstCovered.empty(); ++i) {
              CZelkSmallCardSprite* card = game->SmallSprite(i);
              if (!drawn(card)) continue;
              if (card->seat == 2 && drawn(banner)) ++upperSeen;
              LmRect table{}, both;
              GetMainGameRect(table);
              const LmRect at = rect(card);
              if (at.left < table.left || at.right > table.right || at.top < table.top || at.bottom > table.bottom)
                firstCovered = "a card of seat " + std::to_string(card->seat) + " off the table at " +
                               std::to_string(game->GetOwnerModule()->GetViewRect().right);
              for (const auto& [what, r] : over)
                if (LmIntersectRect(both, rect(card), r))
                  firstCovered = "a card of seat " + std::to_string(card->seat) + " under " + what + " at " +
                                 std::to_string(game->GetOwnerModule()->GetViewRect().right);
            }
            return View().gamesPlayed == played && app->IsGamePlaying() == 0;
          },
          120);
      ASSERT_EQ(View().gamesPlayed, played);
    }
    EXPECT_EQ(firstCovered, "");
    EXPECT_GT(upperSeen, 0) << "the upper place took no points in four games";
    app->ExitInstance();
  }
  hall.Stop();
}

// A watcher of a robot asks to see its cards: the robot allows it, and the watcher's table shows
// that hand face up.
TEST_F(ZelkFlows, AWatcherOfARobotSeesItsHandFaceUp) {
  StartServer();
  // A player of the table on a plain link: his presence seats the robots; his start starts the game.
  Peer player(Key());
  const std::uint16_t port = server_->Port();
  ASSERT_TRUE(player.Do([&](zsrv_test::Client& c) { return c.Connect(port); }));
  ASSERT_EQ(player.Do([](zsrv_test::Client& c) { return c.Request(kRequestEnterRoom, Enter(600, 0, 0, 0)); }),
            kReplyEnterIdle);
  ASSERT_TRUE(PumpUntil([&] { return View().seatKind[2] == 2; }));
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=2\nWatch=1\nMatch=0\n"));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    // Watching before the game starts, so that the deal reaches the watcher.
    ASSERT_TRUE(PumpUntil([&] { return app->IsLookOn() && View().watchers == 1; }));
    ASSERT_TRUE(
        player.Do([](zsrv_test::Client& c) { return c.Send(kRequestStart, std::vector<std::uint8_t>(32, 0)); }));
    CZelkGameView* game = app->GetGameView();
    std::int32_t ids[64];
    auto robotHand = [&] { return server_->WithCore([](zsrv::CZelkServerCore& core) { return core.SeatCards(kRoom, 0, 2); }); };
    // The deal has reached the watcher's table.
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }, 20)) << "server playing " << View().playing;
    ASSERT_TRUE(PumpUntil(
        [&] { return game->CountCards(2, kCardInHand) == static_cast<int>(robotHand().size()); }, 30))
        << "the watcher's table shows " << game->CountCards(2, kCardInHand) << " cards, the robot holds "
        << robotHand().size() << ", server playing " << View().playing;
    EXPECT_EQ(game->IsViewingHand(), 0);
    // The watcher's ask button.
    ASSERT_TRUE(PumpUntil([&] { return game->askButton != nullptr && game->askButton->IsInputActive(); }))
        << "shown " << (game->askButton ? game->askButton->IsShown() : -1) << " playing " << app->IsGamePlaying();
    EngineMessage ask{};
    ask.code = 80000119;
    game->OnButtonCommand(&ask);
    ASSERT_TRUE(PumpUntil([&] { return game->IsViewingHand() != 0; })) << app->chat << " cards " << game->CountCards(2, kCardInHand);
    // The hand shown is the robot's own, card for card.
    const int shown = game->GetHandIds(ids);
    const auto hand = robotHand();
    std::sort(ids, ids + shown);
    EXPECT_EQ(std::vector<int>(ids, ids + shown), hand);
    EXPECT_NE(ChatText(*app).find("允许"), std::string::npos);
    // A second ask within the interval is not served.
    const int before = server_->WithCore([](zsrv::CZelkServerCore& core) { return core.Refused(); });
    ASSERT_TRUE(app->GetZelkConnection().SendRequest229550());
    EXPECT_TRUE(PumpUntil([&] { return server_->WithCore([](zsrv::CZelkServerCore& core) { return core.Refused(); }) > before; }));
    app->ExitInstance();
  }
  hall.Stop();
}

// A watcher who comes to a running game learns who sits where: every seat is taken and its board
// shows, on his table as on the server's.
TEST_F(ZelkFlows, AWatcherOfARunningGameSeesWhoSitsWhere) {
  StartServer();
  Peer player(Key());
  const std::uint16_t port = server_->Port();
  ASSERT_TRUE(player.Do([&](zsrv_test::Client& c) { return c.Connect(port); }));
  ASSERT_EQ(player.Do([](zsrv_test::Client& c) { return c.Request(kRequestEnterRoom, Enter(600, 0, 0, 0)); }),
            kReplyEnterIdle);
  ASSERT_TRUE(player.Do([](zsrv_test::Client& c) { return c.Send(kRequestStart, std::vector<std::uint8_t>(32, 0)); }));
  ASSERT_TRUE(PumpUntil([&] { return View().playing; }));
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=2\nWatch=1\nMatch=0\n"));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return app->IsLookOn() && app->IsGamePlaying() != 0; }));
    CZelkGameView* game = app->GetGameView();
    const auto seated = [&] {
      for (int chair = 0; chair < 4; ++chair) {
        CCardPlayerBoard* board = game->BoardOfChair(chair);
        if (app->GetSeatUserID(chair) <= 0 || board == nullptr || board->GetChair() != chair || !board->IsShown()) return false;
      }
      return true;
    };
    EXPECT_TRUE(PumpUntil(seated)) << "seat 1 " << app->GetSeatUserID(1);
    EXPECT_EQ(app->GetSeatUserID(0), 600);
    EXPECT_EQ(app->GetTablePlayerCount(), 4);
    app->ExitInstance();
  }
  hall.Stop();
}

// A player who lets his watcher see the hand and then forbids it: the watcher's hand turns face
// down and his ask button is back for the rest of the game.
TEST_F(ZelkFlows, AWatcherForbiddenTheHandMayAskAgain) {
  StartServer();
  Peer player(Key());
  const std::uint16_t port = server_->Port();
  ASSERT_TRUE(player.Do([&](zsrv_test::Client& c) { return c.Connect(port); }));
  ASSERT_EQ(player.Do([](zsrv_test::Client& c) { return c.Request(kRequestEnterRoom, Enter(600, 0, 0, 0)); }),
            kReplyEnterIdle);
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=0\nWatch=1\nMatch=0\n"));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return app->IsLookOn() && View().watchers == 1; }));
    ASSERT_TRUE(
        player.Do([](zsrv_test::Client& c) { return c.Send(kRequestStart, std::vector<std::uint8_t>(32, 0)); }));
    CZelkGameView* game = app->GetGameView();
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0 && game->CountCards(0, kCardInHand) == 27; }, 20));
    const auto answer = [&](int allowed) {
      std::vector<std::uint8_t> record(40, 0);
      PutWord(record, 16, 777);
      PutWord(record, 20, allowed);
      return player.Do([record](zsrv_test::Client& c) { return c.Send(kRequestCardViewAnswer, record); });
    };
    ASSERT_TRUE(answer(1));
    ASSERT_TRUE(PumpUntil([&] { return game->IsViewingHand() != 0 && !game->askButton->IsShown(); }));
    ASSERT_TRUE(answer(0));
    EXPECT_TRUE(PumpUntil([&] { return game->IsViewingHand() == 0 && game->askButton->IsShown(); })) << app->chat;
    EXPECT_NE(app->chat.find("禁止"), std::string::npos) << app->chat;
    app->ExitInstance();
  }
  hall.Stop();
}

// A watcher's close button leaves the table the way the window's close does: the leave request
// goes out once, no room options are asked, the hall hears of it once.
TEST_F(ZelkFlows, AWatchersCloseButtonSendsTheLeaveOnce) {
  StartServer();
  Peer player(Key());
  const std::uint16_t port = server_->Port();
  ASSERT_TRUE(player.Do([&](zsrv_test::Client& c) { return c.Connect(port); }));
  ASSERT_EQ(player.Do([](zsrv_test::Client& c) { return c.Request(kRequestEnterRoom, Enter(600, 0, 0, 0)); }),
            kReplyEnterIdle);
  ASSERT_TRUE(PumpUntil([&] { return View().seatKind[2] == 2; }));
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=2\nWatch=1\nMatch=0\n"));
  ASSERT_TRUE(hall.opened());
  const auto count = [&](std::uint32_t code) {
    return server_->WithCore([code](zsrv::CZelkServerCore& core) { return core.RequestCount(code); });
  };
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return app->IsLookOn() && View().watchers == 1; }));
    const plat::Hwnd window = app->GetMainWndHandle();
    const int optionsBefore = count(kRequestRoomOptions);
    EngineMessage closeButton{0, 80000080, 0, 0};
    app->GetFrame()->OnMessage(&closeButton);
    ASSERT_TRUE(PumpUntil([&] { return !plat::IsWindow(window); }));
    EXPECT_EQ(count(kRequestLeaveTable), 1);
    EXPECT_EQ(count(kRequestRoomOptions), optionsBefore);
    EXPECT_TRUE(PumpUntil([&] { return View().watchers == 0; }));
    app->ExitInstance();
  }
  hall.Stop();
  EXPECT_EQ(hall.seen().status.size(), 1u);
}

// A watcher the hall announced asks the player: the player's table shows the request, his answer
// reaches the watcher with the hand he holds.
TEST_F(ZelkFlows, APlayerLetsAWatcherTheHallAnnouncedSeeHisHand) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    Peer watcher(Key());
    const std::uint16_t port = server_->Port();
    ASSERT_TRUE(watcher.Do([&](zsrv_test::Client& c) { return c.Connect(port); }));
    ASSERT_EQ(watcher.Do([](zsrv_test::Client& c) { return c.Request(kRequestEnterRoom, Enter(601, 0, 0, 1)); }),
              kReplyEnterIdle);
    zhall::UserInfo looker;
    looker.userId = 601;
    looker.name = "Looker";
    hall.OnHall([looker](zhall::GameHall& h) { h.AnnounceWatcher(looker, 0); });
    ASSERT_TRUE(PumpUntil([&] { return app->FindUserRecord(601) != nullptr; }));

    std::string error;
    ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
    CZelkGameView* game = app->GetGameView();
    std::int32_t ids[64];
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0 && game->GetHandIds(ids) == 27; }, 20));
    // The table's clock stops here, so that this player's turn waits while the watcher asks.
    g_windowClock = nullptr;
    CGameFrame* frame = app->GetFrame();
    const int boxes = frame->GetIntProperty(kBoxCounterProperty);
    ASSERT_TRUE(watcher.Do(
        [](zsrv_test::Client& c) { return c.Send(kRequestCardViewAsk, std::vector<std::uint8_t>(32, 0)); }));
    ASSERT_TRUE(PumpUntil([&] { return frame->GetIntProperty(kBoxCounterProperty) > boxes; }));

    // The request box's allow button.
    game->AnswerCardView(601, 1);
    std::vector<zsrv_test::Note> notes = watcher.Do([](zsrv_test::Client& c) {
      std::vector<zsrv_test::Note> got(2);
      if (!c.WaitFor(kNotifyCardViewAnswer, got[0]) || !c.WaitFor(kNotifyShowCards, got[1])) got.clear();
      return got;
    });
    ASSERT_EQ(notes.size(), 2u);
    ASSERT_EQ(notes[0].data.size(), 40u);
    EXPECT_EQ(Word(notes[0].data.data(), 0), 777);
    EXPECT_EQ(Word(notes[0].data.data(), 16), 601);
    EXPECT_EQ(Word(notes[0].data.data(), 20), 1);
    const auto& shown = notes[1].data;
    ASSERT_EQ(shown.size(), 12u + 4 * 27);
    EXPECT_EQ(Word(shown.data(), 4), 0);
    EXPECT_EQ(Word(shown.data(), 8), 27);
    std::vector<int> got;
    for (int i = 0; i < 27; ++i) got.push_back(Word(shown.data(), 12 + 4 * static_cast<std::size_t>(i)));
    std::sort(got.begin(), got.end());
    const int n = game->GetHandIds(ids);
    std::sort(ids, ids + n);
    EXPECT_EQ(got, std::vector<int>(ids, ids + n));
    app->ExitInstance();
  }
  hall.Stop();
  EXPECT_EQ(hall.seen().watchersAnnounced, 1);
}

constexpr char kStartCheckRoom[] = "Options=0\nKind=192\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=0\n";
// The same room where silver is the stake, without and with the kind bit that lets silver move.
constexpr char kSilverStartCheckRoom[] = "Options=4\nKind=192\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=0\n";
constexpr char kSilverMovingStartCheckRoom[] =
    "Options=4\nKind=16777408\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=0\n";


// Rooms with kind bits 6 and 7: the start goes through the silver check, a table change moves the
// player, and a player who does not start is reminded by his client and then by the server.
TEST_F(ZelkFlows, AStartCheckRoomChecksSilverMovesTablesAndRemindsTheIdle) {
  struct Case {
    const char* name;
    const char* room;  // the server's room settings
    const char* hallRoom;
    const char* box;   // what pressing start with too little silver tells
  } cases[] = {{"too little silver", "Kind=192\nMinCarry=20000\nIdleLimit=600\n", kStartCheckRoom, "对不起，您的银子不够啦！"},
               {"too little silver in a silver room", "Kind=192\nMinCarry=20000\nIdleLimit=600\n", kSilverStartCheckRoom,
                "对不起，您的银子不够啦！"},
               {"too little silver where it can move", "Kind=192\nMinCarry=20000\nIdleLimit=600\n", kSilverMovingStartCheckRoom,
                "本房间最少需携带银子20000两"},
               {"a table change", "Kind=192\nIdleLimit=600\n", kStartCheckRoom, nullptr},
               {"idle", "Kind=192\nIdleLimit=1\n", kStartCheckRoom, nullptr}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string name = k.name;
    StartServer(4, kRoom, k.room);
    HallThread hall(HallConfigFor(server_->Port(), k.hallRoom));
    ASSERT_TRUE(hall.opened());
    // The program's skin, so that what the new table shows is drawn in its size.
    if (name == "a table change") std::filesystem::create_directory_symlink(ZELK_SKIN_DIR, dir_ / "skins");
    {
      auto app = Launch(hall);
      ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
      CZelkGameView* game = app->GetGameView();
      ASSERT_NE(game, nullptr);
      std::string error;
      if (k.box) {
        ASSERT_TRUE(PumpUntil([&] { return game->startButton->IsShown(); }));
        game->startButton->Click();
        EXPECT_TRUE(PumpUntil([&] { return app->QuitBoxSays(k.box); }));
        EXPECT_FALSE(View().playing);
      } else if (name == "a table change") {
        // The player sits at the next table beside robots; the old table is empty.
        ASSERT_TRUE(PumpUntil([&] { return game->changeButton->IsShown(); }));
        game->changeButton->Click();
        ASSERT_TRUE(PumpUntil([&] { return app->GetTableNo() == 1; }));
        EXPECT_NE(app->chat.find("您已经被换到第2桌"), std::string::npos) << app->chat;
        EXPECT_TRUE(PumpUntil([&] {
          return server_->WithCore([](zsrv::CZelkServerCore& core) { return core.View(kRoom, 1).seatKind; }) ==
                 (std::array<int, 4>{1, 2, 2, 2});
        }));
        EXPECT_EQ(View().seatKind, (std::array<int, 4>{0, 0, 0, 0}));
        // At the new table the player starts himself: no banner says he waits for the others.
        int rounds = 0;
        PumpUntil([&] { return ++rounds > 20; }, 5);
        CLmPicture* banner = game->waitPicture;
        EXPECT_FALSE(banner != nullptr && banner->IsShown() &&
                     banner->GetOwnerModule()->PaintIndex(banner->GetId()) >= 0);
        EXPECT_TRUE(game->startButton->IsShown());
        // Too soon for another change: the server refuses, and the chat says so.
        EXPECT_FALSE(app->GetConnection()->ChangeTable(error));
        EXPECT_NE(app->chat.find("您的换桌操作过于频繁"), std::string::npos) << app->chat;
        // The check passes and starts the game.
        ASSERT_TRUE(app->GetConnection()->CheckSilverLimits(error)) << error;
        EXPECT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }));
        EXPECT_FALSE(game->changeButton->IsShown());
      } else {
        // The client's own reminder; its box is left open (the window clock stops), and the
        // server's reminder follows.
        ASSERT_TRUE(PumpUntil([&] { return app->QuitBoxSays("由于您长时间没有开始游戏"); }));
        g_windowClock = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return app->QuitBoxSays("局未参与本桌游戏了"); }, 15));
      }
      app->ExitInstance();
    }
    hall.Stop();
    server_->Stop();
    server_.reset();
  }
}

// Random seating: the player presses nothing; the server seats him with robots and starts. After
// the settlement he waits to be seated again: the wait picture is drawn, no ready or pass sign and
// no start button; the next game comes by itself and the picture goes.
TEST_F(ZelkFlows, ARandomSeatingRoomSeatsAndStartsByItself) {
  StartServer(4, kRoom, "Kind=2\n");
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=2\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=0\n"));
  ASSERT_TRUE(hall.opened());
  // The program's skin, so that the wait picture and the signs are drawn in their sizes.
  std::filesystem::create_directory_symlink(ZELK_SKIN_DIR, dir_ / "skins");
  {
    auto app = Launch(hall);
    std::int32_t ids[64];
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0 && app->GetGameView()->GetHandIds(ids) == 27; }, 20));
    EXPECT_NE(app->chat.find("您已经被随机分配到第1桌"), std::string::npos) << app->chat;
    EXPECT_EQ(app->GetTablePlayerCount(), 4);
    CZelkGameView* game = app->GetGameView();
    const auto drawn = [](CLmObject* o) {
      return o != nullptr && o->IsShown() && o->GetOwnerModule()->PaintIndex(o->GetId()) >= 0;
    };
    EXPECT_FALSE(drawn(game->waitPicture));
    // Auto-play takes the chair to the end of the game.
    ASSERT_TRUE(PumpUntil([&] { return View().status == 0x101; }, 20));
    game->OnAutoPlayButton();
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1 && app->IsGamePlaying() == 0; }, 90));
    ASSERT_TRUE(PumpUntil([&] { return drawn(game->waitPicture); }, 10));
    for (int seat = 0; seat < 4; ++seat) {
      CCardPlayerBoard* board = game->Board(seat);
      ASSERT_NE(board, nullptr);
      EXPECT_FALSE(drawn(board->GetSign())) << seat;
    }
    EXPECT_FALSE(drawn(game->startButton));
    // Seated and started again: the picture is gone while the game runs.
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1 && View().playing && app->IsGamePlaying() != 0; }, 20));
    ASSERT_TRUE(PumpUntil([&] { return game->GetHandIds(ids) == 27; }, 10));
    EXPECT_FALSE(drawn(game->waitPicture));
    app->ExitInstance();
  }
  hall.Stop();
}

// A table whose game may not start ends with the notice that says why.
TEST_F(ZelkFlows, ATableThatMayNotStartSaysWhy) {
  struct Case {
    const char* room;
    const char* text;
  } cases[] = {
      {"MinSilver=20000\n", "的银子不够了，这一桌游戏结束。"},
      {"MinScore=5\n", "的积分不够了，这一桌游戏结束。"},
      {"MaxScore=-5\nMinScore=-9\n", "的积分超出限制"},
      {"ClosedText=Closed for the night\n", "Closed for the night"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.room);
    StartServer(4, kRoom, k.room);
    HallThread hall(HallConfigFor(server_->Port()));
    ASSERT_TRUE(hall.opened());
    {
      auto app = Launch(hall);
      ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
      std::string error;
      ASSERT_TRUE(app->GetConnection()->Send201160(error)) << error;
      EXPECT_TRUE(PumpUntil([&] { return app->QuitBoxSays(k.text); })) << (app->quitBoxes.empty() ? "" : app->quitBoxes.back());
      EXPECT_FALSE(View().playing);
      app->ExitInstance();
    }
    hall.Stop();
    server_->Stop();
    server_.reset();
  }
}

// The server going away tells each client why before the link drops.
TEST_F(ZelkFlows, AServerThatStopsSaysSoToItsClients) {
  StartServer();
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[3] == 2; }));
    server_->Stop();
    EXPECT_TRUE(PumpUntil([&] { return app->QuitBoxSays("游戏服务器已关闭，请稍后再来。"); }));
    app->ExitInstance();
  }
  hall.Stop();
}

// A match from the sign-up to the results: the player signs up, the countdown runs, robots fill
// the field, every table plays its round, the lower half is knocked out, and the player's result
// comes.
TEST_F(ZelkFlows, AMatchRunsFromTheSignUpToTheResult) {
  StartServer(4, kRoom, "Match=1\nMatchPlayers=8\nMatchSignUpSeconds=2\nMatchFee=100\nMatchFeeKind=2\n");
  // The program is a match client by its settings.
  std::ofstream(dir_ / "zelk.ini", std::ios::app) << "[Test]\nIsMatch=1\n";
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=1\n"
                                                 "NoticePeriod=60\nMatchName=Cup\n"));
  ASSERT_TRUE(hall.opened());
  {
    auto app = Launch(hall);
    CGameFrame* frame = app->GetFrame();
    ASSERT_NE(frame, nullptr);
    // Not signed up yet: the sign-up board; its button signs up.
    PumpUntil([] { return false; }, 1);
    EngineMessage signUp{0, gameframe_code::kSignUp, 0, 0};
    frame->OnMessage(&signUp);
    // Signed up: the match information with its countdown and the sign-up count.
    ASSERT_TRUE(PumpUntil([&] { return frame->GetMatchInfo().fee != 0; })) << app->chat;
    const auto& info = frame->GetMatchInfo();
    EXPECT_EQ(info.fee, 100);
    EXPECT_EQ(info.feeKind, 2);
    EXPECT_EQ(info.eliminationGame, 1);
    // The threshold is the own tier's next one, whatever the number signed up, and the welcome
    // line names what is still missing.
    const TablePlayerRecord* own = app->FindTablePlayerRecord(app->GetUserID());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(info.rankThreshold, 100 * (own->Int(tp_field::kRankTier) + 1));
    EXPECT_EQ(own->Int(tp_field::kNextTierPoints), info.rankThreshold);
    EXPECT_NE(app->chat.find(std::to_string(info.rankThreshold - own->Int(tp_field::kRankPoints)) + "段位分"),
              std::string::npos)
        << app->chat;
    EXPECT_LT(app->GetMatchStage(), 500);
    EXPECT_NE(app->chat.find("欢迎加入比赛"), std::string::npos) << app->chat;
    // The match starts: the table, the begin, the games; the player's own clock plays for him.
    ASSERT_TRUE(PumpUntil([&] { return app->GetMatchStage() >= 500; }, 10));
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }, 20));
    EXPECT_EQ(app->GetTablePlayerCount(), 4);
    // The wait for the table is over once the game runs: no wait picture over the game.
    PumpUntil([] { return false; }, 2);
    EXPECT_FALSE(app->IsGamePlaying() && frame->GetWaitPicture()->IsShown());
    // To the end: knocked out after the first round, or the winner's table of the second.
    ASSERT_TRUE(PumpUntil([&] { return frame->GetMatchInfo().finalRank > 0; }, 90)) << app->chat;
    const int rank = frame->GetMatchInfo().finalRank;
    EXPECT_GE(rank, 1);
    EXPECT_LE(rank, 8);
    EXPECT_EQ(app->GetMatchStage(), 600);
    app->ExitInstance();
  }
  hall.Stop();
}

}  // namespace
