// The view's structure: creation of its objects, chairs and seats, the board family and the
// template's layout.
#include "cardgame/template/CardGameView.h"

#include <algorithm>
#include <cstring>

#include "cardgame/template/CardConnection.h"
#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/template/CardSprite.h"
#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmCheckBox.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/app/RecordReader.h"
#include "frame/app/GameData.h"

namespace {

// The view's commands for the buttons of the template's set.
struct ButtonSpec {
  // Resource name that CreateButton looks up with GetResource for the button's picture.
  const char* image;
  int command;
  const char* tooltip;
  // Pointer to the view's field that receives the button, so that one loop can fill differently
  // named fields.
  CLmButton* CCardGameView::*member;
  // Handed on to SetHandCursor; askButton is the one row that passes 0.
  int handCursor;
};

// CreateButtons makes one button per row, in this order. A new row needs a field in the view and a
// command that the view handles; a null tooltip means that no tip object is made.
constexpr ButtonSpec kButtons[] = {
    {"btn_StartGame", kViewStart, nullptr, &CCardGameView::startButton, 1},
    {"btnThrow", kViewThrow, nullptr, &CCardGameView::throwButton, 1},
    {"btnPass", kViewPass, nullptr, &CCardGameView::passButton, 1},
    {"btnRemaind", kViewHint, nullptr, &CCardGameView::hintButton, 1},
    {"btn_Sort1", kViewSortSingles, "单张", &CCardGameView::groupButton1, 1},
    {"btn_Sort2", kViewSortPairs, "对子", &CCardGameView::groupButton2, 1},
    {"btn_Sort3", kViewSortTriples, "三张", &CCardGameView::groupButton3, 1},
    {"btn_SortBomb", kViewSortBombs, "炸弹", &CCardGameView::bombButton, 1},
    {"btn_SortBig", kViewSortOrder, "大小排序", &CCardGameView::orderButton, 1},
    {"btn_SortType", kViewSortByCount, "张数排序", &CCardGameView::countOrderButton, 1},
    {"btn_AutoPlay", kViewAutoPlay, nullptr, &CCardGameView::autoPlayButton, 1},
    {"btn_CheckResult", kViewCheckResult, nullptr, &CCardGameView::resultButton, 1},
    {"btn_AskCardView", kViewAskCardView, nullptr, &CCardGameView::askButton, 0},
};

// A control and its body at exactly this depth (a linked body otherwise keeps the offset of its
// registration order).
void SetDrawDepth(CLmControl* control, double z) {
  // The body can be the control itself or null, and the second SetZ runs only for a separate body.
  control->SetZ(z);
  if (CLmObject* body = control->GetBody(); body != control) body->SetZ(z);
}

// Accepts null, so Layout can pass objects that failed to load or have not been made yet without
// testing each one.
void MoveAndInvalidate(CLmObject* object, double x, double y) {
  if (!object) return;
  object->MoveTo(x, y);
  object->Invalidate();
}

}  // namespace

std::string CCardTableHost::GetMatchRuleName() {
  CGameApp* app = GetApp();
  // The length is the distance to the next field, so the name is read from its own slot and stops
  // where the rule text begins. Both offsets must stay in step with the header's layout.
  return app ? app->GetTableListHeader().Text(tl_field::kRuleName, tl_field::kRuleText - tl_field::kRuleName)
             : std::string();
}

std::string CCardTableHost::GetMatchRuleText() {
  CGameApp* app = GetApp();
  // Here the slot ends where the round field starts, which makes kRound the limit of the rule
  // text.
  return app ? app->GetTableListHeader().Text(tl_field::kRuleText, tl_field::kRound - tl_field::kRuleText)
             : std::string();
}

// UpdateBoardsFromApp branches on this. 1 needs both match mode and at least one ranking entry;
// until the ranking has arrived the answer is 0 and only the own board gets a score.
int CCardTableHost::GetMatchScoreFlag() {
  CGameApp* app = GetApp();
  return app && app->IsMatchMode() && !app->GetRankEntries().empty() ? 1 : 0;
}

int CCardTableHost::GetOwnMatchScore() {
  CGameApp* app = GetApp();
  // Looked up by the own user id in the table's player records; without an application or a
  // matching record the score is 0.
  const TablePlayerRecord* own = app ? app->FindTablePlayerRecord(app->GetUserID()) : nullptr;
  return own ? own->Int(tp_field::kMatchScore) : 0;
}

int CCardTableHost::GetOwnMatchSecond() {
  CGameApp* app = GetApp();
  // Comes from the table list header, while GetMatchUnit reads the ranking header.
  // UpdateBoardsFromApp uses one or the other as the second argument of SetMatchScore, depending
  // on where the score came from.
  return app ? app->GetTableListHeader().Int(tl_field::kMatchValue) : 0;
}

int CCardTableHost::GetMatchUnit() {
  CGameApp* app = GetApp();
  return app ? app->GetRankHeader().Int(rank_field::kMatchValue) : 0;
}

std::string CCardTableHost::GetMatchRoundText() {
  CGameApp* app = GetApp();
  const int round = app ? app->GetTableListHeader().Int(tl_field::kRound) : 0;
  // Zero or a negative number gives an empty string, so round 3 yields "3" and an unset round
  // yields no text.
  return round > 0 ? std::to_string(round) : std::string();
}

bool CCardTableHost::HasAdvertText() {
  CGameApp* app = GetApp();
  return app && !app->GetAdvertText().empty();
}

namespace {

// Adapter for a table host that is not a card-table host: it forwards the listed calls to that
// host. The match queries of CCardTableHost still work through it, because they go through GetApp,
// which is forwarded too.
class FrameHostAsCardHost : public CCardTableHost {
 public:
  // Not owned. GetCardTableHost sets it before handing out the adapter, and the methods below use
  // it without a null test.
  CTableHost* inner = nullptr;

  CGameApp* GetApp() override { return inner->GetApp(); }
  CGameConnection* GetConnection() override { return inner->GetConnection(); }
  CGameData* GetGameData() override { return inner->GetGameData(); }
  void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) override {
    inner->OnNotify(code, data, length);
  }
  CLmObject* GetGameFrame() override { return inner->GetGameFrame(); }
  CLmSequencer* GetFrameSequencer() override { return inner->GetFrameSequencer(); }
  void ShowAutoPlay(bool on) override { inner->ShowAutoPlay(on); }
  void HideWaitAnimation() override { inner->HideWaitAnimation(); }
  void HideMatchResult() override { inner->HideMatchResult(); }
  void PlaceRequestBox(CLmObject* box) override { inner->PlaceRequestBox(box); }
  void PostCloseMainWindow() override { inner->PostCloseMainWindow(); }
  void FlashMainWindow() override { inner->FlashMainWindow(); }
  void ShowInfoMessage(const std::string& text) override { inner->ShowInfoMessage(text); }
  void RefreshAdvertPage(const char* page) override { inner->RefreshAdvertPage(page); }
  bool IsSoundEffectOn() override { return inner->IsSoundEffectOn(); }
  std::string GetPortraitImage(int character, int size) override { return inner->GetPortraitImage(character, size); }
  void CloseMainGameDialog() override { inner->CloseMainGameDialog(); }
  void ShowRoundElimination() override { inner->ShowRoundElimination(); }
  void ChooseReplayFile(const std::string& folder, std::function<void(const std::string&)> chosen) override {
    inner->ChooseReplayFile(folder, std::move(chosen));
  }
  // CTableHost is asked for its plain connection, and the cast turns it into a card connection.
  // The result is null when the connection is of another kind.
  CCardConnection* GetCardConnection() override { return dynamic_cast<CCardConnection*>(inner->GetConnection()); }
};

}  // namespace

// Null means that no table host is installed, and callers have to test for it. A host that already
// is a card-table host is returned directly; only another kind goes through the adapter.
CCardTableHost* GetCardTableHost() {
  CTableHost* host = GetTableHost();
  if (!host) return nullptr;
  if (auto* card = dynamic_cast<CCardTableHost*>(host)) return card;
  // One adapter serves all calls and is pointed at the current host each time. A pointer kept from
  // an earlier call therefore follows the latest host, so fetch it again rather than store it.
  static FrameHostAsCardHost standIn;
  standIn.inner = host;
  return &standIn;
}

bool ReadCardViewAnswer(const std::uint8_t* data, std::size_t size, CardViewAnswer& out) {
  // Six 4-byte integers at offsets 0 to 20 need 24 bytes. A shorter or null record leaves `out`
  // untouched, and bytes after the first 24 are ignored.
  if (!data || size < 24) return false;
  out = CardViewAnswer{};
  const RecordReader in(data, size);
  out.userId = in.Int(0);
  out.roomId = in.Int(4);
  out.tableNo = in.Int(8);
  out.chair = in.Int(12);
  out.askingUserId = in.Int(16);
  out.allowed = in.Int(20);
  return true;
}

CCardGameView::CCardGameView() {
  // Fills the id slots of both hint records with -1, so that a slot not yet written does not read
  // as id 0.
  for (PlayRecord* play : {&hintPlay, &groupHintPlay}) std::fill(std::begin(play->ids), std::end(play->ids), -1);
}

CCardGameView::~CCardGameView() = default;

// ---- plain helpers --------------------------------------------------------------------------

CCardTableHost* CCardGameView::Host() const { return GetCardTableHost(); }

CGameData* CCardGameView::Holder() const {
  // GetGameData belongs to the plain table host, so no card-table adapter is needed here.
  CTableHost* host = GetTableHost();
  return host ? host->GetGameData() : nullptr;
}

CCardConnection* CCardGameView::Connection() const {
  CCardTableHost* host = Host();
  return host ? host->GetCardConnection() : nullptr;
}

int CCardGameView::ChairCount() {
  CGameApp* app = GetApp();
  if (!app) return 4;
  // The lower bound of 1 protects the chair arithmetic below from a modulo by zero, and the upper
  // bound keeps each seat number inside the boards array. Without an application four chairs are
  // assumed.
  return std::clamp(app->GetChairCount(), 1, kMaxViewBoards);
}

int CCardGameView::OwnChair() {
  CGameApp* app = GetApp();
  return app ? app->GetChairNo() : 0;
}

bool CCardGameView::IsWatching() {
  CGameApp* app = GetApp();
  return app && app->IsLookOn();
}

bool CCardGameView::IsReplay() {
  CGameApp* app = GetApp();
  return app && app->IsReplayMode();
}

bool CCardGameView::IsMatch() {
  CGameApp* app = GetApp();
  return app && app->IsMatchMode();
}

bool CCardGameView::IsOwnHandCard(const CCardSprite* sprite) {
  return sprite && sprite->state == kCardInHand && sprite->ownerChair == OwnChair();
}

// Boards are stored by seat, not by chair, so a chair must pass through here before it picks one.
// A chair outside the table becomes seat -1, and callers test the result for null.
CCardPlayerBoard* CCardGameView::BoardOfChair(int chair) { return Board(ChairToSeat(chair)); }

void CCardGameView::AddChat(const std::string& text) {
  if (CGameApp* app = GetApp()) app->AddChatText(text);
}

// Stops the clock and takes the play buttons away while no move can be sent. The three buttons are
// disabled as well as hidden, so resuming play has to deal with both states.
void CCardGameView::HoldWhileLinkDown() {
  StopClock();
  HidePlayButtons();
  for (CLmButton* button : {passButton, throwButton, hintButton})
    if (button != nullptr) button->SetEnabled(false);
}

CGameApp* CCardGameView::GetApp() { return App(); }

int CCardGameView::GetMaxCards() { return kMaxViewCards; }

// ---- creation ---------------------------------------------------------------------------------

int CCardGameView::OnCreate() {
  // A name given before creation is kept; the default is used only when there is none.
  if (!GetName() || !GetName()[0]) SetName("MainGame");
  LoadCardMetrics(GetScreenWidth(), GetScreenHeight());
  CreateClock();
  CreateInfoObjects();
  CreateEventSink();
  CreatePlayerBoards(ChairCount());
  CreateCardSprites();
  CreateButtons();
  // A round already in progress keeps its state. The table is reset only when there is no game
  // data or no play is under way.
  CGameData* holder = Holder();
  if (!holder || !holder->IsPlaying()) ResetTable();
  FinishCreate();
  return 1;
}

void CCardGameView::FinishCreate() {
  handCursor = kLmHandCursor;
  arrowCursor = kLmArrowCursor;
  sortType = 1;
  savedSortType = 1;
  ApplySoundSetting();
}

// The size arguments are unused: the card and board measures come from the loaded images, so
// replacing that artwork changes the layout.
void CCardGameView::LoadCardMetrics(int, int) {
  SetIntProperty(kPropOwnChatColour, 0x408000);
  SetIntProperty(kPropNoticeNameColour, 0xF67130);
  SetIntProperty(kPropOtherTextColour, 0x404040);
  SetIntProperty(kPropBoardHeight, GetResource("PlayerBoardSmall", 0).height);
  const ImageRef large = GetResource("牌背面71x96", 0);
  SetIntProperty(kPropLargeCardWidth, large.width);
  SetIntProperty(kPropLargeCardHeight, large.height);
  const ImageRef small = GetResource("牌背面50x68", 0);
  SetIntProperty(kPropSmallCardWidth, small.width);
  SetIntProperty(kPropSmallCardHeight, small.height);
}

void CCardGameView::CreatePlayerBoards(int count) {
  // The count is limited to the array size and remembered, because Layout loops over boardCount
  // later.
  boardCount = std::clamp(count, 0, kMaxViewBoards);
  for (int chair = 0; chair < boardCount; ++chair) {
    const int seat = ChairToSeat(chair);
    // A chair without a seat is skipped, and so is a seat that already has its board, so a
    // repeated call does not replace existing boards. With four chairs and own chair 2, chair 2
    // gets seat 0 and chair 0 gets seat 2.
    if (seat < 0 || boards[seat]) continue;
    auto* board = new CCardPlayerBoard;
    boards[seat] = board;
    RegisterObject(board);
    board->Build(seat);
  }
}

void CCardGameView::CreateCardSprites() {
  // Sets the size of a fixed pool of sprites, made once and hidden. spriteCount is also the bound
  // for Layout's loop over the array, so it must match the number created.
  spriteCount = std::clamp(GetMaxCards(), 0, kMaxViewCards);
  for (int i = 0; i < spriteCount; ++i) {
    auto* sprite = new CCardSprite;
    cardSprites[i] = sprite;
    RegisterObject(sprite);
    sprite->Hide();
    sprite->Invalidate();
  }
}

std::uint32_t CCardGameView::CreateEventSink() {
  eventSink = NewObject();
  if (!eventSink) return 0;
  SetHookObject(eventSink->GetId());
  // Every press reaches the view wherever it lands; its handlers act only on presses that hit
  // no object. The input state rides along as param2.
  const int self = static_cast<int>(GetId());
  // A right press is registered for two commands, its own and the general table press; a left
  // press has only the general one.
  eventSink->AddHandler(kInputRightDown, self, kViewTableRightPress, 0, 0);
  eventSink->AddHandler(kInputRightDown, self, kViewTablePress, 0, 0);
  eventSink->AddHandler(kInputLeftDown, self, kViewTablePress, 0, 0);
  return eventSink->GetId();
}

void CCardGameView::CreateButtons() {
  const int self = static_cast<int>(GetId());
  for (const ButtonSpec& entry : kButtons) {
    EngineMessage click;
    // The click message is addressed to the view's own id, so a press comes back to the view as
    // the command of its row.
    MakeEngineMessage(click, self, entry.command, 0, 0);
    CLmButton* button = CreateButton(entry.image, click, entry.tooltip, entry.handCursor, 0, 0);
    this->*entry.member = button;
    // Buttons start hidden and appear only when some later step shows them, as RefreshSeats does
    // with the start button.
    if (button) button->Hide();
  }
}

void CCardGameView::CreateClock() {
  clock = new CLmNumberText;
  RegisterObject(clock);
  clock->Create("digiti_Clock", 0);
  // The clock's depth of 10500 differs from the 10000 that CreateButton gives the buttons, which
  // keeps the two groups apart in drawing order.
  SetDrawDepth(clock, 10500);
  clock->Hide();
}

void CCardGameView::CreateInfoObjects() {
  backgroundPattern = NewPicture(GetResource("bit_BkgPattern", 0));
  if (backgroundPattern) {
    // Far below the depths used for controls, so the pattern stays behind the rest of the table.
    backgroundPattern->SetZ(-999990);
    backgroundPattern->Show();
  }
  struct Pen {
    const char* image;
    const char* name;
    // True when the image also carries a plus and a minus, in frames 10 and 11. These are added as
    // extra glyphs so that the text can show signed numbers.
    bool signs;
    CLmNumberText* CCardGameView::*member;
  };
  for (const Pen& pen : {Pen{"digit_Pen", "DigitPen", true, &CCardGameView::digitPenText},
                         Pen{"digit_Pen2", "DigitPen2", false, &CCardGameView::digitPen2Text}}) {
    auto* text = new CLmNumberText;
    RegisterObject(text);
    text->Create(pen.image, 2);
    if (pen.signs) {
      text->AddGlyph("+", GetResource(pen.image, 10));
      text->AddGlyph("-", GetResource(pen.image, 11));
    }
    SetDrawDepth(text, 10500);
    text->SetName(pen.name);
    text->Hide();
    this->*pen.member = text;
  }
  passTip = NewPicture(GetResource("过牌提示", 0));
  if (passTip) passTip->Hide();
}

// Registers the button before creating it, then gives it the shared sounds and depth. value1 and
// value2 pass straight to Create, and a tip is attached only when there is text for it.
CLmButton* CCardGameView::CreateButton(const char* image, const EngineMessage& click, const char* tooltip,
                                       int useHandCursor, int value1, int value2) {
  auto* button = new CLmButton;
  RegisterObject(button);
  button->Create(GetResource(image, 0), &click, static_cast<std::uint32_t>(value1),
                 static_cast<std::uint32_t>(value2));
  button->SetSound(1, "SndTouchButton");
  button->SetSound(2, "SndHitButton");
  SetDrawDepth(button, 10000);
  button->SetHandCursor(useHandCursor);
  if (tooltip) AttachToolTip(button, tooltip);
  return button;
}

void CCardGameView::AttachToolTip(CLmObject* target, const char* text) {
  // Without a target or a text no tip object is made.
  if (!target || !text) return;
  auto* tip = new CLmToolTip;
  RegisterObject(tip);
  tip->Attach(target, text, 120);
}

// ---- chairs and seats -------------------------------------------------------------------------

int CCardGameView::ChairToSeat(int chair) {
  const int n = ChairCount();
  // The double modulo brings a negative chair number into range: with four chairs, -1 becomes 3.
  const int own = ((OwnChair() % n) + n) % n;
  // Seats count upwards from the own chair, which is seat 0. With four chairs and own chair 2,
  // chair 1 is seat 3, as (2 + 3) % 4 = 1.
  for (int seat = 0; seat < n; ++seat) {
    if ((own + seat) % n == chair) return seat;
  }
  // Reached when the chair lies outside 0 to n - 1; callers that index by seat must check for it.
  return -1;
}

// The inverse of ChairToSeat: with four chairs and own chair 2, seat 3 gives chair 1. A seat
// outside the table gives -1.
int CCardGameView::SeatToChair(int seat) {
  const int n = ChairCount();
  if (seat < 0 || seat >= n) return -1;
  const int own = ((OwnChair() % n) + n) % n;
  return (own + seat) % n;
}

// Turn order runs towards lower chair numbers: with four chairs, 2 is followed by 1 and 0 by 3.
// Adding n before the modulo makes the step from 0 wrap round.
int CCardGameView::GetNextChair(int chair) {
  const int n = ChairCount();
  return (((n + chair - 1) % n) + n) % n;
}

// The reverse step goes up by one, so with four chairs 3 wraps to 0.
int CCardGameView::GetPrevChair(int chair) {
  const int n = ChairCount();
  return (((chair + 1) % n) + n) % n;
}

// Expects a valid seat. It converts to a chair, steps and converts back, so with four chairs seat
// 0 is followed by seat 3.
int CCardGameView::SeatNext(int seat) { return ChairToSeat(GetNextChair(SeatToChair(seat))); }

// The opposite way round: with four chairs seat 0 leads to seat 1.
int CCardGameView::SeatPrev(int seat) { return ChairToSeat(GetPrevChair(SeatToChair(seat))); }

int CCardGameView::IsOppositeChair(int chair) {
  // Two steps from the own chair: with four chairs and own chair 1 the way goes 1, 0, 3, so chair
  // 3 matches. With only two chairs the two steps lead back to the own chair.
  return chair == GetNextChair(GetNextChair(OwnChair())) ? 1 : 0;
}

// ---- start-up and layout ----------------------------------------------------------------------

void CCardGameView::Refresh() {
  // The own board is bound in each mode; the rest of this method concerns a replay with a
  // recorder.
  BindOwnBoard();
  if (!IsReplay() || !GetRecorder()) return;
  if (CCardTableHost* host = Host()) GetRecorder()->OpenFile(host->GetReplayPath());
  const LmRect r = GetRect();
  PlaceRecorder((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void CCardGameView::Layout() {
  const LmRect r = GetRect();
  const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;
  // Sets the size properties back to the image measures before the sprites pick their size. The
  // large card height is overwritten further down, so otherwise a second layout would start from
  // the previous result.
  LoadCardMetrics(W, H);
  MoveAndInvalidate(backgroundPattern, L + W / 2, T + H / 2);
  for (int i = 0; i < spriteCount; ++i) {
    // Sprites pick their size before the hands are arranged and before the card height is read
    // below.
    cardSprites[i]->PickCardSize();
    cardSprites[i]->Draw();
  }
  for (int chair = 0; chair < boardCount; ++chair) {
    if (CCardPlayerBoard* board = BoardOfChair(chair)) board->Layout();
    ArrangeHand(chair);
  }
  MoveAndInvalidate(startButton, L + W / 2, T + 3 * H / 4);
  const int cardHeight = spriteCount > 0 ? cardSprites[0]->GetCardHeight() : 0;
  SetIntProperty(kPropLargeCardHeight, cardHeight);
  const int passHeight = passButton ? static_cast<int>(passButton->GetHeight()) : 0;
  // Stacks upwards from the bottom edge: board, card, a gap of 30, then half the button, because
  // MoveTo takes a centre. With T = 0, H = 700, card 96, board 100 and button 40, playY is 454:
  // the button ends at 474 and the cards begin at 504.
  const int playY = T + H - cardHeight - GetIntProperty(kPropBoardHeight) - 30 - passHeight / 2;
  MoveAndInvalidate(passButton, L + W / 2 - 80, playY);
  MoveAndInvalidate(throwButton, L + W / 2, playY);
  MoveAndInvalidate(hintButton, L + W / 2 + 80, playY);
  if (clock) {
    CGameData* holder = Holder();
    // Without game data the current chair is -1, which has no seat.
    const int current = holder ? holder->GetCurrentChair() : -1;
    if (CCardPlayerBoard* board = BoardOfChair(current)) {
      const LastPlayRecord* last = GetLastPlay();
      CardPoint at;
      // The first argument is 1 while there is no last play, or its chair is still -1, and 0 once
      // someone has played. The board picks the clock's position from it.
      board->GetAnchor((!last || last->chair == -1) ? 1 : 0, &at);
      MoveAndInvalidate(clock, at.x, at.y);
    }
  }
  // The six sort buttons share this line, 30 apart, starting 17 from the right edge. At a width of
  // 1000 and L = 0 their centres run from 983 down to 833.
  const int sortY = T + H - 17;
  MoveAndInvalidate(bombButton, L + W - 17, sortY);
  MoveAndInvalidate(groupButton3, L + W - 47, sortY);
  MoveAndInvalidate(groupButton2, L + W - 77, sortY);
  MoveAndInvalidate(groupButton1, L + W - 107, sortY);
  MoveAndInvalidate(countOrderButton, L + W - 137, sortY);
  MoveAndInvalidate(orderButton, L + W - 167, sortY);
  MoveAndInvalidate(autoPlayButton, L + 37, T + H - 18);
  MoveAndInvalidate(resultButton, L + 107, T + H - 18);
  // Lands almost exactly on autoPlayButton, so this corner has room for only one of the two at a
  // time.
  MoveAndInvalidate(askButton, L + 35, T + H - 20);
  // Must follow the move of throwButton, whose new position it reads.
  if (throwButton) MoveAndInvalidate(passTip, throwButton->GetX(), throwButton->GetY() + 28);
  if (infoBox) {
    // In a match the box sits flush in the corner, otherwise 10 in from both edges. Half its size
    // is added because MoveTo takes the centre: a box 200 wide outside a match is centred at L +
    // 110.
    const int left = IsMatch() ? L : L + 10, top = IsMatch() ? T : T + 10;
    MoveAndInvalidate(infoBox, left + infoBox->GetWidth() / 2, top + infoBox->GetHeight() / 2);
  }
  MoveAndInvalidate(resultBox, L + W / 2, T + H / 2);
  RedrawAll();
}

// ---- the board family ---------------------------------------------------------------------------

void CCardGameView::BindOwnBoard() {
  // Seat 0 is the own chair by the numbering of ChairToSeat, so no lookup is needed.
  if (boards[0]) boards[0]->BindSeat(OwnChair());
}

void CCardGameView::RefreshSeats() {
  CGameApp* app = GetApp();
  if (!app) return;
  CGameData* holder = Holder();
  for (int chair = 0; chair < ChairCount(); ++chair) {
    // Boards of empty chairs are left as they are; this method does not unbind them.
    if (!app->IsSeatTaken(chair)) continue;
    CCardPlayerBoard* board = BoardOfChair(chair);
    if (!board) continue;
    // The board is bound to its chair before the ready mark goes on, so the mark belongs to the
    // player now shown.
    board->BindSeat(chair);
    if (holder && holder->IsChairReady(chair)) board->ShowReady();
  }
  // Chooses between the start button and the waiting animation. The animation needs the room-kind
  // bit set, command field 9 at zero and no play under way; a watcher gets neither.
  if (!app->TestRoomKindBit1() || app->GetCmdField9() != 0) {
    if (!IsWatching()) ShowStartButton();
  } else if (!IsWatching() && !(holder && holder->IsPlaying())) {
    ShowWaitSolo();
  }
}

// Unlike RefreshSeats, this shows no ready marks, start button or waiting animation: it binds the
// taken chairs and then restores the table.
void CCardGameView::RefreshBoards() {
  CGameApp* app = GetApp();
  if (!app) return;
  for (int chair = 0; chair < ChairCount(); ++chair) {
    if (!app->IsSeatTaken(chair)) continue;
    if (CCardPlayerBoard* board = BoardOfChair(chair)) board->BindSeat(chair);
  }
  // Runs after the loop, so the table state is restored onto boards that already know their
  // chairs.
  RestoreTableState();
}

void CCardGameView::RefreshBoards2() { RefreshBoards(); }

// The chair of a user record from the server is checked before it picks a board.
void CCardGameView::OnSeatTaken(const UserRecord* user) {
  if (!user) return;
  const int chair = user->Int(user_field::kChair);
  if (chair < 0 || chair >= ChairCount()) return;
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->BindSeat(chair);
}

// Applies the same range check as OnSeatTaken before the chair picks a board to unbind.
void CCardGameView::OnSeatLeft(const UserRecord* user) {
  if (!user) return;
  const int chair = user->Int(user_field::kChair);
  if (chair < 0 || chair >= ChairCount()) return;
  if (CCardPlayerBoard* board = BoardOfChair(chair)) board->UnbindSeat();
}

// Watchers have no board of their own here, so their coming and going changes nothing in this
// view.
void CCardGameView::OnLookerEnter(const UserRecord*) {}

void CCardGameView::OnLookerLeave(const UserRecord*) {}

void CCardGameView::OnTableArranged() {
  // The game data is cleared before the view and the boards, so nothing of the former table is
  // left to be drawn from it.
  if (CGameData* holder = Holder()) holder->ClearTableState();
  ClearTable();
  for (int chair = 0; chair < ChairCount(); ++chair) {
    if (CCardPlayerBoard* board = BoardOfChair(chair)) {
      // Each board lets go of its former chair before binding again, since a new own chair changes
      // which board a chair maps to. Chairs are bound here whether or not they are taken.
      board->UnbindSeat();
      board->BindSeat(chair);
    }
  }
  PlaySound("snd_ArrageTable", 1, nullptr);
}

// Does the same rebinding as OnTableArranged but leaves the game data and the cards on the table
// alone.
void CCardGameView::RebindBoards() {
  for (int chair = 0; chair < ChairCount(); ++chair) {
    if (CCardPlayerBoard* board = BoardOfChair(chair)) {
      board->UnbindSeat();
      board->BindSeat(chair);
    }
  }
  PlaySound("snd_ArrageTable", 1, nullptr);
}

void CCardGameView::RebindTakenBoards() {
  CGameApp* app = GetApp();
  for (int chair = 0; chair < ChairCount(); ++chair) {
    CCardPlayerBoard* board = BoardOfChair(chair);
    if (!board) continue;
    board->UnbindSeat();
    // Unlike RebindBoards, an empty chair stays unbound. Without an application no chair counts as
    // taken, so the boards all end up unbound.
    if (app && app->IsSeatTaken(chair)) board->BindSeat(chair);
  }
  PlaySound("snd_ArrageTable", 1, nullptr);
}

void CCardGameView::RefreshAllBoards() {
  // Goes through the array by seat and skips the slots that have no board.
  for (CCardPlayerBoard* board : boards) {
    if (board) board->HideReady();
  }
  ShowWaitSolo();
}

void CCardGameView::ShowMatchScore() {
  if (boards[0]) boards[0]->DrawPlate();
}

void CCardGameView::UpdateBoardsFromApp() {
  CGameApp* app = GetApp();
  CCardTableHost* host = Host();
  if (!app || !host) return;
  if (host->GetMatchScoreFlag() == 0) {
    // Without a usable ranking only the own score is known, from the own player record, so just
    // seat 0 is updated.
    if (boards[0]) boards[0]->SetMatchScore(host->GetOwnMatchScore(), host->GetOwnMatchSecond());
    return;
  }
  // The ranking lists the whole match, sorted with the own user first: the players at this table
  // need not follow one another in it, so every entry is looked at.
  const int unit = host->GetMatchUnit();
  for (const RankEntry& entry : app->GetRankEntries()) {
    const int user = entry.Int(rank_field::kUserId);
    const int chair = app->GetChairByUserID(user);
    // A watcher's record names the chair he watches: only the seated player's score goes there.
    if (chair < 0 || chair >= ChairCount() || app->GetSeatUserID(chair) != user) continue;
    if (CCardPlayerBoard* board = BoardOfChair(chair)) board->SetMatchScore(entry.Int(rank_field::kScore), unit);
  }
}

void CCardGameView::ShowWaitSolo() {
  CGameData* holder = Holder();
  if (holder && holder->IsPlaying()) return;
  // The picture is made on first use and kept afterwards. It sits three quarters of the way down,
  // at the point where Layout puts the start button.
  if (!waitPicture) {
    waitPicture = NewPicture(GetResource("waitsolo", 0));
    if (!waitPicture) return;
    waitPicture->SetZ(52000);
    const LmRect r = GetRect();
    waitPicture->MoveTo(r.left + (r.right - r.left) / 2, r.top + 3 * (r.bottom - r.top) / 4);
  }
  // Hiding cancels the animation, so every showing starts it again.
  CancelObjectEvents(waitPicture->GetId());
  ActPlayFrames(waitPicture, 0, -1, 0, 100, nullptr);
  waitPicture->Show();
  waitPicture->Invalidate();
}

void CCardGameView::HideWaitSolo() {
  if (!waitPicture) return;
  // Cancels the running animation before hiding; the picture itself stays for the next
  // ShowWaitSolo.
  CancelObjectEvents(waitPicture->GetId());
  waitPicture->Hide();
  waitPicture->Invalidate();
}
