// Test support for the table view's play road: an application seated at a four-chair table, a
// game-data holder, a card connection that records its requests instead of sending them (or a
// real one), a host that records what the view asks of the program, and a view that keeps the
// last play and the seat states as a game built on the template does.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "cardgame/template/CardViewRules.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/tests/ImageTestSupport.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameData.h"
#include "frame/app/RequestRecords.h"
#include "frame/app/tests/OwnSeatStart.h"
#include "pexlib/PexMessage.h"

inline std::int32_t Word(const std::uint8_t* p, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

class ViewTestApp : public CGameApp {
 public:
  ViewTestApp() : CGameApp("zelk", 21297, {}) { SetMachineUniqueID("M-0123456789"); }
  // Seats the user; `lookOn` makes him a watcher of that chair.
  void Start(int userId, int table, int chair, int roomId, int lookOn = 0, int roomKind = 0) {
    SetCommandLineGbk(OwnSeatCommandLine(userId, table, chair, lookOn));
    ParseCommandLine();
    // The record seats him either way: the command line alone makes him a watcher.
    const std::vector<std::uint8_t> start = OwnSeatStartRecord(userId, table, chair, roomId, 0, roomKind);
    ApplyStartupRecord(start.data(), start.size());
  }
  // Puts a named player on a chair.
  void Seat(int chair, int userId, const char* name) {
    UserRecord user;
    user.SetInt(user_field::kUserId, userId);
    user.SetInt(user_field::kChair, chair);
    user.SetText(user_field::kName, user_field::kNameSize, name);
    SetSeatUser(chair, user);
  }
  void FrameEnterReply(int) override {}
  void AddChatText(const std::string& text) override { chat.push_back(text); }
  void ShowQuitMessageBox(const std::string&, int, int, const std::string&) override {}
  void StopIdleTimer() override {}
  bool ChatHas(const std::string& part) const {
    return std::any_of(chat.begin(), chat.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::vector<std::string> chat;
};

class FakeHolder : public CGameData {
 public:
  int IsPlaying() override { return playing; }
  int GetStateWord48() override { return 0; }
  int IsChairReady(int chair) override { return chair >= 0 && chair < 8 && ready[chair]; }
  int GetStatus() override { return status; }
  void SetStatus(int value) override { status = value; }
  int GetGameNumber() override { return 3; }
  int GetStakeUnit36() override { return 100; }
  int GetStakeUnit40() override { return 10; }
  int GetCurrentChair() override { return current; }
  int GetLeaderChair() override { return 0; }
  void ClearTableState() override { ++clears; }
  void SetCurrentChair(int chair) override { current = chair; }
  void SetChairReady(const std::uint8_t*, std::size_t) override {}

  int playing = 1;
  int status = 0x101;
  int current = -1;
  int ready[8] = {};
  int clears = 0;
};

struct SentRequest {
  int id = 0;
  std::vector<std::uint8_t> body;
  // The game-message id of a 229510, else 0.
  int MessageId() const { return id == kRequestGameMessage && body.size() >= 12 ? Word(body.data(), 8) : 0; }
};

// Records every request and answers it with `replyCode` (or fails all when `fail`).
class RecordingLink : public CCardConnection {
 public:
  explicit RecordingLink(CGameApp* app) : CCardConnection(app) {}
  int ProcessRequest(std::string& errorText, int requestId, int& length, void* data, int& replyCode, char*& replyData,
                     int) override {
    SentRequest r;
    r.id = requestId;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (p && length > 0) r.body.assign(p, p + length);
    sent.push_back(std::move(r));
    replyData = nullptr;
    length = 0;
    replyCode = replyCodeToGive;
    if (fail) errorText = "refused";
    return fail ? 0 : 1;
  }
  int Count(int id, int messageId = 0) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const SentRequest& r) {
      return r.id == id && (messageId == 0 || r.MessageId() == messageId);
    }));
  }
  const SentRequest* Last(int id) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }

  std::vector<SentRequest> sent;
  int replyCodeToGive = kReplyOk;
  bool fail = false;
};

class FakeHost : public CCardTableHost {
 public:
  CGameApp* GetApp() override { return app; }
  CGameConnection* GetConnection() override { return link; }
  CGameData* GetGameData() override { return holder; }
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) override {
    notes.push_back({code, std::vector<std::uint8_t>(data, data + length)});
  }
  CLmObject* GetGameFrame() override { return nullptr; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }
  void HideMatchResult() override {}
  bool IsSoundEffectOn() override { return true; }
  void HideWaitAnimation() override {}
  void RefreshAdvertPage(const char*) override {}
  void CloseMainGameDialog() override {}
  void ShowRoundElimination() override {}
  void ShowAutoPlay(bool on) override { autoPlayShown = on; }
  void PostCloseMainWindow() override { ++closes; }
  void FlashMainWindow() override { ++flashes; }
  void ShowInfoMessage(const std::string& text) override { boxes.push_back(text); }
  CCardConnection* GetCardConnection() override { return link; }
  void PlaceRequestBox(CLmObject* box) override { requestBoxes.push_back(box); }

  struct Note {
    std::uint32_t code;
    std::vector<std::uint8_t> data;
  };
  CGameApp* app = nullptr;
  CCardConnection* link = nullptr;
  CGameData* holder = nullptr;
  std::vector<Note> notes;
  std::vector<std::string> boxes;
  std::vector<CLmObject*> requestBoxes;
  bool autoPlayShown = false;
  int closes = 0, flashes = 0;
};

// Keeps the last play and the seat states, as a game built on the template must.
class TestView : public CCardGameView {
 public:
  TestView() {
    last.chair = -1;
    ClearPlay(last.play);
  }
  LastPlayRecord* GetLastPlay() override { return &last; }
  SeatState* GetSeatState(int chair) override { return chair >= 0 && chair < 4 ? &seatStates[chair] : nullptr; }

  LastPlayRecord last{};
  SeatState seatStates[4] = {};
};

// A view at a four-chair table inside a headless engine with the card images it draws.
template <class View = TestView>
class ViewFixture {
 public:
  explicit ViewFixture(int chair = 0, int lookOn = 0, int roomKind = 0) {
    for (const char* name : {"牌背面50x68", "牌正面50x68"}) Image(name, 50, 68);
    for (const char* name : {"牌背面71x96", "牌正面71x96"}) Image(name, 71, 96);
    app.Start(555, 2, chair, 3, lookOn, roomKind);
    const char* names[4] = {"east", "south", "west", "north"};
    for (int c = 0; c < 4; ++c)
      if (c != chair || lookOn) app.Seat(c, 100 + c, names[c]);
    host.app = &app;
    host.link = &link;
    host.holder = &holder;
    SetTableHost(&host);
    view = new View;
    f.registry->AddObject(view, nullptr);
    view->SetRect(LmRect{0, 0, 800, 600});
  }
  ~ViewFixture() { SetTableHost(nullptr); }

  void Image(const char* name, int w, int h) {
    auto image = std::make_unique<OwnedImage>();
    OwnedImage::Make32(*image, w, h, 54, [](int, int, int) { return 0xFF808080u; }, serial_++);
    f.painter->images[name] = &image->desc;
    images_.push_back(std::move(image));
  }
  // Gives `chair` the cards, in hand order; -1 ids are face-down cards of another player.
  void Deal(int chair, const std::vector<int>& ids, int firstSprite) {
    const int n = static_cast<int>(ids.size());
    for (int i = 0; i < n; ++i) {
      CCardSprite* s = view->Sprite(firstSprite + i);
      s->cardId = ids[i];
      s->ownerChair = chair;
      s->seat = view->ChairToSeat(chair);
      s->state = kCardInHand;
      s->positionIndex = i;
      s->groupSize = n;
      s->faceUp = ids[i] >= 0 ? 1 : 0;
      s->raised = 0;
      s->Draw();
    }
  }
  CCardSprite* Own(int id) { return view->FindHandCard(app.GetChairNo(), id); }
  std::vector<int> SelectedIds() {
    std::vector<int> out;
    for (int i = 0; i < view->GetSpriteCount(); ++i) {
      const CCardSprite* s = view->Sprite(i);
      if (view->IsOwnHandCard(s) && s->raised) out.push_back(s->cardId);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  int Send(int code, LmParam p1 = 0, LmParam p2 = 0) {
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(view->GetId()), code, p1, p2);
    return view->OnMessage(&m);
  }
  // Lets `ms` of engine time pass in short runs.
  void RunFor(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 10) f.Run(10);
  }
  // The own turn on a trick with `last` (chair -1: open), play buttons as the turn shows them.
  void OwnTurn(int lastChair, const std::vector<int>& lastIds, int type) {
    view->last.chair = lastChair;
    ClearPlay(view->last.play);
    if (!lastIds.empty()) {
      // The play as the rules read it, key included.
      auto rules = MakeTemplateRules();
      PlayList list{};
      rules->MatchPlays(lastChair, lastIds.data(), static_cast<int>(lastIds.size()), &list, 0x81767);
      rules->PickStrongestPlay(&list);
      view->last.play = list.plays[0];
      EXPECT_EQ(view->last.play.type, type);
    }
    holder.current = app.GetChairNo();
    view->ShowPlayButtons();
  }

  ImageFixture f;
  ViewTestApp app;
  FakeHolder holder;
  RecordingLink link{&app};
  FakeHost host;
  View* view = nullptr;

 private:
  std::vector<std::unique_ptr<OwnedImage>> images_;
  std::uint32_t serial_ = 40;
};
