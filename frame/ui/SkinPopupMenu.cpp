/*
 * Draws a vertical popup menu and its items, each item painting its own canvas. Create must come
 * first, because AddItem builds every item from the width, item height and font size stored there.
 * New items join a linked chain starting at first_, and Layout places the chain again after each
 * addition. The menu-wide setters walk that chain, change each item and repaint it in state 0, so
 * they reach only items already added.
 */
#include "frame/ui/SkinPopupMenu.h"

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/MenuChain.h"

namespace {

constexpr const char* kFace = "宋体";
constexpr std::uint32_t kMenuItemLink = 0x198020;  // follows the menu; not owned

}  // namespace

// ---- item ---------------------------------------------------------------------------------------

void CSkinMenuItem::Redraw(int state) {
  CLmCanvas* c = board_;
  if (!c) return;
  const int w = c->GetCanvasWidth(), h = c->GetCanvasHeight();
  bool caption = true;
  // States 1 and 2 set no font and rely on the one left on the canvas by an earlier state 0 or 3.
  // An unknown state returns before anything is drawn or invalidated.
  switch (state) {
    case 0:
      c->SetClearColour(normalFace_);
      c->Clear();
      c->SetAlpha(1.0);
      c->SetPen(textColour_, 1.0);
      c->SetFont(fontSize_, emphasis_ ? 600 : 400, kFace);
      c->SetSpacing(emphasis_ ? 1 : 0, 0);
      break;
    case 1:
      c->SetClearColour(hoverFace_);
      c->Clear();
      c->SetAlpha(1.0);
      c->SetPen(textColour_, 1.0);
      break;
    case 2:
      c->SetAlpha(1.0);
      // A pressed colour of 0 means none is set: the cell is inverted instead, and the caption is
      // not drawn again because its pixels are already there.
      if (pressedFace_ != 0) {
        c->SetClearColour(pressedFace_);
        c->Clear();
        c->SetPen(0xFFFFFF, 1.0);
      } else {
        c->InvertRect(0, 0, w - 1, h - 1);
        caption = false;
      }
      break;
    case 3:
      c->Clear();
      c->SetFont(fontSize_, 400, kFace);
      // The faint alpha stays on the canvas, which is why the other states set it back to 1.0.
      c->SetAlpha(0.3);
      c->SetPen(textColour_, 1.0);
      break;
    default:
      return;
  }
  if (caption) c->DrawText(captionX_, h / 2 - fontSize_ / 2, caption_.c_str());
  if (separator_) {
    const std::uint32_t pen = c->GetPenColour();
    c->SetPen(separatorDark_, 1.0);
    // The line pair fills the bottom two rows: at height 24, dark on row 22 and light on row 23.
    c->DrawLine(separatorInset_, h - 2, w - separatorInset_, h - 2);
    c->SetPen(separatorLight_, 1.0);
    c->DrawLine(separatorInset_, h - 1, w - separatorInset_, h - 1);
    c->SetPen(pen, 1.0);
  }
  if (icon_.image && icon_.height > 0) {
    const int s = GetIconSize();
    // The icon is a square centred in the strip left of the caption: captionX_ 30 and size 24 put
    // it at x 3.
    c->DrawImage(&icon_, (captionX_ - s) / 2, (h - s) / 2, s, s, 0, 1.0);
  }
  c->Invalidate();
}

void CSkinMenuItem::SetTextColour(std::uint32_t colour) {
  textColour_ = colour;
  if (board_) board_->SetPen(colour, 1.0);
  Redraw(0);
}

void CSkinMenuItem::SetIcon(ImageRef icon) { icon_ = icon; }

void CSkinMenuItem::SetSeparator(int on) {
  separator_ = on;
  Redraw(0);
}

int CSkinMenuItem::SetCaptionX(int x) {
  // Zero or a negative x changes nothing, so such a call just reads the current position.
  if (x > 0) captionX_ = x;
  return captionX_;
}

// Only stored; weight and letter spacing change at the next Redraw(0).
void CSkinMenuItem::SetEmphasis(int on) { emphasis_ = on; }

void CSkinMenuItem::SetFaceColours(std::uint32_t normal, std::uint32_t hover, std::uint32_t pressed) {
  normalFace_ = normal;
  hoverFace_ = hover;
  pressedFace_ = pressed;
}

void CSkinMenuItem::SetSeparatorColours(std::uint32_t dark, std::uint32_t light) {
  separatorDark_ = dark;
  separatorLight_ = light;
}

void CSkinMenuItem::SetSeparatorInset(int inset) { separatorInset_ = inset; }

// An icon 16 high keeps its size, while one 32 high is drawn at 24.
int CSkinMenuItem::GetIconSize() { return icon_.height >= 1 && icon_.height <= 23 ? icon_.height : 24; }

// ---- menu ---------------------------------------------------------------------------------------

void CSkinPopupMenu::Create(int width, int itemHeight, int fontSize, std::uint32_t background) {
  width_ = width;
  itemHeight_ = itemHeight;
  fontSize_ = fontSize;
  if (CLmCanvas* body = NewCanvas(width, itemHeight, background)) SetBody(body, kLinkPart);
  SetRootFlag(true);
  AddHandler(kInputLostFocus, static_cast<int>(GetId()), kEvHide, 0, 0);  // lost the keyboard focus
  MakeSystemLayer();
}

CSkinMenuItem* CSkinPopupMenu::AddItem(const char* caption, const EngineMessage* click, std::uint32_t textColour,
                                       std::int32_t, int emphasis) {
  auto* item = new CSkinMenuItem;
  RegisterObject(item);
  // The caller gets null when registration fails, and the item is freed here since nothing else
  // holds it yet.
  if (!item->IsRegistered()) {
    delete item;
    return nullptr;
  }
  item->Create(caption, width_, itemHeight_, fontSize_, 0xFFFFFF, 0, click);
  item->SetZ(GetZ() + 0.01);
  item->SetTextColour(textColour);
  item->SetEmphasis(emphasis);
  AddChild(item, kMenuItemLink);
  menu_chain::Append(first_, item);
  Layout();
  return item;
}

bool CSkinPopupMenu::MarkLastItem() {
  // Marks whichever item is last at the time of the call, so call it after a group's final item
  // and before adding the next group.
  CSkinMenuItem* last = first_;
  if (!last) return false;
  while (last->next) last = last->next;
  last->SetSeparator(1);
  return true;
}

void CSkinPopupMenu::EnableItem(int target, int code, bool enable) {
  for (CSkinMenuItem* item = first_; item; item = item->next) {
    const EngineMessage& click = item->GetClickMessage();
    // Every matching item is switched, not just the first; items without a click code never match.
    if (click.code != 0 && click.target == target && click.code == code) item->SetEnabled(enable);
  }
}

void CSkinPopupMenu::Layout() { menu_chain::Layout(*this, first_, width_, itemHeight_, margin_); }

CSkinMenuItem* CSkinPopupMenu::GetItem(int index) { return menu_chain::At(first_, index); }

CSkinMenuItem* CSkinPopupMenu::FindItem(const char* caption) { return menu_chain::Find(first_, caption); }

void CSkinPopupMenu::SetItemColours(std::uint32_t normal, std::uint32_t hover, std::uint32_t pressed) {
  for (CSkinMenuItem* item = first_; item; item = item->next) {
    item->SetFaceColours(normal, hover, pressed);
    item->Redraw(0);
  }
}

void CSkinPopupMenu::SetBorderColour(std::uint32_t colour) {
  auto* body = dynamic_cast<CLmCanvas*>(GetBody());
  if (!body) return;
  body->DrawBorder(colour, 1);
  body->Invalidate();
}

void CSkinPopupMenu::SetSeparatorColours(std::uint32_t dark, std::uint32_t light) {
  for (CSkinMenuItem* item = first_; item; item = item->next) {
    item->SetSeparatorColours(dark, light);
    item->Redraw(0);
  }
}

void CSkinPopupMenu::SetSeparatorInset(int inset) {
  for (CSkinMenuItem* item = first_; item; item = item->next) {
    item->SetSeparatorInset(inset);
    item->Redraw(0);
  }
}

void CSkinPopupMenu::CenterCaptions() {
  for (CSkinMenuItem* item = first_; item; item = item->next) {
    const int bytes = static_cast<int>(item->Caption().size());
    // Each caption byte counts as half the font size, so a double-byte character takes a full one.
    // Width 120, font 12 and 8 bytes give (120 - 48) / 2 = 36. A caption too wide yields zero or
    // less, which SetCaptionX ignores, keeping the old position.
    item->SetCaptionX((width_ - fontSize_ * bytes / 2) / 2);
    item->Redraw(0);
  }
}
