#include "cardgame/zelk/ZelkCardMaster.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmTextButton.h"
#include "engine/objects/LmWidgetInput.h"
#include "engine/objects/ObjectModule.h"
#include "frame/app/ChatMarkup.h"
#include "rules/Cards.h"

namespace {

constexpr std::uint32_t kPanelLink = 1818859;
constexpr std::uint32_t kMenuLink = 1146912;
constexpr std::uint32_t kKey = 0xff00ff;
constexpr std::uint32_t kWhite = 0xffffff;
// The engine's menu items stand on white: their text is dark.
constexpr std::uint32_t kMenuText = 0x202020;

constexpr int kTableMargin = 8;
constexpr int kShowPlayer = 80000001;
constexpr int kMenuButton = 80000002;
constexpr int kShowAll = 80000003;
constexpr int kCloseAll = 80000004;

int SortKey(int id) { return GetCardSuit(id) + 1000 * GetCardOrder(id, 1, 0); }

CLmCanvas* CanvasOf(CLmSceneObject* owner, const ImageRef& image) {
  CLmCanvas* canvas = owner->NewCanvas(image.width > 0 ? image.width : 1, image.height > 0 ? image.height : 1, kKey);
  if (canvas) canvas->SetImageColourKey(kKey);
  return canvas;
}

}  // namespace

CZelkCardMaster::CZelkCardMaster() { Reset(); }

int CZelkCardMaster::ChairToSeat(int chair) const {
  for (int k = 0; k < kSeats; ++k)
    if (chair == (ownChair_ + k) % kSeats) return k;
  return -1;
}

int CZelkCardMaster::OnCreate() {
  LoadResourcePack("skins\\replay.kdr");
  const ImageRef back = GetResource("bit_cardmaster", 0);
  panel_ = CanvasOf(this, back);
  if (!panel_) return 0;
  panel_->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
  panel_->MakeSystemLayer();
  panel_->SetZ(11000);
  panel_->SetDraggable(true);
  panel_->SetInputActive(true);
  SetBody(panel_, kPanelLink);
  const int self = static_cast<int>(GetId());
  EngineMessage m;
  auto* close = new CLmButton;
  RegisterObject(close);
  const ImageRef cross = GetResource("btn_redcross", 0);
  close->Create(cross, &MakeEngineMessage(m, self, kEvHide, 0, 0), 0, 0);
  close->SetZ(panel_->GetZ() + 0.1);
  close->MoveTo(panel_->GetRight() - close->GetWidth() / 2 - 13, panel_->GetTop() + close->GetHeight() / 2 + 6);
  close->Show();
  auto* pop = new CLmButton;
  RegisterObject(pop);
  pop->Create(GetResource("btn_popmenu", 0), &MakeEngineMessage(m, self, kMenuButton, 0, 0), 0, 0);
  pop->SetZ(panel_->GetZ() + 0.1);
  // Left of the close button: at the panel's centre it would stand on the count line.
  pop->MoveTo(close->GetLeft() - 6 - pop->GetWidth() / 2, panel_->GetTop() + close->GetHeight() / 2 + 6);
  pop->Show();
  AddChild(close, kPanelLink);
  AddChild(pop, kPanelLink);
  panel_->AddHandler(kInputRightDown, self, kInputRightDown, 0, 0);
  // Closed until asked for: the buttons go with the panel, or a layout would draw them alone.
  if (!IsShown()) Hide();
  return 1;
}

void CZelkCardMaster::Reset() {
  std::fill(std::begin(remaining_), std::end(remaining_), -1);
  remainingCount_ = 0;
  for (auto& seat : played_) std::fill(std::begin(seat), std::end(seat), -1);
  for (CLmCanvas* p : playerPanels_)
    if (p) p->Hide();
}

void CZelkCardMaster::AddRemaining(int id) {
  if (remainingCount_ >= kDeckSize) return;
  remaining_[remainingCount_++] = id;
}

void CZelkCardMaster::RemoveRemaining(int id) {
  // Full compaction: the ids stay packed at the front so the count always covers exactly them.
  int out = 0;
  for (int i = 0; i < remainingCount_; ++i)
    if (remaining_[i] != id) remaining_[out++] = remaining_[i];
  for (int i = out; i < remainingCount_; ++i) remaining_[i] = -1;
  remainingCount_ = out;
  if (IsShown()) DrawMainPanel();
}

void CZelkCardMaster::AddPlayed(int chair, int id) {
  const int seat = ChairToSeat(chair);
  if (seat < 0) return;
  for (std::int32_t& slot : played_[seat]) {
    if (slot == -1 || (slot == kFaceDown && id != kFaceDown)) {
      slot = id;
      return;
    }
  }
}

void CZelkCardMaster::DrawMainPanel() {
  if (!panel_) return;
  std::int32_t sorted[kDeckSize];
  const int n = remainingCount_;
  std::copy(remaining_, remaining_ + n, sorted);
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n - i; ++j)
      if (SortKey(sorted[j]) < SortKey(sorted[j + 1])) std::swap(sorted[j], sorted[j + 1]);

  panel_->Clear();
  const ImageRef back = GetResource("bit_cardmaster", 0);
  panel_->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
  panel_->SetFont(14, 400, "宋体");
  panel_->SetPen(kWhite, 1.0);
  char text[32];
  std::snprintf(text, sizeof text, "剩余%d张", remainingCount_);
  panel_->DrawText(50, 16, text);

  int counters[15] = {};
  int column = 0;
  int previous = 15;
  for (int i = 0; i < n; ++i) {
    const int v = GetCardValue(sorted[i]);
    if (v < 1 || v > 15) continue;
    int c;
    if (v >= 14) {
      c = 0;
    } else {
      if (v != previous) {
        ++column;
        previous = v;
      }
      c = column;
    }
    if (c >= 15) continue;
    const ImageRef rank = GetResource("bit_cardrank", v - 1);
    panel_->DrawImage(&rank, 16 * c + 10, 14 * counters[c] + 30, 16, 13, 0.0, 1.0);
    ++counters[c];
  }
  panel_->Invalidate();
}

// Names come from the players: on a canvas they are shown as they are, never read as markup.
std::string CZelkCardMaster::PlayerName(int chair) const {
  return names_ ? PlainCanvasText(names_(chair)) : std::string();
}

void CZelkCardMaster::DrawPlayerPanel(int chair) {
  const int seat = ChairToSeat(chair);
  if (seat < 0 || !playerPanels_[seat]) return;
  CLmCanvas* p = playerPanels_[seat];
  p->Clear();
  const ImageRef back = GetResource("bit_cardmaster_player", 0);
  p->DrawImage(&back, 0, 0, back.width, back.height, 0.0, 1.0);
  p->SetFont(12, 400, "宋体");
  p->SetPen(kWhite, 1.0);
  const std::string name = PlayerName(chair);
  p->DrawTextCentred(p->GetCanvasWidth() / 2, 5, name.c_str());
  for (int k = 0; k < kPlayedSlots; ++k) {
    const int id = played_[seat][k];
    if (id == -1) break;
    const ImageRef face = id == kFaceDown ? GetResource("牌背面50x68", 0) : GetResource("牌正面50x68", (id % 54 + 54) % 54);
    p->DrawImage(&face, 12 * (k % 10) + 13, 28 * (k / 10) + 20, 12, 28, 0.0, 1.0);
  }
  p->Invalidate();
}

void CZelkCardMaster::RefreshMenuNames() {
  if (!menu_) return;
  int k = 0;
  for (int chair = 0; chair < kSeats; ++chair) {
    if (chair == ownChair_) continue;
    if (CLmMenuItem* item = menu_->GetItem(k++)) item->SetText(PlayerName(chair).c_str());
  }
}

void CZelkCardMaster::ShowMenu(int x, int y) {
  const int self = static_cast<int>(GetId());
  if (!menu_) {
    menu_ = new CLmPopupMenu;
    RegisterObject(menu_);
    menu_->Create(100, 30, 12, 0);
    EngineMessage m;
    for (int chair = 0; chair < kSeats; ++chair) {
      if (chair == ownChair_) continue;
      const std::string name = PlayerName(chair);
      menu_->AddItem(name.c_str(), &MakeEngineMessage(m, self, kShowPlayer, chair, 0), kMenuText, 0);
    }
    menu_->AddItem("全部展开", &MakeEngineMessage(m, self, kShowAll, 0, 0), kMenuText, 0);
    menu_->AddItem("全部关闭", &MakeEngineMessage(m, self, kCloseAll, 0, 0), kMenuText, 0);
    menu_->AddItem("取消", &MakeEngineMessage(m, static_cast<int>(menu_->GetId()), kEvHide, 0, 0), kMenuText, 0);
    // Above the panel it opens from (the panel, on the system layer, stands at 11000).
    menu_->SetZ((panel_ ? panel_->GetZ() : GetZ()) + 100);
    AddChild(menu_, kMenuLink);
    menu_->AddHandler(kInputLostFocus, static_cast<int>(menu_->GetId()), kEvHide, 0, 0);
  }
  SetFocusObject(menu_->GetId());
  const double hw = menu_->GetWidth() / 2, hh = menu_->GetHeight() / 2;
  double mx = x + hw, my = y - hh;
  if (GetScreenWidth() < mx + hw) mx = GetScreenWidth() - hw;
  if (my - hh < 0) my = menu_->GetHeight();
  menu_->MoveTo(mx, my);
  menu_->Show();
  menu_->Invalidate();  // showing alone does not draw it
}

void CZelkCardMaster::ShowPlayerPanel(int chair) {
  const int seat = ChairToSeat(chair);
  if (seat < 0) return;
  if (!playerPanels_[seat]) {
    const ImageRef back = GetResource("bit_cardmaster_player", 0);
    CLmCanvas* p = CanvasOf(this, back);
    if (!p) return;
    p->MakeSystemLayer();
    p->SetZ(11000 + chair);
    p->SetDraggable(true);
    p->SetInputActive(true);
    auto* close = new CLmButton;
    RegisterObject(close);
    EngineMessage m;
    MakeEngineMessage(m, static_cast<int>(p->GetId()), kEvHide, 0, 0);
    close->Create(GetResource("btn_redcross", 0), &m, 0, 0);
    close->SetZ(p->GetZ() + 0.1);
    close->MoveTo(p->GetRight() - close->GetWidth() / 2 - 7, p->GetTop() + close->GetHeight() / 2 + 3);
    close->Show();
    p->AddChild(close, kPanelLink);
    playerPanels_[seat] = p;
  }
  DrawPlayerPanel(chair);
  PlacePlayerPanel(seat);
}

void CZelkCardMaster::PlacePlayerPanel(int seat) {
  if (seat < 0 || seat >= kSeats || !playerPanels_[seat]) return;
  CLmCanvas* p = playerPanels_[seat];
  char name[32];
  std::snprintf(name, sizeof name, "玩家姓名板%d", seat);
  double x = p->GetX(), y = p->GetY();
  if (CLmObject* board = FindObjectByName(name)) {
    x = board->GetX();
    y = board->GetY();
  }
  const double hw = p->GetWidth() / 2, hh = p->GetHeight() / 2;
  const double L = tableRect_.left, T = tableRect_.top;
  const double W = tableRect_.right - tableRect_.left, H = tableRect_.bottom - tableRect_.top;
  if (x < L + hw) x = L + hw;
  if (x + hw > L + W) x = L + W - hw;
  if (y < T + hh) y = T + hh;
  if (y + hh > T + H) y = T + H - hh;
  p->MoveTo(x, y);
  p->Show();
  p->Invalidate();
}

void CZelkCardMaster::LayoutPanels() {
  for (int seat = 0; seat < kSeats; ++seat)
    if (playerPanels_[seat] && playerPanels_[seat]->IsShown()) PlacePlayerPanel(seat);
  PlaceAside();
}

bool CZelkCardMaster::IsOwnPart(CLmObject* object) const {
  for (std::size_t bound = 64; object && bound; object = object->GetParent(), --bound)
    if (object == this) return true;
  return false;
}

std::vector<LmRect> CZelkCardMaster::TableObstacles() {
  std::vector<LmRect> found;
  ObjectModule* registry = GetOwnerModule();
  if (!registry) return found;
  const double tableArea =
      static_cast<double>(tableRect_.right - tableRect_.left) * (tableRect_.bottom - tableRect_.top);
  const std::size_t bound = static_cast<std::size_t>(registry->GetObjectCount()) + 1;
  registry->ForEachObject([&](CLmObject* o) {
    if (IsOwnPart(o)) return;
    ObjectState s;
    o->GetState(s);
    if (!s.shown || (s.flags & kObjNotDrawn)) return;
    std::size_t up = bound;
    for (CLmObject* p = o->GetParent(); p && up; p = p->GetParent(), --up) {
      ObjectState ps;
      p->GetState(ps);
      if (!ps.shown) return;
    }
    const LmRect r = GetPaintRect(s);
    LmRect on;
    if (!LmIntersectRect(on, r, tableRect_)) return;
    // The felt, its pattern and its emblem lie under everything: covering them hides nothing.
    if (static_cast<double>(r.right - r.left) * (r.bottom - r.top) * 8 >= tableArea) return;
    found.push_back(on);
  });
  // Where the plays land, whether or not any lie there now: a band across the table between the
  // side hands and one down its middle between the top hand and the own.
  const int L = tableRect_.left, T = tableRect_.top, W = tableRect_.right - L, H = tableRect_.bottom - T;
  found.push_back(LmRect{L + W * 17 / 100, T + H * 40 / 100, L + W * 83 / 100, T + H * 75 / 100});
  found.push_back(LmRect{L + W * 38 / 100, T + H * 25 / 100, L + W * 62 / 100, T + H * 80 / 100});
  return found;
}

void CZelkCardMaster::PlaceAside() {
  // The foot of the side panel, right above the input line: every place on the table covers a
  // board, a hand, its count or the buttons. A side panel too narrow for it (or folded away)
  // leaves the free place of the table nearest its top right corner.
  const int screenW = GetScreenWidth(), screenH = GetScreenHeight();
  const double w = GetWidth(), h = GetHeight();
  const ImageRef input = GetResource("SystemInputBar", 0);
  if (screenW - tableRect_.right >= w + 2 * kTableMargin && screenH - input.height - kTableMargin - h >= 0) {
    MoveTo(screenW - kTableMargin - w / 2, screenH - input.height - kTableMargin - h / 2);
  } else {
    const LmRect at = FreePlaceOnTable(TableObstacles());
    MoveTo(at.left + w / 2, at.top + h / 2);
  }
  // A move alone leaves the draw order as it was: after a new size the parts would stay out.
  Invalidate();
}

LmRect CZelkCardMaster::FreePlaceOnTable(const std::vector<LmRect>& obstacles) {
  const int w = static_cast<int>(GetWidth() + 0.5), h = static_cast<int>(GetHeight() + 0.5);
  const int left = tableRect_.left + kTableMargin, top = tableRect_.top + kTableMargin;
  const int lastX = tableRect_.right - kTableMargin - w, lastY = tableRect_.bottom - kTableMargin - h;
  auto placeAt = [w, h](int x, int y) { return LmRect{x, y, x + w, y + h}; };
  LmRect best = placeAt(lastX > left ? lastX : left, top);
  if (lastX < left || lastY < top) return best;
  // The top left corner of each place tried, on a grid a card's edge fine; the first clear one
  // nearest the top right wins. With none clear (the restored window), the table's top left
  // corner below the base score: only the empty top end of the left board and the top of its
  // face-down hand lie there, while every other corner holds a count, a hand's faces or buttons.
  constexpr int kStep = 4;
  long bestDistance = -1;
  for (int y = top; y <= lastY; y += kStep) {
    for (int x = lastX; x >= left; x -= kStep) {
      const LmRect place{x - kTableMargin / 2, y - kTableMargin / 2, x + w + kTableMargin / 2, y + h + kTableMargin / 2};
      bool clear = true;
      for (const LmRect& o : obstacles) {
        LmRect both;
        if (LmIntersectRect(both, place, o)) {
          clear = false;
          break;
        }
      }
      const long dx = lastX - x, dy = y - top, distance = dx * dx + dy * dy;
      if (clear && (bestDistance < 0 || distance < bestDistance)) {
        bestDistance = distance;
        best = placeAt(x, y);
      }
    }
  }
  if (bestDistance >= 0) return best;
  // None clear: the top left corner, below what must stay in sight there (the base score).
  LmRect corner = placeAt(tableRect_.left + kTableMargin / 2, tableRect_.top + kTableMargin / 2);
  for (std::size_t pass = 0; pass < keepClear_.size(); ++pass) {
    bool moved = false;
    for (const LmRect& k : keepClear_) {
      LmRect both;
      if (!LmIntersectRect(both, corner, k)) continue;
      corner = placeAt(corner.left, std::min(k.bottom + kTableMargin / 2, lastY));
      moved = true;
    }
    if (!moved) break;
  }
  return corner;
}

int CZelkCardMaster::OnMessage(EngineMessage* message) {
  if (!message) return CLmObject::OnMessage(message);
  switch (message->code) {
    case kInputRightDown: {
      const auto* in = reinterpret_cast<const LmWidgetInput*>(message->param2);
      ShowMenu(in ? in->x : static_cast<int>(GetX()), in ? in->y : static_cast<int>(GetY()));
      return 1;
    }
    case kShowPlayer:
      ShowPlayerPanel(static_cast<int>(message->param1));
      if (menu_) menu_->Hide();
      return 1;
    case kMenuButton:
      if (menu_ && menu_->IsShown())
        menu_->Hide();
      else
        ShowMenu(static_cast<int>(GetX()), static_cast<int>(GetTop()));
      return 1;
    case kShowAll:
      for (int chair = 0; chair < kSeats; ++chair)
        if (chair != ownChair_) ShowPlayerPanel(chair);
      if (menu_) menu_->Hide();
      return 1;
    case kCloseAll:
      for (CLmCanvas* p : playerPanels_)
        if (p && p->IsShown()) p->Hide();
      if (menu_) menu_->Hide();
      return 1;
    default:
      return CLmObject::OnMessage(message);
  }
}
