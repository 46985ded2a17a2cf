// CCardGameView: starting a game and getting ready for the next one, the chat notices about
// players who start and drop out, the card-view requests of watchers, and the recorder hooks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/CardGameView.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmSequencer.h"
#include "frame/app/ChatMarkup.h"
#include "frame/app/GameApp.h"
#include "frame/app/RecordReader.h"
#include "frame/app/GameData.h"
#include "frame/ui/RequestBoxes.h"
#include "frame/ui/UserList.h"

namespace {

// Handed to ActDelay together with the message that enables the ask button again. The wait runs
// from a request that was really sent, so an ask that failed to go out costs the watcher nothing.
constexpr std::uint32_t kAskRepeatMs = 15000;

// Missing game data counts as not playing: methods that stop during a game then go on, while
// OnAskCardView, which needs a running game, stops.
bool IsPlaying(CCardGameView& view) {
  CGameData* holder = view.Holder();
  return holder && holder->IsPlaying();
}

// The marks are taken from the game data's ready flags, not from the boards, so they can be drawn
// again after ClearTable. Chairs without a board are skipped.
void ShowReadyMarks(CCardGameView& view) {
  CGameData* holder = view.Holder();
  if (!holder) return;
  for (int c = 0; c < view.ChairCount(); ++c)
    if (holder->IsChairReady(c))
      if (CCardPlayerBoard* board = view.BoardOfChair(c)) board->ShowReady();
}

// Null is accepted, so callers can pass a control the view may lack, such as askButton, without a
// test of their own.
void HideObject(CLmObject* object) {
  if (!object) return;
  object->Hide();
  object->Invalidate();
}

// The folder part of a saved file's path.
std::string FolderOf(const std::string& path) {
  // Both separators are searched and the last of either kind ends the folder: "rec/a/b.dat" gives
  // "rec/a", while "b.dat" has none and gives an empty string.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---- start ----

void CCardGameView::OnStartGame() {
  // The button goes and the auto-play count is reset even if a game already runs; only the steps
  // after the IsPlaying test touch the table or the connection.
  HideObject(startButton);
  autoPlayTicks = 0;
  if (IsPlaying(*this)) return;
  ClearTable();
  ShowReadyMarks(*this);
  CGameApp* app = GetApp();
  CCardConnection* link = Connection();
  if (!app || !link) return;
  std::string error;
  // With both bits set Send201160 is not reached, whatever the limit check says. A failed check
  // brings the start button back, so the player can try again, and shows the error if there is
  // one.
  if (app->TestRoomKindBit6() && app->TestRoomKindBit7()) {
    if (!link->CheckSilverLimits(error)) {
      ShowStartButton();
      if (CTableHost* host = GetTableHost(); host && !error.empty()) host->ShowInfoMessage(error);
    }
    return;
  }
  // A failed send is ignored when the app is offline. Otherwise the error is shown and the close
  // of the main window is posted; the start button does not come back.
  if (!link->Send201160(error) && !app->IsOffline()) {
    if (CTableHost* host = GetTableHost()) {
      host->ShowInfoMessage(error);
      host->PostCloseMainWindow();
    }
  }
}

// The idle timer starts even when the view has no start button, so showing the button through this
// method and not directly keeps the two together.
void CCardGameView::ShowStartButton() {
  if (startButton) {
    startButton->Show();
    startButton->Invalidate();
  }
  StartIdleTimer();
}

void CCardGameView::RequestStartCheck() { CTableScene::RequestStartCheck(); }

void CCardGameView::ChangeTable() {
  CGameApp* app = GetApp();
  if (!app) return;
  const std::uint32_t kind = static_cast<std::uint32_t>(app->GetRoomKind());
  // All three conditions must hold. For the two masks, a kind of 0x80 passes, while 0x82 is turned
  // away by its 0x2 bit.
  if (!app->TestRoomKindBit6() || !(kind & 0x80) || (kind & 0x2)) return;
  CCardConnection* link = Connection();
  std::string error;
  if (!link) return;
  if (!link->ChangeTable(error)) {
    // Too frequent changes are already in the chat; any other refusal is told here.
    if (error.empty()) AddChat(" <z=ov系统通知> <c=255>换桌没有成功，请稍后再试。\r\n");
    else if (error.find("换桌操作过于频繁") == std::string::npos) AddChat(" <z=ov系统通知> <c=255>" + EscapeChatMarkup(error) + "\r\n");
    return;
  }
  // Reached only when the change went through: the ready mark belonged to the old table, so it
  // goes and a new start is offered. A refused change returned above and leaves both as they were.
  if (boards[0]) boards[0]->HideReady();
  ShowStartButton();
}

// The chat line leaves out the own chair, but the ready mark is shown for the own chair too. In a
// match neither happens.
void CCardGameView::OnPlayerStarted(int chair) {
  if (IsMatch() || chair < 0 || chair >= ChairCount()) return;
  CGameApp* app = GetApp();
  if (app && chair != OwnChair()) {
    char line[160];
    // The name is escaped because the line around it is chat markup, and a name must not be read
    // as a tag.
    std::snprintf(line, sizeof line, "<c=%d> %s 已经开始\r\n", 8421504,
                  EscapeChatMarkup(app->GetDisplayNameBySeat(chair)).c_str());
    AddChat(line);
  }
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->ShowReady();
}

// The payload is not read. Round, table, game number and stake come from the host, the app and the
// game data, which must therefore hold the new game's values before this runs. A replay skips the
// chat lines but goes through all the later steps.
void CCardGameView::OnGameStart(const std::uint8_t*, std::uint32_t) {
  CGameApp* app = GetApp();
  CGameData* holder = Holder();
  CCardTableHost* host = Host();
  if (!IsReplay() && app && holder) {
    char line[200];
    const std::string round = host ? host->GetMatchRoundText() : std::string();
    // A match whose host gives no round text falls back to the heading with table and game number.
    if (IsMatch() && !round.empty()) {
      std::snprintf(line, sizeof line, " <c=%d><size=16>淘汰赛第%s轮\r\n", 255, round.c_str());
      AddChat(line);
    } else {
      std::snprintf(line, sizeof line, "\r\n<c=%d><size=16><第%d桌,第%d局>\r\n", 0xFF0000, app->GetTableNo(),
                    holder->GetGameNumber());
      AddChat(line);
      // The option bit picks the stake and its unit together: GetStakeUnit36 goes with 两,
      // GetStakeUnit40 with 分. Change one only with the other.
      if (app->TestRoomOptionBit2()) {
        std::snprintf(line, sizeof line, "\r\n<size=12>【第%d局】基础银：<c=255>%d<>两\r\n", holder->GetGameNumber(),
                      holder->GetStakeUnit36());
      } else {
        std::snprintf(line, sizeof line, "\r\n<size=12>【第%d局】基础分：<c=255>%d<>分\r\n", holder->GetGameNumber(),
                      holder->GetStakeUnit40());
      }
      AddChat(line);
    }
  }
  // The reset comes before the info box and OnDealStart, so that what those put on the table is
  // not reset again.
  ResetTable();
  if (IsMatch()) {
    ShowMatchInfoBox();
  } else {
    ShowGameInfoBox();
  }
  HideWaitSolo();
  OnDealStart();
  if (host && host->HasAdvertText()) host->RefreshAdvertPage("刷新排名");
}

// OnGameStart calls this once the table is reset and the info box is up, so code placed here
// starts from that state.
void CCardGameView::OnDealStart() {}

void CCardGameView::ShowFlipCard() {}

// The replay part comes first because it gives the hand cards their ids, which the sort then works
// on. The steps after it run for live games and replays alike.
void CCardGameView::ShowPartner() {
  CReplayPlayer* recorder = GetRecorder();
  CCardTableHost* host = Host();
  if (IsReplay() && recorder && host) {
    // The recorder's special record holds every chair's hand, one block after the other.
    const ReplayEventView* special = recorder->GetSpecialRecord();
    // The upper bound is the size of the ids buffer each block is copied into; a count of zero or
    // less skips the blocks.
    const int slots = std::clamp(host->GetSeatCardSlots(), 0, kMaxHandCards);
    if (special && special->data && slots > 0) {
      for (int c = 0; c < ChairCount(); ++c) {
        // An id takes four bytes. With 10 slots, chair 2 starts at byte 2 * 10 * 4 = 80 and ends
        // at 120; a record shorter than that stops the loop, and chairs 0 and 1 keep the cards
        // already placed.
        const std::size_t offset = static_cast<std::size_t>(c) * slots * 4;
        if (offset + static_cast<std::size_t>(slots) * 4 > special->length) break;
        std::int32_t ids[kMaxHandCards];
        std::memcpy(ids, special->data + offset, static_cast<std::size_t>(slots) * 4);
        PlaceShownCards(c, ids, slots);
      }
      SortHand(1);
    }
  }
  if (boards[0]) boards[0]->SetAutoPlay(autoPlayOn);
  StartClock();
  CGameData* holder = Holder();
  // Without a host the turn is given 30 seconds; without game data no turn is set.
  if (holder) SetTurnChair(holder->GetCurrentChair(), host ? host->GetTurnSeconds() : 30);
  ShowPlayButtons();
  ShowTableButtons(1);
  autoPlayTicks = 0;
}

// ---- after a game ----

void CCardGameView::FinishGame() {
  if (IsPlaying(*this)) return;
  if (CLmSequencer* sequencer = GetFrameSequencer()) sequencer->Next();
  if (CGameData* holder = Holder()) holder->ClearTableState();
  ClearTable();
  CCardTableHost* host = Host();
  // A missing host is treated like a score flag of 0. With any other flag the players stay bound
  // to their boards.
  if (!host || host->GetMatchScoreFlag() == 0) {
    // Everyone but the own seat leaves the table's boards.
    const int own = OwnChair();
    for (int c = 0; c < ChairCount(); ++c)
      if (c != own)
        if (CCardPlayerBoard* board = BoardOfChair(c)) board->UnbindSeat();
  }
  // The result of the send is not looked at, so a failure leaves the table cleared and tells the
  // player nothing.
  if (IsMatch())
    if (CCardConnection* link = Connection()) link->Send201221();
}

// Works as a toggle: a call while the box is shown closes it again.
void CCardGameView::OnCheckResult() {
  if (!resultBox) return;
  if (resultBox->IsShown()) {
    HideObject(resultBox);
    return;
  }
  // The box may be opened during a game, but its button is then disabled. The state is taken at
  // the moment of opening.
  if (resultBoxButton) resultBoxButton->SetEnabled(!IsPlaying(*this));
  resultBox->Show();
  resultBox->Invalidate();
}

void CCardGameView::OnCommand122() {
  HideObject(resultBox);
  if (!IsPlaying(*this) && !IsMatch() && !IsWatching()) ShowStartButton();
}

// Where OnCommand122 only offers the start button, this goes straight on to OnStartGame. During a
// game or for a watcher the box stays as it is; in a replay it is closed and nothing is started.
void CCardGameView::OnCommand123() {
  if (IsPlaying(*this) || IsWatching()) return;
  HideObject(resultBox);
  if (IsReplay()) return;
  ClearTable();
  ShowReadyMarks(*this);
  OnStartGame();
}

// ---- notices ----

void CCardGameView::OnPlayerOffline(int userId) {
  CGameApp* app = GetApp();
  if (!app || !app->IsUserSeated(userId)) return;
  const int chair = app->GetChairByUserID(userId);
  if (chair < 0 || chair >= ChairCount()) return;
  // A watcher's OwnChair() is the chair he watches, so for him a drop-out there is another
  // player's and gets the ordinary notice below.
  if (chair == OwnChair() && !IsWatching()) {
    // The server thinks this client is gone: say it is here.
    SendGameMessage(kGameMsgPlayerOnline, 0, nullptr, 0);
    return;
  }
  char line[200];
  std::snprintf(line, sizeof line, " <z=ov系统通知> <c=%d>%s掉线了!\r\n", 4953725,
                EscapeChatMarkup(app->GetPlayerNameBySeat(chair)).c_str());
  AddChat(line);
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->SetOffline(1);
}

// ---- card-view requests ----

void CCardGameView::OnAskCardView() {
  CGameApp* app = GetApp();
  if (!app || !IsWatching() || app->TestRoomKindBit3() || !IsPlaying(*this)) return;
  // The button stays disabled for 15 s after an ask.
  if (askButton && !askButton->IsInputActive()) return;
  // Nothing says the ask is on its way unless it went out.
  CCardConnection* link = Connection();
  if (!link || !link->SendRequest229550()) return;
  PlaySound("SndHitButton", 1, nullptr);
  if (askButton) {
    askButton->SetEnabled(false);
    // Events still waiting for the button are cancelled first, so an enable left from an earlier
    // ask cannot cut the new wait short.
    CancelObjectEvents(askButton->GetId());
    EngineMessage enable;
    MakeEngineMessage(enable, static_cast<int>(askButton->GetId()), kEvControlEnabled, 0, 0);
    ActDelay(kAskRepeatMs, &enable);
  }
  char line[200];
  std::snprintf(line, sizeof line, " <c=%d>请求%s给我看牌\r\n", 2906200,
                EscapeChatMarkup(app->GetDisplayNameBySeat(OwnChair())).c_str());
  AddChat(line);
}

// A view that is itself watching gets false: its OwnChair() is someone else's hand, which it has
// no say over. Watchers of other chairs fail the chair comparison.
bool CCardGameView::IsWatcherOfOwnChair(int userId) {
  CGameApp* app = GetApp();
  if (!app || IsWatching() || !app->IsWatcher(userId)) return false;
  const UserRecord* user = app->FindUserRecord(userId);
  return user && user->Int(user_field::kChair) == OwnChair();
}

void CCardGameView::OnCardViewAsk(const std::uint8_t* payload, std::uint32_t length) {
  CGameApp* app = GetApp();
  if (!app || !payload || length < 4) return;
  const int asker = ReadInt(payload, length, 0);
  // Only a watcher of this player's own chair may see his hand.
  if (!IsWatcherOfOwnChair(asker)) return;
  const UserRecord* user = app->FindUserRecord(asker);
  if (!user) return;
  auto* box = new CSeeCardsRequestBox;
  RegisterObject(box);
  EngineMessage allow, refuse;
  // Both messages return to this view with the asker's id and 1 or 0, the same two values
  // AnswerCardView takes.
  MakeEngineMessage(allow, static_cast<int>(GetId()), kViewAnswerCardView, asker, 1);
  MakeEngineMessage(refuse, static_cast<int>(GetId()), kViewAnswerCardView, asker, 0);
  const std::string name = user->Text(user_field::kName, user_field::kNameSize);
  CTableHost* host = GetTableHost();
  const std::string face = host ? host->GetPortraitImage(user->Int(user_field::kPortrait), 1) : std::string();
  box->ShowRequest(name.c_str(), face.empty() ? nullptr : face.c_str(), &allow, &refuse);
  box->SetDraggable(true);
  box->SetZ(90000);
  if (host) host->PlaceRequestBox(box);
  PlaySound("SndHi", 1, nullptr);
}

// The watcher test is made again because time passes while the request box is open and the asker
// may have left or changed chairs. A refusal reveals nothing, so it skips the test.
void CCardGameView::AnswerCardView(int askingUserId, int allowed) {
  CGameApp* app = GetApp();
  if (!app) return;
  // A yes goes only to a watcher of the own chair; the server shows him this hand.
  if (allowed && !IsWatcherOfOwnChair(askingUserId)) return;
  CCardConnection* link = Connection();
  // The menu and the chat line change only after the answer was sent; otherwise they would show a
  // permission the server never received.
  if (!link || !link->SendCardViewAnswer(askingUserId, allowed)) return;
  // The user list's menu offers the opposite of what was just answered.
  if (auto* subSystem = dynamic_cast<CLmSceneObject*>(app->GetSubSystem()))
    if (CLmObject* users = subSystem->FindObjectByName("UserListBar")) {
      EngineMessage set{0, userlist_code::kSetWatch, static_cast<LmParam>(askingUserId), allowed ? 1 : 0};
      users->OnMessage(&set);
    }
  // This client sees the answer as the table does.
  CardViewAnswer answer;
  answer.userId = app->GetUserID();
  answer.roomId = app->GetRoomID();
  answer.tableNo = app->GetTableNo();
  answer.chair = OwnChair();
  answer.askingUserId = askingUserId;
  answer.allowed = allowed;
  ShowCardViewAnswer(answer);
}

void CCardGameView::ShowCardViewAnswer(const CardViewAnswer& answer) {
  CGameApp* app = GetApp();
  if (!app) return;
  char line[256];
  std::snprintf(line, sizeof line, " <c=%d>%s%s%s看牌 \r\n", 2906200,
                EscapeChatMarkup(app->GetPlayerNameByUserID(answer.userId)).c_str(), answer.allowed ? "允许" : "禁止",
                EscapeChatMarkup(app->GetPlayerNameByUserID(answer.askingUserId)).c_str());
  AddChat(line);
  // True only on the client of the watcher who was refused. The answering player is not watching,
  // so his call from AnswerCardView ends after the chat line.
  const bool refusedHere = IsWatching() && answer.chair == OwnChair() && answer.askingUserId == app->GetUserID() &&
                           !answer.allowed;
  if (!refusedHere) return;
  // He may ask again: the button hidden while he saw the hand comes back.
  if (askButton && app->IsGamePlaying() && !app->TestRoomKindBit3()) {
    askButton->Show();
    askButton->Invalidate();
  }
  if (!IsViewingHand()) return;
  for (int i = 0; i < spriteCount; ++i) {
    CCardSprite* s = cardSprites[i];
    // Only this chair's face-up hand cards are turned. Clearing both faceUp and cardId makes
    // IsViewingHand return 0 afterwards.
    if (!s || s->ownerChair != answer.chair || s->state != kCardInHand || !s->faceUp) continue;
    s->faceUp = 0;
    s->cardId = -1;
    s->Draw();
  }
}

void CCardGameView::OnShowCards(const std::uint8_t* payload, std::uint32_t length) {
  // The chair is at byte 4, the count at 8 and the ids from 12 on. This floor also keeps the
  // unsigned length - 12 below from wrapping.
  if (!payload || length < 12) return;
  const RecordReader in(payload, length);
  const int chair = in.Int(4);
  if (chair < 0 || chair >= ChairCount()) return;
  const int count = std::clamp(in.Int(8), 0, kMaxHandCards);
  if (static_cast<std::uint32_t>(count) > (length - 12) / 4) return;  // ids missing: a damaged record
  std::int32_t ids[kMaxHandCards];
  std::fill(ids, ids + kMaxHandCards, -1);
  std::memcpy(ids, payload + 12, static_cast<std::size_t>(count) * 4);
  PlaceShownCards(chair, ids, count);
  ArrangeHand(chair);
  if (IsWatching() && chair == OwnChair()) HideObject(askButton);
}

// Gives ids to the sprites already in the chair's hand and neither adds nor removes any. The ids
// are sorted in a copy, so the caller's array stays unchanged.
void CCardGameView::PlaceShownCards(int chair, const std::int32_t* ids, int count) {
  if (!ids || count <= 0) return;
  std::int32_t sorted[kMaxHandCards];
  count = std::min(count, kMaxHandCards);
  std::copy(ids, ids + count, sorted);
  const int n = SortIds(sorted, count);
  // It is all or nothing: 9 ids for a hand of 10 sprites change no card, since the ids could not
  // be matched to the hand.
  if (n == 0 || n != CountCards(chair, kCardInHand)) return;
  int k = 0;
  for (int i = 0; i < spriteCount && k < n; ++i) {
    CCardSprite* s = cardSprites[i];
    if (!s || s->ownerChair != chair || s->state != kCardInHand) continue;
    s->faceUp = 1;
    s->groupSize = n;
    s->positionIndex = k;
    s->cardId = sorted[k];
    s->Draw();
    ++k;
  }
}

// Worked out from the sprites instead of a stored flag; one face-up hand card with an id is
// enough. A player gets 0 even with his own cards face up.
int CCardGameView::IsViewingHand() {
  if (!IsWatching()) return 0;
  const int chair = OwnChair();
  for (int i = 0; i < spriteCount; ++i) {
    const CCardSprite* s = cardSprites[i];
    if (s && s->ownerChair == chair && s->state == kCardInHand && s->cardId != -1 && s->faceUp) return 1;
  }
  return 0;
}

// ---- recording ----

void CCardGameView::RecordNotification(int code, const std::uint8_t* payload, std::uint32_t length) {
  if (!GetRecorder()) return;
  // The two paths begin a recording on different codes: kNotifyMatchTable in a match,
  // kNotifyGameStart or kNotifyTablePlayers elsewhere.
  if (IsMatch()) {
    RecordMatchNotification(code, payload, length);
  } else {
    OnRecorderNotify(code, payload, length);
  }
}

void CCardGameView::OnRecorderNotify(int code, const std::uint8_t* payload, std::uint32_t length) {
  CReplayPlayer* recorder = GetRecorder();
  CGameApp* app = GetApp();
  if (!recorder || !app) return;
  if (code == kNotifyGameStart || code == kNotifyTablePlayers) {
    // The order matters: the game values must be set before the table record is written, and the
    // opening event follows that record.
    recorder->BeginRecord();
    // The table record carries the game's number, leader and stakes: playback shows them.
    if (auto* table = dynamic_cast<CReplayRecorder*>(recorder))
      if (CGameData* holder = Holder())
        table->SetGameValues(holder->GetGameNumber(), holder->GetLeaderChair(), holder->GetStakeUnit40(),
                             holder->GetStakeUnit36());
    recorder->WriteTableRecord();
    recorder->AddEvent(static_cast<std::uint32_t>(code), payload, length);
    return;
  }
  // Events that arrive before a recording was begun are dropped.
  if (!recorder->IsRecording()) return;
  if (code == kNotifyCardsThrown || code == kNotifyPassed || code == kNotifyGameMessage) {
    recorder->AddEvent(static_cast<std::uint32_t>(code), payload, length);
  } else if (code == kNotifyGameEnd) {
    // The end event and the extra state must be added before Save to be part of what it stores.
    recorder->AddEvent(static_cast<std::uint32_t>(code), payload, length);
    RecordExtraState();
    std::string path;
    recorder->Save(path, app->IsRecordingEnabled());
    const std::string folder = FolderOf(path);
    std::string line = " <z=ov系统通知><c=255> 游戏录像已保存到<url_text=";
    line += folder;
    line += ",录像目录><c=255>\r\n";
    AddChat(line);
  }
}

void CCardGameView::RecordMatchNotification(int code, const std::uint8_t* payload, std::uint32_t length) {
  CReplayPlayer* recorder = GetRecorder();
  CGameApp* app = GetApp();
  if (!recorder || !app) return;
  switch (code) {
    case kNotifyMatchTable:
      recorder->BeginRecord();
      recorder->WriteTableRecord();
      break;
    // In a match the game start is an ordinary event, as the recording was already begun at
    // kNotifyMatchTable.
    case kNotifyGameStart:
    case kNotifyTableState:
    case kNotifyGameMessage:
      recorder->AddEvent(static_cast<std::uint32_t>(code), payload, length);
      break;
    case kNotifyGameEnd: {
      recorder->AddEvent(static_cast<std::uint32_t>(code), payload, length);
      RecordExtraState();
      std::string path;
      // Unlike OnRecorderNotify, a match posts no chat line about the saved recording.
      recorder->Save(path, app->IsRecordingEnabled());
      break;
    }
    default:
      break;
  }
}

// Both recorder paths call this between the end event and Save, so whatever is added here still
// reaches the saved recording.
void CCardGameView::RecordExtraState() {}
