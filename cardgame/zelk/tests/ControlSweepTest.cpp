// Every control a player can press, pressed as he presses it (a click at its place in the window,
// through the display), in the states he meets it, against the stand-in server through the
// stand-in hall. Each press must lead to something he can see or the server gets: a request, a
// box or board shown and drawn, a drawn change. A table per screen: (state, control, effect).
//
// Controls that do nothing by design in the state they are met in, and so are not pressed here:
// - 不出 and 提示 while the trick is open (the own play leads): shown disabled.
// - 出牌 with no card raised: shown disabled.
// - 大小排序, 张数排序 and the result-check button: made, never shown to a player at the table.
// - 帮助 and 商城 showing their pages over the table need a page window (none headless): the desktop
//   tests press them in the real program. Here no page is set: 帮助 says so, 商城 hands the shop site
//   to the hall (both pressed).
// - the replay board's buttons other than 打开 before a replay has loaded: disabled.
// - the user menu's 允许旁观看牌 on a row that is no watcher of the player's: moves nothing.
// - the user menu's 呼叫玩家 on the own row: disabled.
// - the replay board's 上一步 once the deal has been shown: stepping back is switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cardgame/zelk/ZelkApp.h"
#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameView.h"
#include "cardgame/zelk/ZelkSetBoard.h"
#include "cardgame/zelk/tests/ZelkEndToEnd.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmWidgetInput.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmProgressBar.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/ObjectModule.h"
#include "frame/app/ReplayPlayer.h"
#include "frame/ui/AdvertBar.h"
#include "frame/ui/AmountFields.h"
#include "frame/ui/ChatBox.h"
#include "frame/ui/ChatRichEdit.h"
#include "frame/ui/FacePage.h"
#include "frame/ui/GameFrame.h"
#include "frame/ui/InputMessageBox.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/MatchListBar.h"
#include "frame/ui/MatchPlayerList.h"
#include "frame/ui/SafeBox.h"
#include "frame/ui/SkinPopupMenu.h"
#include "frame/ui/SystemBar.h"
#include "frame/ui/SystemMessageBox.h"
#include "frame/ui/UserList.h"
#include "peers/server/ServerRecords.h"
#include "platform/core/Random.h"
#include "platform/display/Display.h"

namespace {

// The application with its games recorded, so that the game played here can be replayed.
class RecordingApp : public CZelkApp {
 public:
  using CZelkApp::CZelkApp;
  bool IsRecordingEnabled() const override { return true; }
};

// What a row checks after its press.
using Effect = std::function<bool()>;

struct Row {
  const char* state;
  const char* control;
  std::function<CLmObject*()> find;
  const char* effect;
  Effect seen;
  int button = 1;  // 2: the right button
  // Where to press, in the scene; unset: the control's middle.
  std::function<std::pair<double, double>()> at = nullptr;
};

class ControlSweep : public ZelkStartup {
 protected:
  void SetUp() override {
    ZelkStartup::SetUp();
    DropStale();
    // The program's skin, so that every control has its picture and place.
    std::filesystem::create_directory_symlink(ZELK_SKIN_DIR, dir_ / "skins");
  }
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

  static ObjectModule* Registry(CZelkApp& app) { return app.GetGameView()->GetOwnerModule(); }

  // Shown, and in the registry's paint order: the player sees it.
  // A control is drawn, and pressed, through its body.
  static CLmObject* Visual(CLmObject* o) {
    if (auto* control = dynamic_cast<CLmControl*>(o); control != nullptr && control->GetBody() != nullptr)
      return control->GetBody();
    return o;
  }
  static bool Drawn(CLmObject* o) {
    o = Visual(o);
    return o != nullptr && o->IsShown() && o->GetOwnerModule() != nullptr &&
           o->GetOwnerModule()->PaintIndex(o->GetId()) >= 0;
  }

  // Clicks at the middle of `o` through the display, as the player would: the point must hit `o`
  // (or a part of it) there, not something lying over it.
  ::testing::AssertionResult Press(CZelkApp& app, CLmObject* o, int button = 1,
                                   std::optional<std::pair<double, double>> at = std::nullopt) {
    if (o == nullptr) return ::testing::AssertionFailure() << "no such control";
    if (!Drawn(o)) return ::testing::AssertionFailure() << "not drawn (shown: " << o->IsShown() << ")";
    CLmObject* body = Visual(o);
    ObjectModule* registry = body->GetOwnerModule();
    const LmRect view = registry->GetViewRect();
    if (!at) at = std::make_pair((body->GetLeft() + body->GetRight()) / 2, (body->GetTop() + body->GetBottom()) / 2);
    const int x = static_cast<int>(at->first) - view.left;
    const int y = static_cast<int>(at->second) - view.top;
    CLmObject* hit = registry->HitTest(x, y);
    bool mine = hit == body;
    for (CLmObject* h = hit; h != nullptr && !mine; h = h->GetParent()) mine = h == o;
    if (!mine)
      return ::testing::AssertionFailure() << "covered by " << (hit ? hit->GetName() : "nothing") << " (input "
                                           << o->IsInputActive() << body->IsInputActive() << ")";
    const plat::Hwnd window = app.GetMainWndHandle();
    plat::DisplayInput in;
    in.x = x;
    in.y = y;
    in.button = button;
    in.kind = plat::DisplayInput::kMouseMove;
    plat::InjectInput(window, in);
    PumpRounds(2);
    in.kind = plat::DisplayInput::kMouseDown;
    plat::InjectInput(window, in);
    PumpRounds(2);
    in.kind = plat::DisplayInput::kMouseUp;
    plat::InjectInput(window, in);
    PumpRounds(4);
    return ::testing::AssertionSuccess();
  }

  static void PumpRounds(int rounds) {
    int n = 0;
    PumpUntil([&] { return ++n > rounds; }, 5);
  }

  // Presses each row's control and waits a little for its effect.
  void Sweep(CZelkApp& app, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.state) + " / " + row.control);
      CLmObject* control = nullptr;
      PumpUntil([&] { return Drawn(control = row.find()); }, 5);
      PumpRounds(12);  // presses a player makes apart, not a double click
      row.seen();      // arms an effect that compares with the moment before the press
      ASSERT_TRUE(Press(app, control, row.button,
                        row.at ? std::optional<std::pair<double, double>>(row.at()) : std::nullopt));
      EXPECT_TRUE(PumpUntil(row.seen, 5)) << "no effect: " << row.effect;
    }
  }

  int Requests(std::uint32_t code) {
    return server_->WithCore([code](zsrv::CZelkServerCore& core) { return core.RequestCount(code); });
  }
  // Effects measured against the moment before the press: the first call takes that moment.
  template <class F>
  static Effect Since(F read) {
    auto before = std::make_shared<std::optional<decltype(read())>>();
    return [read, before] {
      if (!before->has_value()) {
        *before = read();
        return false;
      }
      return read() != **before;
    };
  }
  Effect RequestSent(std::uint32_t code) {
    return Since([this, code] { return Requests(code); });
  }

  // A page request the hall was handed whose text holds `part`; the hall is read on its thread.
  static Effect HallGot(HallThread& hall, std::string part) {
    auto found = std::make_shared<std::atomic<bool>>(false);
    auto asked = std::make_shared<std::atomic<bool>>(false);
    return [&hall, part, found, asked] {
      if (!asked->exchange(true)) {
        hall.OnHall([part, found, asked](zhall::GameHall& h) {
          for (const auto& t : h.seen().texts) found->store(found->load() || t.text.find(part) != std::string::npos);
          asked->store(false);
        });
      }
      return found->load();
    };
  }

  // The message box drawn last (the highest in the paint order), or null.
  static CSystemMessageBox* TopBox(ObjectModule* registry) {
    CSystemMessageBox* top = nullptr;
    int at = -1;
    registry->ForEachObject([&](CLmObject* o) {
      auto* box = dynamic_cast<CSystemMessageBox*>(o);
      if (box == nullptr || !Drawn(box)) return;
      const int index = registry->PaintIndex(Visual(box)->GetId());
      if (index > at) top = box, at = index;
    });
    return top;
  }
  // The drawn object of that engine name lying on `parent` (the dialogs' buttons are named by their
  // captions, and several dialogs have an 确定).
  static CLmObject* ChildNamed(ObjectModule* registry, CLmObject* parent, const char* name) {
    CLmObject* found = nullptr;
    if (parent == nullptr) return nullptr;
    registry->ForEachObject([&](CLmObject* o) {
      if (o->GetName() == nullptr || std::string(o->GetName()) != name || !Drawn(o)) return;
      const double x = (o->GetLeft() + o->GetRight()) / 2, y = (o->GetTop() + o->GetBottom()) / 2;
      if (x > parent->GetLeft() && x < parent->GetRight() && y > parent->GetTop() && y < parent->GetBottom()) found = o;
    });
    return found;
  }

  static int RaisedCount(CZelkGameView* game) {
    int n = 0;
    for (int i = 0; i < game->GetSpriteCount(); ++i)
      n += game->IsOwnHandCard(game->ZelkSprite(i)) && game->ZelkSprite(i)->raised;
    return n;
  }

  plat::ManualClock windowClock_{1000};
  // Outlives the server, which the base's TearDown stops.
  plat::SeededRandom knownDeal_{2};
};

// The table of a room beside three robots, through one game; the game is recorded and then
// played back on the replay board.
TEST_F(ControlSweep, TheTableAndTheReplayBoard) {
  // A known deal and known robots' choices: a random one can keep the own chair from ever leading
  // in the turns the sweep waits for.
  StartServer(4, kRoom, {}, {}, &knownDeal_);
  // The room enables the card counter (extra bit 18).
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=262144\nTable=0\nChair=0\nWatch=0\n"
                                                 "Match=0\nNoticePeriod=60\n"));
  ASSERT_TRUE(hall.opened());
  g_windowClock = &windowClock_;
  std::string replayFile;
  {
    auto app = MakeApp<RecordingApp>(hall.CommandLine());
    app->SetWindowClock(&windowClock_);
    ASSERT_TRUE(app->InitInstance());
    ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
    CZelkGameView* game = app->GetGameView();
    ASSERT_NE(game, nullptr);

    Sweep(*app, {
                    {"seated before the game", "开始", [&] { return game->startButton; }, "the start request",
                     RequestSent(kRequestStart)},
                });
    // The own hand's rightmost card: pressing it raises it, a single the lead may be.
    auto topCard = [game]() -> CLmObject* {
      CZelkCardSprite* top = nullptr;
      for (int i = 0; i < game->GetSpriteCount(); ++i) {
        CZelkCardSprite* s = game->ZelkSprite(i);
        if (game->IsOwnHandCard(s) && (top == nullptr || s->positionIndex > top->positionIndex)) top = s;
      }
      return top;
    };
    auto selectionChanged = [game] {
      return Since([game] {
        std::vector<int> raised;
        for (int i = 0; i < game->GetSpriteCount(); ++i) raised.push_back(game->ZelkSprite(i)->raised);
        return raised;
      });
    };
    // Play has begun: the card counter opens.
    ASSERT_TRUE(PumpUntil(
        [&] { return Drawn(game->cardMasterButton) && game->cardMaster && Drawn(game->cardMaster->GetPanel()); }, 20));
    ASSERT_TRUE(app->IsCardMasterEnabled());
    // Play opens the counter by itself; its button closes it and opens it again.
    auto counterShown = [&] { return Since([&] { return Drawn(game->cardMaster->GetPanel()); }); };
    Sweep(*app, {{"in play, the counter open", "记牌器", [&] { return game->cardMasterButton; }, "the counter closed",
                  counterShown()},
                 {"in play, the counter closed", "记牌器", [&] { return game->cardMasterButton; },
                  "the counter drawn again", counterShown()}});
    EXPECT_TRUE(Drawn(game->cardMaster->GetPanel()));
    // The counter's menu, through the button left of its close cross: a player's cards, all, none.
    CZelkCardMaster* counter = game->cardMaster;
    ObjectModule* tableRegistry = Registry(*app);
    auto menuButton = [counter, tableRegistry]() -> CLmObject* {
      CLmObject* leftmost = nullptr;
      CLmObject* panel = counter->GetPanel();
      tableRegistry->ForEachObject([&](CLmObject* o) {
        if (dynamic_cast<CLmButton*>(o) == nullptr || !Drawn(o)) return;
        const double x = (o->GetLeft() + o->GetRight()) / 2, y = (o->GetTop() + o->GetBottom()) / 2;
        if (x > panel->GetLeft() && x < panel->GetRight() && y > panel->GetTop() && y < panel->GetBottom() &&
            (leftmost == nullptr || o->GetLeft() < leftmost->GetLeft()))
          leftmost = o;
      });
      return leftmost;
    };
    auto counterMenu = [counter] { return counter->GetMenu() != nullptr && Drawn(counter->GetMenu()); };
    auto counterItem = [counter](std::function<CLmObject*(CLmPopupMenu*)> pick) {
      return [counter, pick]() -> CLmObject* { return counter->GetMenu() ? pick(counter->GetMenu()) : nullptr; };
    };
    auto named = [](const char* caption) {
      return [caption](CLmPopupMenu* menu) -> CLmObject* { return menu->FindItem(caption); };
    };
    auto playerPanels = [counter] {
      int n = 0;
      for (int seat = 0; seat < 4; ++seat) n += Drawn(counter->GetPlayerPanel(seat));
      return n;
    };
    Sweep(*app, {
                    {"the counter open", "its menu button", menuButton, "the menu drawn", counterMenu},
                    {"the counter's menu", "the first player", counterItem([](CLmPopupMenu* m) { return m->GetItem(0); }),
                     "that player's cards drawn, the menu gone", [&] { return playerPanels() == 1 && !counterMenu(); }},
                    {"the counter open", "its menu button", menuButton, "the menu drawn", counterMenu},
                    {"the counter's menu", "全部展开", counterItem(named("全部展开")), "every other player's cards drawn",
                     [&] { return playerPanels() == 3 && !counterMenu(); }},
                    {"the counter open", "its menu button", menuButton, "the menu drawn", counterMenu},
                    {"the counter's menu", "全部关闭", counterItem(named("全部关闭")), "the players' cards gone",
                     [&] { return playerPanels() == 0 && !counterMenu(); }},
                    {"the counter open", "its menu button", menuButton, "the menu drawn", counterMenu},
                    {"the counter's menu", "取消", counterItem(named("取消")), "the menu gone",
                     [&] { return !counterMenu(); }},
                });
    // The own turns as the game brings them: leading (a card pressed, then 出牌) and following
    // (提示, then 出牌 when it found a play, else 不出), until each has been met.
    auto ownTurn = [&] {
      const auto v = View();
      return v.status == 0x101 && v.currentChair == app->GetChairNo() && game->clockTimer != 0 &&
             Drawn(game->throwButton);
    };
    bool led = false, hinted = false, passed = false;
    for (int turn = 0; turn < 20 && !(led && hinted && passed) && !::testing::Test::HasFatalFailure(); ++turn) {
      ASSERT_TRUE(PumpUntil(ownTurn, 20)) << "turn " << turn;
      // A turn with nothing to beat the table is passed by the client itself after a second.
      PumpRounds(25);
      if (!ownTurn()) continue;
      if (!game->passButton->IsShown()) {
        Sweep(*app, {{"own turn, leading", "a hand card", topCard, "the card raised",
                      [&] { return RaisedCount(game) == 1; }},
                     {"own turn, leading, a card raised", "出牌", [&] { return game->throwButton; }, "the play sent",
                      RequestSent(kRequestThrow)}});
        led = true;
        continue;
      }
      if (!passed) {
        Sweep(*app, {{"own turn, following", "不出", [&] { return game->passButton; }, "the pass sent",
                      RequestSent(kRequestPass)}});
        passed = true;
        continue;
      }
      // 提示 raises the weakest play that beats the table, or passes when there is none.
      const int passes = Requests(kRequestPass);
      Sweep(*app, {{"own turn, following", "提示", [&] { return game->hintButton; }, "a play raised or a pass sent",
                    [&, raised = selectionChanged()] { return raised() || Requests(kRequestPass) > passes; }}});
      if (Requests(kRequestPass) == passes) {
        Sweep(*app, {{"own turn, following, the hint raised", "出牌", [&] { return game->throwButton; },
                      "the play sent", RequestSent(kRequestThrow)}});
      }
      hinted = true;
    }
    EXPECT_TRUE(led && hinted && passed) << "led " << led << " hinted " << hinted << " passed " << passed;
    Sweep(*app, {
                    {"in play", "单", [&] { return game->groupButton1; }, "the singles raised", selectionChanged()},
                    {"in play", "对", [&] { return game->groupButton2; }, "the pairs raised", selectionChanged()},
                    {"in play", "三", [&] { return game->groupButton3; }, "the triples raised", selectionChanged()},
                    {"in play", "炸", [&] { return game->bombButton; }, "the bombs raised", selectionChanged()},
                    {"in play", "5K", [&] { return game->button510K; }, "a 5-10-K raised", selectionChanged()},
                });
    // Nothing raised (单 twice: the second press only clears), so that one card is arranged.
    for (int i = 0; i < 2 && RaisedCount(game) > 0; ++i) {
      PumpRounds(12);
      ASSERT_TRUE(Press(*app, game->groupButton1));
    }
    for (int i = 0; i < 2 && RaisedCount(game) > 0; ++i) {
      PumpRounds(12);
      ASSERT_TRUE(Press(*app, game->groupButton1));
    }
    ASSERT_EQ(RaisedCount(game), 0);
    Sweep(*app, {
                    {"in play", "a hand card", topCard, "the card raised", [&] { return RaisedCount(game) == 1; }},
                    {"in play, a card raised", "理牌", [&] { return game->arrangeButton; },
                     "the card moved to the left, in a group", Since([&] {
                       std::vector<int> places;
                       for (int i = 0; i < game->GetSpriteCount(); ++i) places.push_back(game->ZelkSprite(i)->positionIndex);
                       return places;
                     })},
                    {"in play, a group arranged", "恢复", [&] { return game->restoreButton; }, "the hand as it was",
                     Since([&] {
                       std::vector<int> places;
                       for (int i = 0; i < game->GetSpriteCount(); ++i) places.push_back(game->ZelkSprite(i)->positionIndex);
                       return places;
                     })},
                    {"in play, a trick played", "上轮", [&] { return game->lastThrowButton; },
                     "the last trick shown again", [&] { return game->reviewingLastTrick != 0; }},
                });
    // Leaving a running game asks for a reason to put to the others; 取消 keeps the player seated.
    CGameFrame* frame = app->GetFrame();
    const int quitAsks = Requests(kRequestQuit);
    Sweep(*app, {
                    {"in play", "关闭", [&] { return frame->GetCloseButton(); }, "the force-quit box drawn",
                     [&] { return frame->GetForceQuitBox() != nullptr && Drawn(frame->GetForceQuitBox()); }},
                    {"the force-quit box", "取消",
                     [&]() -> CLmObject* {
                       return frame->GetForceQuitBox() ? frame->GetForceQuitBox()->GetCancelButton() : nullptr;
                     },
                     "the box gone", [&] { return frame->GetForceQuitBox() == nullptr; }},
                });
    EXPECT_EQ(Requests(kRequestQuit), quitAsks);
    EXPECT_TRUE(app->IsGamePlaying());
    Sweep(*app, {
                    {"in play", "托管", [&] { return game->autoPlayButton; }, "auto-play on",
                     [&] { return game->autoPlayOn == 1; }},
                });
    // Auto-play plays the game to its end; the results box shows. It plays on the turn clock's
    // ticks, which go with the window's clock, a step a pump round (slow in a loaded sanitizer
    // build).
    ASSERT_TRUE(PumpUntil([&] { return View().gamesPlayed == 1; }, 120));
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() == 0 && Drawn(game->resultCanvas); }, 10));
    Sweep(*app, {{"the game over", "确定", [&] { return game->resultOkButton; }, "the results box gone",
                  [&] { return !Drawn(game->resultCanvas); }}});
    const std::filesystem::path replays = app->GetHallRootPath() + "replays/";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(replays))
      if (entry.path().extension() == ".ovrep") replayFile = entry.path().string();
    app->ExitInstance();
  }
  hall.Stop();
  ASSERT_FALSE(replayFile.empty()) << "the game was not recorded";
  const std::filesystem::path kept = dir_ / "replays" / "game.ovrep";
  std::filesystem::create_directories(kept.parent_path());
  std::filesystem::rename(replayFile, kept);

  // The replay board: started on a file that is no replay, the player opens the recorded game.
  std::ofstream(dir_ / "broken.ovrep") << "not a replay";
  desktop_.replayChoice = kept.string();
  {
    auto app = std::make_unique<CZelkApp>(dir_.string());
    app->SetFailureDelayScale(0);
    app->SetProcessCommandLine("\"" + app->GetSelfPath() + "\" \"" + (dir_ / "broken.ovrep").string() + "\"");
    app->SetWindowClock(&windowClock_);
    ASSERT_TRUE(app->InitInstance());
    PumpRounds(20);
    CZelkGameView* game = app->GetGameView();
    CReplayPlayer* player = game->GetRecorder();
    ASSERT_NE(player, nullptr);
    ObjectModule* registry = Registry(*app);
    auto button = [registry](const char* name) { return [registry, name] { return registry->FindObjectByName(name); }; };
    Sweep(*app, {
                    {"a file that is no replay", "打开", button("Rep_btnOpenFile"), "the chosen replay loads",
                     [&] { return player->IsLoaded(); }},
                });
    EXPECT_EQ(desktop_.chooserFolders, std::vector<std::string>{app->GetProgramDir() + "replays/"});
    // The side panel as drawn: the user list's scores, and the score history's round columns.
    auto* adverts = dynamic_cast<CAdvertBar*>(registry->FindObjectByName(kAdvertBarObjectName));
    auto* users = dynamic_cast<CUserListBar*>(registry->FindObjectByName(kUserListBarObjectName));
    ASSERT_TRUE(adverts != nullptr && users != nullptr && users->GetPanel() != nullptr);
    auto listedScores = [&] {
      CUserListPanel* list = users->GetPanel();
      std::vector<std::string> out;
      for (int i = 0; i < list->GetRowCount(); ++i) {
        const UserListRow* row = list->GetRow(i);
        if (row != nullptr && row->user.Int(user_field::kUserId) != 0) out.push_back(list->CellText(*row, kColumnScore));
      }
      return out;
    };
    auto historyRounds = [&] {
      int n = 0;
      for (const HistoryText& t : adverts->HistoryTexts()) n += t.text.rfind("第", 0) == 0;
      return n;
    };
    const std::vector<std::string> startScores = listedScores();
    ASSERT_EQ(startScores.size(), 4u);
    EXPECT_EQ(historyRounds(), 0);

    // The hand dealt and the play running; the board stands clear of the own hand.
    ASSERT_TRUE(PumpUntil([&] { return player->IsPlaying() && RaisedCount(game) == 0 && game->clockTimer != 0; }, 10));
    CLmObject* board = registry->GetObject(game->GetRecorderBoardId());
    ASSERT_NE(board, nullptr);
    // The own cards it covers, in the hand or played on the table, as drawn now.
    int ownPlayed = 0;
    auto covered = [&]() -> std::string {
      if (!Drawn(board)) return "the board not drawn";
      for (int i = 0; i < game->GetSpriteCount(); ++i) {
        CZelkCardSprite* s = game->ZelkSprite(i);
        const bool played = s->seat == 0 && (s->state == 2 || s->state == 3) && !s->moving;
        if (!game->IsOwnHandCard(s) && !played) continue;
        CLmObject* card = Visual(s);
        if (!Drawn(card)) continue;
        ownPlayed += played;
        const bool apart = card->GetBottom() <= board->GetTop() || card->GetTop() >= board->GetBottom() ||
                           card->GetRight() <= board->GetLeft() || card->GetLeft() >= board->GetRight();
        if (!apart) return std::string(played ? "played" : "hand") + " card " + std::to_string(i);
      }
      return {};
    };
    EXPECT_EQ(covered(), "");
    Sweep(*app, {
                    {"a replay playing", "暂停", button("Rep_btnPlay"), "playback paused",
                     [&] { return !player->IsPlaying(); }},
                });
    // Paused in the recorded game: the turn clock still counts down.
    const int shownSeconds = game->clock->GetValue();
    EXPECT_TRUE(PumpUntil([&] { return game->clock->GetValue() < shownSeconds; }, 5)) << "the clock stands";
    const int at = player->GetEventIndex();
    Sweep(*app, {
                    {"a replay paused", "下一步", button("Rep_btnNextStep"), "the next event played",
                     [&] { return player->GetEventIndex() > at; }},
                });
    // The progress bar pressed forward, then back past the deal: the table is set as playback
    // has it there (every hand face up, some cards played), and the pause holds.
    CLmProgressBar* bar = nullptr;
    registry->ForEachObject([&](CLmObject* o) {
      if (auto* b = dynamic_cast<CLmProgressBar*>(o)) bar = b;
    });
    ASSERT_NE(bar, nullptr);
    auto barAt = [bar](double fraction) {
      return [bar, fraction] {
        return std::make_pair(bar->GetLeft() + (bar->GetRight() - bar->GetLeft()) * fraction,
                              (bar->GetTop() + bar->GetBottom()) / 2);
      };
    };
    auto handsShown = [&] {
      int faceDown = 0, inHand = 0;
      for (int i = 0; i < game->GetSpriteCount(); ++i) {
        CZelkCardSprite* s = game->ZelkSprite(i);
        if (s->state != 1) continue;
        ++inHand;
        faceDown += !(Drawn(s) && s->faceUp && s->cardId >= 0);
      }
      return inHand > 0 && inHand < 108 && faceDown == 0;
    };
    const int paused = player->GetEventIndex();
    Sweep(*app, {
                    {"a replay paused", "the progress bar, late", [&] { return bar; }, "the later events played",
                     [&] { return player->GetEventIndex() > paused + 2; }, 1, barAt(0.7)},
                });
    const int late = player->GetEventIndex();
    Sweep(*app, {
                    {"a replay paused, seeked forward", "the progress bar, back past the deal", [&] { return bar; },
                     "back to an earlier event", [&] { return player->GetEventIndex() < late; }, 1, barAt(0.3)},
                });
    PumpRounds(40);
    EXPECT_FALSE(player->IsPlaying()) << "the seek started playback";
    EXPECT_TRUE(handsShown()) << "a hand drawn face down after the seek";
    EXPECT_GT(player->GetEventIndex(), 1);
    Sweep(*app, {
                    {"a replay paused", "播放", button("Rep_btnPlay"), "playback runs again",
                     [&] { return player->IsPlaying(); }},
                });
    const int reached = player->GetEventIndex();
    Sweep(*app, {
                    {"a replay playing", "重置", button("Rep_btnReset"), "back towards the start",
                     [&] { return player->GetEventIndex() < reached; }},
                });
    // From the start the deal is shown again and playback goes on by itself.
    ASSERT_TRUE(PumpUntil([&] { return player->IsPlaying(); }, 10));
    // To its end, the viewer is never offered a play of his own, and the stakes show; the board
    // covers none of his cards at the window sizes he meets (restored, maximised, the smallest).
    // Playback moves on with the window's clock, a step a round: a loaded sanitizer build runs a
    // round in tenths of a second and needs a minute or two for the game.
    bool offered = false;
    const std::pair<int, int> sizes[] = {{1050, 600}, {1280, 1024}, {800, 600}};
    int rounds = 0;
    std::string firstCovered;
    PumpUntil(
        [&] {
          if (rounds++ % 40 == 0) {
            const auto [w, h] = sizes[(rounds / 40) % 3];
            plat::SetClientSize(app->GetMainWndHandle(), w, h);
          }
          offered = offered || Drawn(game->throwButton) || Drawn(game->passButton) || Drawn(game->hintButton) ||
                    Drawn(game->arrangeButton);
          if (firstCovered.empty()) {
            const std::string now = covered();
            if (!now.empty()) firstCovered = now + " at " + std::to_string(registry->GetViewRect().right);
          }
          return player->GetEventIndex() >= player->GetEventCount();
        },
        150);
    EXPECT_FALSE(offered);
    EXPECT_EQ(firstCovered, "");
    EXPECT_GT(ownPlayed, 0) << "no own play was seen";
    EXPECT_EQ(player->GetEventIndex(), player->GetEventCount());
    EXPECT_GT(app->GetZelkGameData().GetStakeUnit40(), 0);
    // The game's end counted once, its scores listed; back at the start (at the restored size)
    // the panel shows the start again, as a second replay opened shows its own.
    plat::SetClientSize(app->GetMainWndHandle(), 1050, 600);
    EXPECT_TRUE(PumpUntil([&] { return historyRounds() == 1 && listedScores() != startScores; }, 10));
    Sweep(*app, {
                    {"a replay at its end", "确定", [&] { return game->resultOkButton; },
                     "the results box gone, no game to start offered",
                     [&] { return !Drawn(game->resultCanvas) && !Drawn(game->startButton) && !Drawn(game->slogan); }},
                    {"a replay at its end", "重置", button("Rep_btnReset"), "the start's scores, no round",
                     [&] { return listedScores() == startScores && historyRounds() == 0; }},
                });
    app->ExitInstance();
  }
}

// The frame's buttons, the settings board and the side panel, seated at the table before a game.
TEST_F(ControlSweep, TheFrameTheSettingsBoardAndTheSidePanel) {
  StartServer();
  std::ofstream(dir_ / "zelk.ini", std::ios::app) << "[Service]\nAdviceHost=http://advice.test/\nShopHost=shop.test\n";
  HallThread hall(HallConfigFor(server_->Port()));
  ASSERT_TRUE(hall.opened());
  g_windowClock = &windowClock_;
  auto app = MakeApp(hall.CommandLine());
  app->SetWindowClock(&windowClock_);
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
  CZelkGameView* game = app->GetGameView();
  CGameFrame* frame = app->GetFrame();
  auto* panel = dynamic_cast<CSystemBar*>(app->GetSubSystem());
  ASSERT_NE(panel, nullptr);
  CInputBar* input = panel->GetInputBar();
  CChatBox* chat = panel->GetChatBox();
  ASSERT_NE(input, nullptr);
  ASSERT_NE(chat, nullptr);
  CZelkSetBoard* board = game->setBoard;
  ASSERT_NE(board, nullptr);
  auto flipped = [](CLmCheckBox* box) { return Since([box] { return box->GetChecked(); }); };
  const int sound = app->GetSettings().soundEffect;

  Sweep(*app, {
                  {"at the table", "设置", [&] { return frame->GetSettingsButton(); }, "the settings board drawn",
                   [&] { return Drawn(board->GetSoundBox()); }},
                  {"the settings board", "打开游戏音效", [&] { return board->GetSoundBox(); }, "ticked anew",
                   flipped(board->GetSoundBox())},
                  {"the settings board", "打开背景音乐", [&] { return board->GetMusicBox(); }, "ticked anew",
                   flipped(board->GetMusicBox())},
                  {"the settings board", "屏蔽放弃敲桌声", [&] { return board->GetPassSoundBox(); }, "ticked anew",
                   flipped(board->GetPassSoundBox())},
                  {"the settings board", "不接受看牌请求", [&] { return board->GetCardViewBox(); }, "ticked anew",
                   flipped(board->GetCardViewBox())},
                  {"the settings board", "打开背景音乐 (the text)", [&] { return board->GetLabel(0); },
                   "its box ticked back", flipped(board->GetMusicBox())},
                  {"the settings board", "打开游戏音效 (the text)", [&] { return board->GetLabel(1); },
                   "its box ticked back", flipped(board->GetSoundBox())},
                  {"the settings board", "屏蔽放弃敲桌声 (the text)", [&] { return board->GetLabel(2); },
                   "its box ticked back", flipped(board->GetPassSoundBox())},
                  {"the settings board", "不接受看牌请求 (the text)", [&] { return board->GetLabel(3); },
                   "its box ticked back", flipped(board->GetCardViewBox())},
                  {"the settings board", "打开游戏音效 again", [&] { return board->GetSoundBox(); }, "ticked anew",
                   flipped(board->GetSoundBox())},
                  {"the settings board", "确定", [&] { return Registry(*app)->FindObjectByName("btn_gameset_ok"); },
                   "the board gone, the setting kept",
                   [&] { return !Drawn(board->GetSoundBox()) && app->GetSettings().soundEffect != sound; }},
                  {"at the table", "设置 again", [&] { return frame->GetSettingsButton(); }, "the board drawn again",
                   [&] { return Drawn(board->GetSoundBox()); }},
                  {"the settings board", "取消", [&] { return Registry(*app)->FindObjectByName("btn_gameset_cancel"); },
                   "the board gone", [&] { return !Drawn(board->GetSoundBox()); }},
              });

  // The side panel's lists: the advert bar's tabs, the user list's menu on the own row, and the
  // chat's scroll arrows once it holds more lines than it shows.
  ObjectModule* registry = Registry(*app);
  auto* adverts = dynamic_cast<CAdvertBar*>(registry->FindObjectByName(kAdvertBarObjectName));
  ASSERT_NE(adverts, nullptr);
  auto* users = dynamic_cast<CUserListBar*>(registry->FindObjectByName(kUserListBarObjectName));
  ASSERT_NE(users, nullptr);
  CUserListPanel* list = users->GetPanel();
  ASSERT_NE(list, nullptr);
  // The own row, and another player's (a robot's at the table) to be called.
  int ownRow = -1, otherRow = -1;
  for (int i = 0; i < list->GetRowCount(); ++i) {
    if (list->GetRowUserId(i) == app->GetUserID()) ownRow = i;
    else if (list->GetRowUserId(i) > 0 && otherRow < 0) otherRow = i;
  }
  ASSERT_GE(ownRow, 0);
  ASSERT_GE(otherRow, 0);
  const std::string ownName = list->GetRowName(ownRow);
  auto onRow = [list](int row) {
    return [list, row] {
      return std::make_pair(list->GetLeft() + 10, list->GetTop() + list->GetRowHeight() * (row + 0.5));
    };
  };
  auto onOwnRow = onRow(ownRow);
  auto menuItem = [list](const char* caption) {
    return [list, caption]() -> CLmObject* { return list->GetMenu() ? list->GetMenu()->FindItem(caption) : nullptr; };
  };
  auto menuDrawn = [list] { return list->GetMenu() != nullptr && Drawn(list->GetMenu()); };
  for (int i = 0; i < 40; ++i) app->AddChatText("a line among many\r\n");
  PumpRounds(4);
  CLmRichEdit* chatList = chat->GetList();
  auto arrow = [chatList](bool up) {
    return [chatList, up]() -> CLmObject* {
      auto* bar = chatList->GetScrollBar() ? dynamic_cast<CLmScrollBar*>(chatList->GetScrollBar()->Object()) : nullptr;
      if (bar == nullptr) return nullptr;
      return up ? bar->GetFirstButton() : bar->GetSecondButton();
    };
  };
  auto scrolled = [chatList] { return Since([chatList] { return chatList->GetScrollY(); }); };
  desktop_.rich.clipboard.clear();
  Sweep(*app, {
                  {"at the table", "the score tab", [&] { return adverts->GetScoreTab(); }, "the score history shown",
                   [&] { return adverts->IsScoreTabShown() != 0 && Drawn(adverts->GetHistory()); }},
                  {"the score history", "the advert tab", [&] { return adverts->GetAdvertTab(); },
                   "the adverts back", [&] { return adverts->IsScoreTabShown() == 0; }},
                  {"at the table", "the own row (right button)", [&] { return list; }, "the menu drawn", menuDrawn, 2,
                   onOwnRow},
                  {"the user menu", "复制玩家名", menuItem("复制玩家名"), "the name on the clipboard, the menu gone",
                   [&] { return desktop_.rich.clipboard == ownName && !menuDrawn(); }},
                  {"at the table", "the own row (right button) again", [&] { return list; }, "the menu drawn",
                   menuDrawn, 2, onOwnRow},
                  {"the user menu", "查看详细", menuItem("查看详细"), "the player's details drawn",
                   [&] { return !menuDrawn() && Drawn(frame->GetPlayerBoard()); }},
                  {"at the table", "another player's row (right button)", [&] { return list; }, "the menu drawn",
                   menuDrawn, 2, onRow(otherRow)},
                  {"the user menu", "呼叫玩家", menuItem("呼叫玩家"), "the call sent, the menu gone",
                   [&, called = RequestSent(kRequestCallPlayer)] { return called() && !menuDrawn(); }},
                  {"the chat scrolled to its end", "the up arrow", arrow(true), "the chat scrolled up", scrolled()},
                  {"the chat scrolled up", "the down arrow", arrow(false), "the chat scrolled down", scrolled()},
                  {"at the table", "投诉", [&] { return input->GetButton(3); }, "the advice page handed to the hall",
                   HallGot(hall, "http://advice.test/advice.aspx?gameid=")},
                  {"at the table, no shop page to show here", "商城", [&] { return frame->GetShopButton(); },
                   "the shop site handed to the hall", HallGot(hall, frame->GetHost()->GetShopHost())},
                  {"at the table, no help page to show here", "帮助", [&] { return frame->GetHelpButton(); },
                   "a box saying so drawn, with its face",
                   [&] {
                     CSystemMessageBox* top = TopBox(Registry(*app));
                     return top != nullptr && top->GetFacePicture() != nullptr && Drawn(top->GetFacePicture());
                   }},
                  {"the help box", "确定",
                   [&]() -> CLmObject* {
                     CSystemMessageBox* top = TopBox(Registry(*app));
                     return top ? top->GetOkButton() : nullptr;
                   },
                   "the box gone", [&] { return TopBox(Registry(*app)) == nullptr; }},
              });

  // The side panel: faces, clearing the chat, a screenshot (this desktop keeps none), a line sent.
  app->AddChatText("a line to clear\r\n");
  PumpRounds(2);
  const int lines = chat->GetList()->GetNodeCount();
  ASSERT_GT(lines, 0);
  const std::string said = "hello table";
  Sweep(*app, {
                  {"at the table", "表情", [&] { return Registry(*app)->FindObjectByName(kFaceButtonName); },
                   "the faces drawn", [&] { return chat->GetFacePanel() && Drawn(chat->GetFacePanel()->GetGrid()); }},
                  {"the faces open", "表情 again", [&] { return Registry(*app)->FindObjectByName(kFaceButtonName); },
                   "the faces gone", [&] { return !Drawn(chat->GetFacePanel()->GetGrid()); }},
                  {"a chat line shown", "清", [&] { return input->GetButton(1); }, "the chat empty",
                   [&] { return chat->GetList()->GetNodeCount() < lines; }},
                  {"at the table", "截", [&] { return input->GetButton(2); }, "the chat tells what became of it",
                   [&] { return chat->GetList()->GetNodeCount() > 0; }},
                  {"at the table", "the input line", [&] { return input->GetInputLine(); }, "the line takes the keys",
                   [&] { return input->GetInputLine()->HasFocus(); }},
              });
  plat::DisplayInput typed;
  typed.kind = plat::DisplayInput::kText;
  typed.text = said;
  plat::InjectInput(app->GetMainWndHandle(), typed);
  PumpRounds(4);
  Sweep(*app, {
                  {"a line typed", "发送", [&] { return input->GetSendButton(); }, "the line sent",
                   RequestSent(kRequestChat2)},
                  {"at the table", "还原", [&] { return frame->GetFitButton(); }, "the window takes its other size",
                   Since([&] {
                     int w = 0, h = 0;
                     plat::GetClientSize(app->GetMainWndHandle(), &w, &h);
                     return std::make_pair(w, h);
                   })},
                  {"at the table", "最大化", [&] { return frame->GetFitButton(); }, "the window takes its size back",
                   Since([&] {
                     int w = 0, h = 0;
                     plat::GetClientSize(app->GetMainWndHandle(), &w, &h);
                     return std::make_pair(w, h);
                   })},
                  {"at the table", "最小化", [&] { return frame->GetMinimizeButton(); }, "the window minimised",
                   [&] { return plat::IsWindowMinimized(app->GetMainWndHandle()); }},
              });
  app->ExitInstance();
}

// The safe box of a silver room: the side panel's 箱, its panel, the box and its two moves.
TEST_F(ControlSweep, TheSafeBoxOfASilverRoom) {
  StartServer(4, kRoom, "Options=4\nKind=16777216\nScoreUnit=1\n", "[SafeBox]\nNewBalance=500\nNewSilver=50\n");
  HallThread hall(HallConfigFor(server_->Port(), "Options=4\nKind=16777216\nExtra=0\nTable=0\nChair=0\nWatch=0\n"
                                                 "Match=0\nNoticePeriod=60\n"));
  ASSERT_TRUE(hall.opened());
  g_windowClock = &windowClock_;
  auto app = MakeApp(hall.CommandLine());
  app->SetWindowClock(&windowClock_);
  ASSERT_TRUE(app->InitInstance());
  ASSERT_TRUE(PumpUntil([&] { return View().seatKind[0] == 1; }));
  auto* panel = dynamic_cast<CSystemBar*>(app->GetSubSystem());
  ASSERT_NE(panel, nullptr);
  CInputBar* input = panel->GetInputBar();
  ASSERT_NE(input, nullptr);
  ObjectModule* registry = Registry(*app);
  auto named = [registry](const char* name) { return [registry, name] { return registry->FindObjectByName(name); }; };
  Sweep(*app, {
                  {"in a silver room", "箱", named(kSafeBoxButtonName), "the silver panel drawn",
                   [&] { return input->GetDepositPanel() && Drawn(input->GetDepositPanel()->GetItem(0)); }},
                  {"the silver panel", "保 险 箱", [&] { return input->GetDepositPanel()->GetItem(7); },
                   "the box asked for and drawn",
                   [&] { return Requests(kRequestQuerySafeBox) > 0 && Drawn(input->GetSafeBoxDialog()); }},
                  {"the safe box", "存入保险箱", named("存入保险箱"), "the saving dialog drawn",
                   [&] {
                     auto* box = dynamic_cast<CSafeBoxDlg*>(input->GetSafeBoxDialog());
                     return box && Drawn(box->GetSaveDialog());
                   }},
              });
  auto* box = dynamic_cast<CSafeBoxDlg*>(input->GetSafeBoxDialog());
  ASSERT_NE(box, nullptr);
  auto saveDialog = [&]() -> CLmObject* { return box->GetSaveDialog(); };
  auto takeDialog = [&]() -> CLmObject* { return box->GetTakeDialog(); };
  auto inBox = [&](std::function<CLmObject*()> dialog, const char* name) {
    return [&, dialog, name] { return ChildNamed(registry, dialog ? dialog() : box, name); };
  };
  auto saveDrawn = [&] { return box->GetSaveDialog() && Drawn(box->GetSaveDialog()); };
  auto takeDrawn = [&] { return box->GetTakeDialog() && Drawn(box->GetTakeDialog()); };
  // The box that tells, by its id: it is freed once answered.
  std::uint32_t told = 0;
  auto toldBox = [&] { return dynamic_cast<CSystemMessageBox*>(registry->GetObject(told)); };
  Sweep(*app, {
                  {"the saving dialog", "取消", inBox(saveDialog, "取消"), "the dialog gone",
                   [&] { return !saveDrawn(); }},
                  {"the safe box", "划拨到游戏", inBox(nullptr, "划拨到游戏"), "the taking dialog drawn", takeDrawn},
                  {"the taking dialog", "取消", inBox(takeDialog, "取消"), "the dialog gone",
                   [&] { return !takeDrawn(); }},
                  {"the safe box", "存入保险箱 again", inBox(nullptr, "存入保险箱"), "the saving dialog drawn",
                   saveDrawn},
                  {"the saving dialog, no amount typed", "确定", inBox(saveDialog, "确定"),
                   "the player told to type one", [&] {
                     CSystemMessageBox* top = TopBox(registry);
                     told = top ? top->GetId() : 0;
                     return top != nullptr;
                   }},
                  {"told to type an amount", "确定",
                   [&]() -> CLmObject* { return toldBox() ? toldBox()->GetOkButton() : nullptr; }, "the message gone",
                   [&] { return toldBox() == nullptr || !Drawn(toldBox()); }},
                  {"the saving dialog", "the amount line", [&]() -> CLmObject* { return box->GetSaveDialog()->GetField()->GetLine(); },
                   "the line takes the keys", [&] { return box->GetSaveDialog()->GetField()->GetLine()->HasFocus(); }},
              });
  // The amount line takes digit keys as they are struck: the key, then its character.
  for (const char digit : std::string("10")) {
    plat::DisplayInput key;
    key.key = static_cast<std::uint32_t>(digit);
    for (auto kind : {plat::DisplayInput::kKeyDown, plat::DisplayInput::kText, plat::DisplayInput::kKeyUp}) {
      key.kind = kind;
      key.text = kind == plat::DisplayInput::kText ? std::string(1, digit) : std::string();
      plat::InjectInput(app->GetMainWndHandle(), key);
      PumpRounds(2);
    }
  }
  ASSERT_EQ(box->GetSaveDialog()->GetField()->GetText(), "10");
  Sweep(*app, {
                  {"the saving dialog, an amount typed", "确定", inBox(saveDialog, "确定"), "asked to confirm", [&] {
                     CSystemMessageBox* top = TopBox(registry);
                     told = top ? top->GetId() : 0;
                     return top != nullptr;
                   }},
                  {"asked to confirm the saving", "确定",
                   [&]() -> CLmObject* { return toldBox() ? toldBox()->GetOkButton() : nullptr; }, "the saving sent",
                   RequestSent(kRequestTransferToSafeBox)},
              });
  // With no game running the close leaves the table at once (a force-quit box would send nothing);
  // the frame goes with the window, so nothing of it is looked at after the press.
  CGameFrame* frame = app->GetFrame();
  Sweep(*app, {
                  {"seated, no game running", "关闭", [&] { return frame->GetCloseButton(); }, "the table left",
                   [&] { return Requests(kRequestLeaveTable) > 0; }},
              });
  app->ExitInstance();
}

// A match client before its match begins: the sign-up board's 报名, then 退赛.
TEST_F(ControlSweep, TheMatchSignUpBoard) {
  StartServer(4, kRoom, "Match=1\nMatchPlayers=8\nMatchSignUpSeconds=600\nMatchFee=100\nMatchFeeKind=2\n");
  std::ofstream(dir_ / "zelk.ini", std::ios::app) << "[Test]\nIsMatch=1\n";
  HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=1\n"
                                                 "NoticePeriod=60\nMatchName=Cup\n"));
  ASSERT_TRUE(hall.opened());
  g_windowClock = &windowClock_;
  auto app = MakeApp(hall.CommandLine());
  app->SetWindowClock(&windowClock_);
  ASSERT_TRUE(app->InitInstance());
  CGameFrame* frame = app->GetFrame();
  ASSERT_NE(frame, nullptr);
  Sweep(*app, {
                  {"a match not signed up for", "报名", [&] { return frame->GetSignUpButton(); }, "the sign-up sent",
                   RequestSent(kRequestSignUpMatch)},
              });
  // The countdown to the match is read clear of the deck stacks, at the window sizes met.
  CLmImageFont* countdown = frame->GetCountdownText();
  ASSERT_NE(countdown, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Drawn(countdown); }, 10));
  CZelkGameView* game = app->GetGameView();
  for (const auto& [w, h] : {std::pair{1050, 600}, std::pair{1280, 1024}, std::pair{800, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    plat::SetClientSize(app->GetMainWndHandle(), w, h);
    PumpRounds(4);
    ASSERT_EQ(Registry(*app)->GetViewRect().right, w);
    CLmObject* text = Visual(countdown);
    ASSERT_TRUE(Drawn(text));
    int stacked = 0;
    for (int i = 0; i < game->GetSpriteCount(); ++i) {
      CLmObject* card = Visual(game->ZelkSprite(i));
      if (!Drawn(card)) continue;
      ++stacked;
      const bool apart = card->GetBottom() <= text->GetTop() || card->GetTop() >= text->GetBottom() ||
                         card->GetRight() <= text->GetLeft() || card->GetLeft() >= text->GetRight();
      EXPECT_TRUE(apart) << "card " << i << " lies under the countdown";
    }
    EXPECT_EQ(stacked, game->GetSpriteCount());
  }
  Sweep(*app, {
                  {"signed up, the match not begun", "退赛", [&] { return frame->GetGiveUpButton(); },
                   "the give-up sent", RequestSent(kRequestGiveUpMatch)},
              });
  app->ExitInstance();
}

// A match of one table played to its end: the status band while it runs, then the result board
// with its award button (领奖 when the place has a prize, else 兑换), which hands the hall the
// room's match desk, and its close, which ends the client as the match is over for him.
TEST_F(ControlSweep, TheMatchResultBoard) {
  std::ofstream(dir_ / "zelk.ini", std::ios::app) << "[Test]\nIsMatch=1\n";
  const std::string desk = "http://127.0.0.1:4242/match.htm?room=1";
  const struct Case {
    const char* name;
    int awardPlaces;  // every place of the table, or none
    const char* button;
    std::string link;
  } cases[] = {
      {"every place has a prize", 4, "领奖", desk + "&act=lj&awardid=1"},
      {"no place has a prize", 0, "兑换", desk + "&act=dj"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StartServer(4, kRoom, "Match=1\nMatchPlayers=4\nMatchSignUpSeconds=1\nMatchAwardPlaces=" +
                              std::to_string(k.awardPlaces) + "\n");
    HallThread hall(HallConfigFor(server_->Port(), "Options=0\nKind=0\nExtra=0\nTable=0\nChair=0\nWatch=0\nMatch=1\n"
                                                   "NoticePeriod=60\nMatchName=Cup\nAdvertHost=127.0.0.1:4242\n"));
    ASSERT_TRUE(hall.opened());
    g_windowClock = &windowClock_;
    auto app = MakeApp(hall.CommandLine());
    app->SetWindowClock(&windowClock_);
    ASSERT_TRUE(app->InitInstance());
    CGameFrame* frame = app->GetFrame();
    CZelkGameView* game = app->GetGameView();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(game, nullptr);
    Sweep(*app, {{"a match not signed up for", "报名", [&] { return frame->GetSignUpButton(); }, "the sign-up sent",
                  RequestSent(kRequestSignUpMatch)}});
    ASSERT_TRUE(PumpUntil([&] { return app->IsGamePlaying() != 0; }, 20));
    // While it runs the band under the title tells the game under way and the time it has run.
    auto* bar = dynamic_cast<CSystemBar*>(app->GetSubSystem());
    auto* list = bar ? dynamic_cast<CMatchListBar*>(bar->FindChild(kMatchListBarName)) : nullptr;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return list->GetStatusLine().find("局   比赛进行:") != std::string::npos; }, 5))
        << list->GetStatusLine();
    EXPECT_TRUE(Drawn(list->GetStatus()));
    Sweep(*app, {{"in a match game", "托管", [&] { return game->autoPlayButton; }, "auto-play on",
                  [&] { return game->autoPlayOn == 1; }}});
    // Played to its end, the table's round is the last: the result board, over its mask.
    ASSERT_TRUE(PumpUntil([&] { return Drawn(frame->GetResultBoard()) && Drawn(frame->GetResultMask()); }, 60));
    constexpr std::size_t kRank = 20, kAwardId = 36;  // of the result record
    EXPECT_EQ(frame->GetLastMatchResult().Int(kRank), frame->GetMatchInfo().finalRank);
    EXPECT_EQ(frame->GetLastMatchResult().Int(kAwardId), k.awardPlaces > 0 ? 1 : 0);
    EXPECT_TRUE(Drawn(frame->GetResultText()));
    // The side panel lists the table's four by their places, each row drawn.
    CMatchPlayerList* rows = list->GetList();
    EXPECT_TRUE(PumpUntil(
        [&] {
          return rows->Blocks().size() == 4 && std::all_of(rows->Blocks().begin(), rows->Blocks().end(),
                                                           [](CMatchListBlock* b) { return Drawn(b->GetCanvas()); });
        },
        5));
    const plat::Hwnd window = app->GetMainWndHandle();
    Sweep(*app, {{"the match over", k.button, [&] { return frame->GetResultAwardButton(); },
                  "the match desk's page handed to the hall", HallGot(hall, k.link)},
                 {"the match over", "关闭 (×)", [&] { return frame->GetResultCloseButton(); }, "the client ended",
                  [&] { return !plat::IsWindow(window); }}});
    app->ExitInstance();
    app.reset();
    hall.Stop();
    DropStale();
  }
}

}  // namespace
