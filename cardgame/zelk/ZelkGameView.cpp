#include "cardgame/zelk/ZelkGameView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cardgame/template/CardPlayerBoard.h"
#include "cardgame/zelk/ZelkCardMaster.h"
#include "cardgame/zelk/ZelkCardSprite.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkPlayerBoard.h"
#include "cardgame/zelk/ZelkSetBoard.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "frame/app/GameApp.h"
#include "frame/app/ReplayFile.h"
#include "frame/app/ReplayPlayer.h"
#include "platform/core/Log.h"
#include "rules/ZelkGame.h"

CZelkTableHost* GetZelkTableHost() { return dynamic_cast<CZelkTableHost*>(GetCardTableHost()); }

namespace {

// Depths of the view's own objects.
constexpr double kBubbleZ = 52000.0;
constexpr double kQrZ = 52001.0;
constexpr double kQrButtonZ = 52002.0;
constexpr double kTablePointsZ = 1000.0;
constexpr double kPassTipZ = 10001.0;
constexpr std::uint32_t kKey = 0xFF00FF;

void Place(CLmObject* object, double x, double y) {
  if (object == nullptr) return;
  object->MoveTo(x, y);
  object->Invalidate();
}

}  // namespace

CZelkGameView::CZelkGameView() {
  playerCount = kZelkChairs;
  for (auto& row : lastTrickIds) std::fill(std::begin(row), std::end(row), -1);
}

CZelkGameView::~CZelkGameView() {
  if (CZelkTableHost* host = ZelkHost()) host->SetSortTypeSetting(sortType);
}

// ---- accessors ----

CZelkTableHost* CZelkGameView::ZelkHost() const { return GetZelkTableHost(); }

CZelkGameData* CZelkGameView::Data() { return dynamic_cast<CZelkGameData*>(Holder()); }

TableState* CZelkGameView::State() {
  CZelkGameData* data = Data();
  return data != nullptr ? data->GetTableState() : nullptr;
}

CZelkGameData* CZelkGameView::GetGameData() { return Data(); }

LastPlayRecord* CZelkGameView::GetLastPlay() {
  TableState* state = State();
  return state != nullptr ? reinterpret_cast<LastPlayRecord*>(&state->lastPlayChair) : nullptr;
}

SeatState* CZelkGameView::GetSeatState(int chair) {
  TableState* state = State();
  if (state == nullptr || chair < 0 || chair >= kZelkChairs) return nullptr;
  return &state->seats[chair];
}

SeatState* CZelkGameView::GetSeatState2(int chair) { return GetSeatState(chair); }

CZelkCardSprite* CZelkGameView::ZelkSprite(int index) const { return dynamic_cast<CZelkCardSprite*>(Sprite(index)); }

bool CZelkGameView::HasCardsOut() const {
  for (int i = 0; i < spriteCount; ++i) {
    const CCardSprite* s = Sprite(i);
    if (s != nullptr && (s->state == kCardInHand || s->state == kCardOnTable)) return true;
  }
  return false;
}

void CZelkGameView::HidePortraits() {
  for (int c = 0; c < kZelkChairs; ++c)
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->HidePortrait();
}

CZelkPlayerBoard* CZelkGameView::ZelkBoard(int index) const { return dynamic_cast<CZelkPlayerBoard*>(Board(index)); }

CZelkPlayerBoard* CZelkGameView::ZelkBoardOfChair(int chair) { return ZelkBoard(GetSeatIndex(chair, 0)); }

// ---- seats ----

int CZelkGameView::GetNextChair(int chair) {
  TableState* state = State();
  const int partner = state != nullptr ? state->head.leaderPartner : -1;
  const int holder = state != nullptr ? state->head.banker : -1;
  return ZelkGame::NextPlayingSeat(chair, partner, holder, kZelkChairs);
}

int CZelkGameView::GetPrevChair(int chair) { return GetNextChair(GetNextChair(GetNextChair(chair))); }

int CZelkGameView::GetSeatIndex(int chair, int order) {
  const int own = OwnChair();
  int n = ChairCount();
  if (n <= 0 || n > kMaxViewBoards) n = kZelkChairs;
  // Without an own chair at the table (a replay not yet loaded) no chair has a place.
  if (own < 0 || own >= kZelkChairs) return -1;
  int at = own;
  for (int step = 0; step < n; ++step) {
    if (at == chair) return step;
    at = order == 0 ? (at + 1) % kZelkChairs : GetPrevChair(at);
  }
  char line[80];
  std::snprintf(line, sizeof line, "GetSeatIndex: chair %d not at the table (line %d)", chair, __LINE__);
  plat::Trace(line);
  return -1;
}

int CZelkGameView::SeatToChair(int seat) {
  if (seat < 0 || seat >= kZelkChairs) return -1;
  int chair = OwnChair();
  for (int i = 0; i < seat; ++i) chair = GetPrevChair(chair);
  return chair;
}

int CZelkGameView::SeatNext(int seat) {
  const int chair = SeatToChair(seat);
  return chair < 0 ? -1 : GetSeatIndex(GetNextChair(chair), 1);
}

int CZelkGameView::SeatPrev(int seat) {
  const int chair = SeatToChair(seat);
  return chair < 0 ? -1 : GetSeatIndex(GetPrevChair(chair), 1);
}

int CZelkGameView::IsOppositeChair(int chair) { return chair == GetNextChair(GetNextChair(OwnChair())) ? 1 : 0; }

void CZelkGameView::PlaceBoards(int order) {
  for (int chair = 0; chair < kZelkChairs; ++chair) {
    CZelkPlayerBoard* board = ZelkBoardOfChair(chair);
    if (board == nullptr) continue;
    const int place = GetSeatIndex(chair, order);
    if (place >= 0) board->SetSeat(place);
    board->Layout();
  }
}

// ---- creation ----

int CZelkGameView::OnCreate() {
  if (GetName() == nullptr || GetName()[0] == '\0') SetName("MainGame");
  // The boards and cards are built against the metrics, so they are set before anything else.
  LoadCardMetrics(GetScreenWidth(), GetScreenHeight());
  CreateClock();
  CreateInfoObjects();
  CreateEventSink();
  CreatePlayerBoards(kZelkChairs);
  CreateCardSprites();
  CreateButtons();
  CGameApp* app = App();
  if (app != nullptr && app->IsCardMasterEnabled()) CreateCardMaster();
  CreateRecorder();
  CZelkGameData* data = Data();
  if (data == nullptr || data->IsPlaying() == 0) ResetTable();
  FinishCreate();
  return 1;
}

void CZelkGameView::CreatePlayerBoards(int count) {
  playerCount = std::clamp(count, 0, kZelkChairs);
  boardCount = playerCount;
  for (int chair = 0; chair < playerCount; ++chair) {
    int index = GetSeatIndex(chair, 0);
    if (index < 0) index = chair;
    auto* board = new CZelkPlayerBoard;
    boards[index] = board;
    RegisterObject(board);
    board->Build(index);
  }
}

void CZelkGameView::CreateCardSprites() {
  for (int i = 0; i < kZelkCards; ++i) {
    auto* sprite = new CZelkCardSprite;
    RegisterObject(sprite);
    sprite->Hide();
    sprite->Invalidate();
    cardSprites[i] = sprite;
  }
  spriteCount = kZelkCards;
  flipSprite = new CZelkCardSprite;
  RegisterObject(flipSprite);
  flipSprite->Hide();
  for (auto& small : smallSprites) {
    small = new CZelkSmallCardSprite;
    RegisterObject(small);
    small->Draw();
  }
  smallSpriteCount = 0;
}

void CZelkGameView::CreateButtons() {
  const int self = static_cast<int>(GetId());
  auto make = [this, self](const char* image, int command, const char* tip, int hand) {
    EngineMessage click;
    MakeEngineMessage(click, self, command, 0, 0);
    CLmButton* button = CreateButton(image, click, tip, hand, 0, 0);
    if (button != nullptr) button->SetName(image);
    return button;
  };
  startButton = make("btn_StartGame", kViewStart, nullptr, 1);
  changeButton = make("btn_change", kViewChangeTable, nullptr, 1);
  throwButton = make("btnThrow", kViewThrow, nullptr, 1);
  passButton = make("btnPass", kViewPass, nullptr, 1);
  hintButton = make("btnRemaind", kViewHint, nullptr, 1);
  groupButton1 = make("btn_Sort1", kViewSortSingles, "单张", 1);
  groupButton2 = make("btn_Sort2", kViewSortPairs, "对子", 1);
  groupButton3 = make("btn_Sort3", kViewSortTriples, "三张", 1);
  button510K = make("btn_5TK", kZelk510K, "510K", 1);
  bombButton = make("btn_SortBomb", kViewSortBombs, "炸弹", 1);
  orderButton = make("btn_SortBig", kViewSortOrder, "大小排序", 1);
  countOrderButton = make("btn_SortType", kViewSortByCount, "张数排序", 1);
  autoPlayButton = make("btn_AutoPlay", kViewAutoPlay, nullptr, 1);
  resultButton = make("btn_CheckResult", kViewCheckResult, nullptr, 1);
  askButton = make("btn_AskCardView", kViewAskCardView, nullptr, 0);
  lastThrowButton = make("btn_LastThrow", kZelkLastThrow, nullptr, 0);
  arrangeButton = make("理牌", kZelkArrange, "将选中的牌放到最左边", 1);
  restoreButton = make("恢复", kZelkRestore, nullptr, 0);
  noShowButton = make("btnbuliang", kZelkNoShow, "不亮,继续游戏", 1);
  showButton = make("btnliang", kZelkShow, "亮牌,直接结算", 1);
  surrenderButton = make("投降", kZelkSurrender, "投降", 1);
  qrButton = make("手机二维码_按钮", kZelkQrButton, nullptr, 1);
  qrCloseButton = make("手机二维码_关闭", kZelkQrClose, nullptr, 1);
  qrGoButton = make("手机二维码_前去官网", kZelkQrGo, nullptr, 1);
  // Everything but the QR button waits for the table state that shows it.
  for (CLmButton* b : {startButton, changeButton, throwButton, passButton, hintButton, groupButton1, groupButton2,
                       groupButton3, button510K, bombButton, orderButton, countOrderButton, autoPlayButton,
                       resultButton, askButton, lastThrowButton, arrangeButton, restoreButton, noShowButton,
                       showButton, surrenderButton}) {
    if (b == nullptr) continue;
    b->Hide();
  }
  if (qrPanel != nullptr) {
    const double px = qrPanel->GetX(), py = qrPanel->GetY();
    if (qrCloseButton != nullptr) {
      qrCloseButton->MoveTo(px + 74, py - 118);
      qrCloseButton->MakeSystemLayer();
      qrCloseButton->SetZ(kQrButtonZ);
      qrPanel->AddChild(qrCloseButton, kLinkPart);
    }
    if (qrGoButton != nullptr) {
      qrGoButton->MoveTo(px + 44, py + 98);
      qrGoButton->MakeSystemLayer();
      qrGoButton->SetZ(kQrButtonZ);
      qrPanel->AddChild(qrGoButton, kLinkPart);
    }
    qrPanel->Hide();
    qrPanel->Invalidate();
  }
}

void CZelkGameView::CreateInfoObjects() {
  CCardGameView::CreateInfoObjects();
  // The tip flashes over the own pass mark of the round before (system layer, 10000), which
  // stands where it comes up.
  if (passTip != nullptr) {
    passTip->MakeSystemLayer();
    passTip->SetZ(kPassTipZ);
  }

  tablePoints = new CLmNumberText;
  RegisterObject(tablePoints);
  tablePoints->Create("分数", 0);
  tablePoints->MakeSystemLayer();
  tablePoints->SetZ(kTablePointsZ);
  tablePoints->Hide();

  setBoard = new CZelkSetBoard(ZelkHost() != nullptr && ZelkHost()->GetZelkSettings() != nullptr
                                   ? ZelkHost()->GetZelkSettings()
                                   : &fallbackSettings);
  RegisterObject(setBoard);
  setBoard->Hide();

  static constexpr int kBubbleFrame[kZelkChairs] = {2, 1, 4, 0};
  for (int place = 0; place < kZelkChairs; ++place) {
    ImageRef frame = GetResource("chat", kBubbleFrame[place]);
    CLmCanvas* bubble = NewCanvas(frame.width > 0 ? frame.width : 1, frame.height > 0 ? frame.height : 1, kKey);
    if (bubble == nullptr) continue;
    bubble->DrawImage(&frame, 0, 0, frame.width, frame.height, 0, 1.0);
    bubble->MarkChanged();
    bubble->MakeSystemLayer();
    bubble->SetZ(kBubbleZ);
    bubble->Hide();
    CLmCanvas* text = NewCanvas(100, 60, kKey);
    text->MakeSystemLayer();
    text->SetZ(kBubbleZ + 1);
    text->SetPen(0x00DEDE, 1.0);
    text->SetFont(14, 400, "宋体");
    const double dy = place == 0 || place == 3 ? -14 : 14;
    text->MoveTo(bubble->GetX(), bubble->GetY() + dy);
    text->Hide();
    bubble->AddChild(text, kLinkPart);
    bubbles[place] = bubble;
    bubbleTexts[place] = text;
  }

  slogan = NewPicture(GetResource("slogan", 0));
  if (slogan != nullptr) slogan->Hide();

  qrPanel = NewPicture(GetResource("手机二维码_背景", 0));
  if (qrPanel != nullptr) {
    qrPanel->MakeSystemLayer();
    qrPanel->SetZ(kQrZ);
  }
}

void CZelkGameView::LoadCardMetrics(int width, int height) {
  (void)height;
  SetIntProperty(kPropOwnChatColour, 0x408000);
  SetIntProperty(kPropNoticeNameColour, 0xF67130);
  SetIntProperty(kPropOtherTextColour, 0x404040);
  SetIntProperty(kPropBoardHeight, GetResource("PlayerBoardSmall", 0).height);
  // The card backs follow the width of the GameFrame's "MainGame" rectangle.
  const LmRect area = GetMainGameRect(this);
  const int w = area.right - area.left > 0 ? area.right - area.left : width;
  const char* large = w > 1400 ? kBack98 : w > 1000 ? kBack82 : kBack71;
  const char* small = w > 1400 ? kBack71 : kBack50;
  const ImageRef l = GetResource(large, 0), s = GetResource(small, 0);
  SetIntProperty(kPropLargeCardWidth, l.width);
  SetIntProperty(kPropLargeCardHeight, l.height);
  SetIntProperty(kPropSmallCardWidth, s.width);
  SetIntProperty(kPropSmallCardHeight, s.height);
}

// ---- layout ----

void CZelkGameView::Layout() {
  const LmRect r = GetRect();
  const int left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  const int w = right - left, h = bottom - top;

  LoadCardMetrics(w, h);
  const double bubbleAt[kZelkChairs][2] = {{left + w / 2 + 200.0, bottom - 200.0},
                                           {left + 150.0, top + h / 2 + 150.0},
                                           {left + w / 2 - 200.0, top + 135.0},
                                           {right - 147.0, top + h / 2 - 150.0}};
  for (int place = 0; place < kZelkChairs; ++place) Place(bubbles[place], bubbleAt[place][0], bubbleAt[place][1]);

  Place(backgroundPattern, left + w / 2, top + h / 2);
  Place(setBoard, left + w / 2, top + h / 2);
  Place(qrButton, left + 55, h - 40);

  for (int i = 0; i < spriteCount; ++i) {
    if (CCardSprite* s = Sprite(i)) {
      s->PickCardSize();
      s->Draw();
    }
  }
  for (CZelkSmallCardSprite* s : smallSprites) {
    if (s == nullptr) continue;
    if (s->ownerChair >= 0) AnchorSmallSprite(s, s->ownerChair);
    s->Draw();
  }
  PlaceBoards(1);
  for (int chair = 0; chair < kZelkChairs; ++chair) ArrangeHand(chair);

  PlaceStartButton();
  PlaceReplayBoard();

  // The clock stands at the board of the player to move while play runs.
  CZelkGameData* data = Data();
  TableState* state = State();
  if (clock != nullptr) {
    double cx = -10000, cy = -10000;
    if (data != nullptr && state != nullptr && (data->GetStatus() & 0x100) != 0) {
      const int current = data->GetCurrentChair();
      if (CZelkPlayerBoard* board = ZelkBoardOfChair(current)) {
        CardPoint at;
        board->GetAnchor(state->lastPlayChair == -1 ? 1 : 0, &at);
        cx = at.x;
        cy = at.y;
        if (current == OwnChair() && state->showHandAllowed != 0) cx -= 50;
      }
    }
    Place(clock, cx, cy);
  }

  const double sortY = bottom - 17;
  const std::pair<CLmButton*, int> sortRow[] = {{bombButton, 17},  {button510K, 45},      {groupButton3, 73},
                                                {groupButton2, 101}, {groupButton1, 129}, {countOrderButton, 157},
                                                {orderButton, 185}};
  for (const auto& [button, dx] : sortRow) Place(button, right - dx, sortY);
  if (cardMasterButton != nullptr) Place(cardMasterButton, right - 185, sortY);
  Place(resultButton, left + 107, bottom - 18);
  Place(askButton, left + 43, bottom - 20);


  if (infoBox != nullptr) {
    const double pad = IsMatch() ? 0 : 10;
    Place(infoBox, left + infoBox->GetWidth() / 2 + pad, top + infoBox->GetHeight() / 2 + pad);
  }
  Place(tablePoints, left + w / 2 - 5, top + h / 2);
  Place(resultBox, left + w / 2, top + h / 2);
  const double column = w - left - 40;
  Place(autoPlayButton, column, top + h - 60);
  Place(arrangeButton, column, top + h - 90);
  Place(restoreButton, column, top + h - 90);
  Place(lastThrowButton, column, top + h - 120);
  // A new size during the own turn moves the play buttons with the hand at once.
  LayoutPlayButtons();
  if (showButton != nullptr || noShowButton != nullptr) LayoutChoiceButtons();
  if (qrPanel != nullptr) {
    CZelkTableHost* host = ZelkHost();
    const bool maximised = host == nullptr || host->IsMainWindowMaximized();
    if (maximised) {
      Place(qrPanel, 195, h - 140);
    } else {
      Place(qrPanel, 100, h - 110);
      if (qrPanel->IsShown() != 0 && qrButton != nullptr) {
        qrButton->Hide();
        qrButton->Invalidate();
      }
    }
  }
  // Last: on a folded side panel it looks for a place clear of all that was laid out above.
  if (cardMaster != nullptr) {
    GiveCardMasterTheTable();
    cardMaster->LayoutPanels();
  }
  RedrawAll();
}

// The card counter looks for its place on the table, leaving the base score in sight.
void CZelkGameView::GiveCardMasterTheTable() {
  if (cardMaster == nullptr) return;
  cardMaster->SetTableRect(GetRect());
  std::vector<LmRect> keep;
  if (infoBox != nullptr && infoBox->IsShown())
    keep.push_back(LmRect{static_cast<int>(infoBox->GetLeft()), static_cast<int>(infoBox->GetTop()),
                          static_cast<int>(infoBox->GetRight()), static_cast<int>(infoBox->GetBottom())});
  cardMaster->SetKeepClear(std::move(keep));
}

void CZelkGameView::PlaceStartButton() {
  if (startButton == nullptr) return;
  const LmRect r = GetRect();
  const int left = r.left, top = r.top, bottom = r.bottom;
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int hb = GetResource("PlayerBoardSmall", 0).height;
  const int y0 = bottom - hb - 135;
  CZelkPlayerBoard* own = ZelkBoard(0);
  const double sloganHalf = slogan != nullptr ? slogan->GetHeight() / 2 : 0;
  // Both stand in the view's own coordinates: the left and top edges are added to each.
  if (own != nullptr && own->IsPortraitShown()) {
    Place(startButton, left + W / 2 + 127, y0);
    Place(slogan, left + W / 2 + 135, y0 + sloganHalf);
  } else {
    Place(startButton, left + W / 2, top + (3 * H) / 4);
    Place(slogan, left + W / 2, top + (3 * H) / 4 + sloganHalf);
  }
  CGameApp* app = App();
  if (app != nullptr && app->TestRoomKindBit6() && changeButton != nullptr)
    Place(changeButton, startButton->GetX() + changeButton->GetWidth() + 20, startButton->GetY());
}

// The replay board stands in the strip between the own played cards (their bottom edge at
// bottom - card height - 70) and the own hand (its top at bottom - card height - 35): at the
// bottom of the table, where neither the own cards nor the clock above them are covered. The
// strip is as high at every table size; the board's picture is made to fit it.
void CZelkGameView::PlaceReplayBoard() {
  if (!IsReplay() || GetRecorder() == nullptr) return;
  const LmRect r = GetRect();
  const int cardHeight = GetIntProperty(kPropLargeCardHeight);
  PlaceRecorder(r.left + (r.right - r.left) / 2, r.bottom - cardHeight - (70 + 35) / 2.0);
}

// A chair's small cards stand in rows of eight (a row is drawn from its anchor), each row 36
// pixels from the one before. Beside a side player's board they stand on the table's side of his
// hand, above his played cards and his clock in the middle, rows going up; at the upper board
// they run on right of it, rows going down (below the auto-play banner where it would cover
// them); at the own board left of it (the sort row is on the
// right), rows going up.
void CZelkGameView::AnchorSmallSprite(CZelkSmallCardSprite* sprite, int chair) {
  constexpr int kGap = 8, kCard = 16, kRow = 8, kRowStep = 36;
  if (sprite == nullptr || chair < 0 || chair >= kZelkChairs) return;
  const LmRect r = GetRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int row = std::max(sprite->positionIndex, 0) / kRow;
  const int rowWidth = (kRow - 1) * kCard;
  const int handDepth = 40 + std::max(GetIntProperty(kPropSmallCardHeight), 0);
  const int plateHalf = GetResource("PlayerBoardSmall", 0).width / 2;
  const int boardHeight = std::max(GetIntProperty(kPropBoardHeight), 0);
  const int aboveMiddle = r.top + h / 2 - std::max(GetIntProperty(kPropLargeCardHeight), 0) / 2 - kGap - kCard;
  // On a narrow table a side row of eight would reach the middle column, where the upper
  // player's plays and his "不出" sign stand: there its cards stand closer (the index of each
  // still shows).
  const int passHalf = std::max(GetResource("pass", 0).width, std::max(GetIntProperty(kPropLargeCardWidth), 0)) / 2;
  const int sideRoom = w / 2 - passHalf - kGap - (handDepth + kGap);
  sprite->rowStep = sprite->seat == 1 || sprite->seat == 3 ? std::clamp((sideRoom - kCard) / (kRow - 1), 12, kCard) : kCard;
  switch (sprite->seat) {
    case 1:
      sprite->anchorX = r.left + handDepth + kGap + kCard / 2;
      sprite->anchorY = aboveMiddle - row * kRowStep;
      break;
    case 3:
      sprite->anchorX = r.right - handDepth - kGap - kCard / 2;
      sprite->anchorY = aboveMiddle - row * kRowStep;
      break;
    case 2: {
      // The auto-play banner stands in the table's top right corner (8 pixels in). Where the
      // first row beside the board would reach under it, the rows start below it instead, at its
      // left edge: clear of the upper hand and its count, and of the right board further down.
      const ImageRef banner = GetResource("animation_autoplaying", 0);
      const int smallHalf = std::max(GetIntProperty(kPropSmallCardHeight), 0) / 2;
      const int bannerLeft = r.right - 8 - banner.width, bannerBottom = r.top + 8 + banner.height;
      // On the narrowest table the row beside the board would run off the table's right edge:
      // there too the rows stand below the banner, flush with the edge.
      int left = r.left + w / 2 + plateHalf + kGap;
      int firstY = r.top + boardHeight / 2;
      const int rightEdge = r.right - 8;
      const bool pastEdge = left + rowWidth + kCard > rightEdge;
      if (pastEdge || (banner.width > 0 && left + rowWidth + kCard > bannerLeft && firstY - smallHalf < bannerBottom)) {
        left = std::min(std::max(left, bannerLeft), rightEdge - rowWidth - kCard);
        firstY = std::max(firstY, bannerBottom) + kGap + smallHalf;
      }
      sprite->anchorX = left + rowWidth + kCard / 2;
      sprite->anchorY = firstY + row * kRowStep;
      break;
    }
    default:
      // On the narrowest table the row would start off the table's left edge: it stays on it,
      // its last card on the plate's empty end.
      sprite->anchorX = std::max(r.left + w / 2 - plateHalf - kGap - kCard / 2, r.left + kGap + rowWidth + kCard / 2);
      sprite->anchorY = r.bottom - boardHeight / 2 - row * kRowStep;
      break;
  }
}

void CZelkGameView::LayoutPlayButtons() {
  const LmRect r = GetRect();
  const double cx = r.left + (r.right - r.left) / 2;
  const double half = throwButton != nullptr ? static_cast<int>(throwButton->GetHeight() / 2) : 0;
  const double y = r.bottom - GetIntProperty(kPropLargeCardHeight) - GetIntProperty(kPropBoardHeight) - 30 - half;
  if (passButton == nullptr || passButton->IsShown() == 0) {
    Place(throwButton, cx, y);
  } else {
    Place(passButton, cx - 80, y);
    Place(hintButton, cx, y);
    Place(throwButton, cx + 80, y);
  }
  Place(surrenderButton, cx, y - 55);
  // The pass tip stands over the row (and over the surrender button when that is up): under the
  // throw button's centre it would lie half under the buttons.
  if (passTip != nullptr) {
    double top = y - half;
    if (surrenderButton != nullptr && surrenderButton->IsShown() != 0) top = std::min(top, surrenderButton->GetTop());
    Place(passTip, cx, top - 4 - passTip->GetHeight() / 2);
  }
}

void CZelkGameView::LayoutChoiceButtons() {
  const LmRect r = GetRect();
  const double cx = r.left + (r.right - r.left) / 2;
  const double half = showButton != nullptr ? static_cast<int>(showButton->GetHeight() / 2) : 0;
  const double y = r.bottom - GetIntProperty(kPropLargeCardHeight) - GetIntProperty(kPropBoardHeight) - 30 - half;
  Place(showButton, cx, y);
  Place(noShowButton, cx + 80, y);
  Place(surrenderButton, cx, y - 55);
}

// ---- refresh, reset ----

void CZelkGameView::Refresh() {
  CGameApp* app = App();
  if (app == nullptr) return;
  CReplayPlayer* player = GetRecorder();
  if (app->IsReplayMode() && player != nullptr) {
    // The replay is loaded once.
    if (player->GetTableRecord() == nullptr)
      if (CCardTableHost* host = Host()) player->OpenFile(host->GetReplayPath());
    PlaceReplayBoard();
    player->UpdateButtons();
    const std::uint8_t* table = player->GetTableRecord();
    TableState* state = State();
    // The table record of a replay: game number at 28, turned-up card's holder at 32, the two
    // stake units at 56 and 60.
    if (table != nullptr && state != nullptr) {
      auto word = [table](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, table + at, 4);
        return v;
      };
      state->head.gameNumber = word(28);
      const int holder = word(32);
      state->head.banker = holder >= -1 && holder < kZelkChairs ? holder : -1;
      // A replay file is outside input: stakes below zero are taken as none.
      state->head.scoreUnit = std::max(word(56), 0);
      state->head.depositUnit = std::max(word(60), 0);
    }
    const CReplayImage& header = player->GetHeader();
    const int chair = header.Chair();
    if (chair >= 0 && chair < kZelkChairs) {
      app->SetOwnUser(header.UserId());
      app->SetOwnChair(chair);
    }
    for (int c = 0; c < kZelkChairs; ++c)
      if (CZelkPlayerBoard* board = ZelkBoardOfChair(c)) board->BindSeat(c);
    // The first event was played as the file opened, before the stakes above were known.
    if (infoBox != nullptr && infoBox->IsShown()) IsMatch() ? ShowMatchInfoBox() : ShowGameInfoBox();
  }
  const int own = OwnChair();
  if (own < 0 || own >= kZelkChairs) return;  // a replay header's chair not at the table
  if (CCardPlayerBoard* board = Board(0)) board->BindSeat(own);
}

void CZelkGameView::ResetTable() {
  newTrickFlag = 1;
  placesShown = 0;
  specialsOnly = 0;
  dealIndex = 0;
  surrenderGameNo = 0;
  bombRewardScore = 0;
  selectedCount = 0;
  groupSelectCommand = 0;
  autoPlayStoppedAt = 0;
  dragAnchor = -1;
  playerCount = kZelkChairs;
  hintPlay = PlayRecord{};
  groupHintPlay = PlayRecord{};
  std::fill(std::begin(handPoints), std::end(handPoints), 0);
  for (auto& row : lastTrickIds) std::fill(std::begin(row), std::end(row), -1);
  std::fill(std::begin(passCounts), std::end(passCounts), 0);
  for (int i = 0; i < spriteCount; ++i) {
    if (CCardSprite* s = Sprite(i)) {
      s->Reset();
      s->positionIndex = i;
      s->Draw();
    }
  }
  for (int i = 0; i < kZelkSmallSprites; ++i) {
    if (CZelkSmallCardSprite* s = smallSprites[i]) {
      s->Reset();
      s->positionIndex = i;
      s->Draw();
    }
  }
  smallSpriteCount = 0;
  TableState* state = State();
  PlaceBoards(state == nullptr || state->head.gameNumber == 1 ? 0 : 1);
  for (int chair = 0; chair < kZelkChairs; ++chair)
    if (CZelkPlayerBoard* board = ZelkBoardOfChair(chair)) board->ResetForGame();
  if (state != nullptr) {
    for (SeatState& seat : state->seats) {
      seat.handCount = 0;
      seat.bombReward = 0;
      seat.pointsWon = 0;
    }
    state->lastPlayChair = -1;
    state->showHandAllowed = 0;
    state->levelValue = 1;
  }
  if (clockTimer != 0) {
    CancelEvent(clockTimer);
    clockTimer = 0;
  }
}

// Recording is never on in this game; the hooks keep the template's only where a recorder runs.
void CZelkGameView::OnRecorderNotify(int code, const std::uint8_t* payload, std::uint32_t length) {
  CGameApp* app = App();
  if (app == nullptr || !app->IsRecordingEnabled() || app->IsReplayMode()) return;
  CCardGameView::OnRecorderNotify(code, payload, length);
}

// The special record: every chair's dealt hand from the game-end record, which replay mode
// shows on the sprites when the card phase begins.
void CZelkGameView::RecordExtraState() {
  CGameApp* app = App();
  if (app == nullptr || !app->IsRecordingEnabled() || app->IsReplayMode()) return;
  CReplayPlayer* recorder = GetRecorder();
  CZelkGameData* data = GetGameData();
  const ResultRecord* result = data != nullptr ? data->GetResultRecord() : nullptr;
  if (recorder == nullptr || result == nullptr) return;
  // In the form of an event (time, code, length, data): playback hands it on after the game
  // start under its code, which is none, so only the view's own reading uses it.
  constexpr std::uint32_t kHands = sizeof result->dealtHands;
  std::uint8_t block[kReplayEventHeadSize + kHands] = {};
  for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<std::uint8_t>(kHands >> (8 * i));
  const auto* ids = &result->dealtHands[0][0];
  for (std::size_t i = 0; i < kHands / 4; ++i)
    for (int b = 0; b < 4; ++b)
      block[kReplayEventHeadSize + 4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ids[i]) >> (8 * b));
  recorder->SetSpecialRecord(block, sizeof block);
}
