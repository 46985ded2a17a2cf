/*
 * Paints buttons and popup menus on a canvas, one full look per state. Create makes the board and
 * has its input events sent back to the control; OnMessage passes them to the hooks, which call
 * Redraw with a look number. Redraw is virtual, so menu items share this whole path and replace
 * only the painting. The popup menu creates its items, chains them through their next pointers and
 * lays the column out again after each addition. Create has to succeed first, because Redraw does
 * nothing without a board.
 */
#include "engine/objects/LmTextButton.h"

#include <cstring>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmWidgetInput.h"
#include "engine/objects/MenuChain.h"

namespace {

constexpr const char* kFace = "宋体";
constexpr std::uint32_t kMenuItemLink = 0x198020;  // follows the menu; not owned

// Complements the three low bytes one by one and drops the top byte, so 0xBB5B6C becomes 0x44A493.
// The masks keep each subtraction within 0 to 255, so no byte borrows from its neighbour.
std::uint32_t Inverse(std::uint32_t colour) {
  return (255u - (colour & 0xFF)) | (255u - ((colour >> 8) & 0xFF)) << 8 | (255u - ((colour >> 16) & 0xFF)) << 16;
}

}  // namespace

// ---- text button ------------------------------------------------------------------------------

CLmCanvas* CLmTextButton::Create(const char* caption, int width, int height, int fontSize, std::uint32_t background,
                                 std::uint32_t border, const EngineMessage* click) {
  background_ = background;
  border_ = border;
  caption_ = caption ? caption : "";
  fontSize_ = fontSize;
  board_ = NewCanvas(width, height, background);
  // On failure the colours, caption and font size are already stored, but there is no body,
  // handler or click message.
  if (!board_) return nullptr;
  board_->DrawBorder(border, 1);
  board_->MakeSystemLayer();
  board_->SetInputActive(true);
  board_->Invalidate();
  SetBody(board_, kLinkPart);
  const int id = static_cast<int>(GetId());
  // Each handler sends the event's own code to this control's id, so input on the board arrives in
  // OnMessage under the code it started with.
  for (int code : {kInputEnter, kInputLeave, kInputLeftDown, kInputLeftClick}) board_->AddHandler(code, id, code, 0, 0);
  if (click) click_ = *click;
  Redraw(0);
  return board_;
}

CLmCanvas* CLmTextButton::GetBoard() { return board_; }

void CLmTextButton::OnEnter() {
  if (!IsInputActive()) return;
  Redraw(1);
  if (handCursor_) ShowHandCursor();
}

void CLmTextButton::OnLeave() {
  if (!IsInputActive()) return;
  Redraw(0);
  if (handCursor_) RestoreCursor();
}

void CLmTextButton::OnPress() {
  if (IsInputActive()) Redraw(2);
}

void CLmTextButton::OnClick() {
  // The pointer is still over the button after a click, so it goes back to hover rather than
  // normal. The message is sent last: no member is used here or in OnMessage once its receiver has
  // run.
  Redraw(1);
  if (click_.code != 0) SendNow(click_);
}

void CLmTextButton::Redraw(int look) {
  if (!board_) return;
  // The board is wiped before every look, so nothing of the previous one shows through. A look
  // outside 0 to 3 leaves just the background.
  board_->SetClearColour(background_);
  board_->Clear();
  const char* text = caption_.c_str();
  switch (look) {
    case 0:
      board_->DrawBorder(border_, 1);
      board_->DrawFittedText(text, fontSize_, 0, 0);
      break;
    case 1:
      board_->DrawBorder(Inverse(border_), 1);
      board_->DrawFittedText(text, fontSize_, 0, 0);
      break;
    case 2:
      board_->DrawFittedText(text, fontSize_, 0, 0);
      // The tint comes before the border here, so the caption is tinted but the inverted border
      // keeps its full colour.
      board_->Tint(0, 0.5);
      board_->DrawBorder(Inverse(border_), 1);
      break;
    case 3:
      board_->DrawFittedText(text, fontSize_, 0, 0);
      board_->DrawBorder(border_, 1);
      // Here the tint comes last and covers the border as well as the caption.
      board_->Tint(0, 0.2);
      break;
    default:
      break;
  }
  board_->Invalidate();
}

void CLmTextButton::SetClickMessage(EngineMessage message) { click_ = message; }

bool CLmTextButton::HitTestBody(int x, int y) { return board_ && board_->HitTest(x, y); }

void CLmTextButton::SetTextColour(std::uint32_t colour) {
  // The colour is kept only in the board's pen, not in a field, so it can be set only after
  // Create. The repaint uses the normal look whatever was showing before.
  if (board_) board_->SetPen(colour, 1.0);
  Redraw(0);
}

std::string CLmTextButton::GetText() { return caption_; }

void CLmTextButton::SetText(const char* caption) {
  caption_ = caption ? caption : "";
  Redraw(0);
}

int CLmTextButton::GetHandCursor() { return handCursor_; }
void CLmTextButton::SetHandCursor(int value) { handCursor_ = value; }
void CLmTextButton::ShowHandCursor() { ShowWidgetHandCursor(this); }
void CLmTextButton::RestoreCursor() { RestoreWidgetCursor(this); }

int CLmTextButton::OnMessage(EngineMessage* message) {
  if (!message) return 0;
  switch (message->code) {
    case kInputEnter:
      OnEnter();
      return 0;
    case kInputLeave:
      OnLeave();
      return 0;
    case kInputLeftDown:
      OnPress();
      return 0;
    case kInputLeftClick: {
      const LmWidgetInput* input = WidgetInputOf(message);
      // A click counts only if it carries an input state and its own position hits the board.
      if (input && HitTestBody(input->x, input->y) && IsInputActive()) OnClick();
      return 0;
    }
    case kEvControlEnabled:
      if (board_) {
        const LmWidgetInput now = CurrentWidgetInput(this);
        // The pointer may already rest on the button when it is enabled. With board id 41, a
        // hovered id of 41 gives hover, while 0 or 7 gives normal.
        Redraw(now.hovered != 0 && static_cast<std::uint32_t>(now.hovered) == board_->GetId() ? 1 : 0);
        board_->SetInputActive(true);
      }
      return 0;
    case kEvControlDisabled:
      if (board_) {
        board_->SetInputActive(false);
        Redraw(3);
      }
      return 0;
    default:
      return CLmControl::OnMessage(message);
  }
}

// ---- menu item --------------------------------------------------------------------------------

void CLmMenuItem::Redraw(int look) {
  if (!board_) return;
  const int cx = board_->GetCanvasWidth() / 2, cy = board_->GetCanvasHeight() / 2;
  const char* text = caption_.c_str();
  board_->SetClearColour(background_);
  // Alpha and font are set again in the looks that draw text, because the disabled look leaves
  // alpha at 0.3 and hover leaves the bold weight.
  switch (look) {
    case 0:
      board_->Clear();
      board_->SetAlpha(1.0);
      board_->SetFont(fontSize_, 400, kFace);
      board_->DrawTextCentred(cx, cy, text);
      break;
    case 1:
      board_->SetFont(fontSize_, 700, kFace);
      board_->Clear();
      board_->SetAlpha(1.0);
      board_->DrawTextCentred(cx, cy, text);
      board_->Tint(0xFF0000, 0.2);
      board_->DrawBorder(0xBB5B6C, 1);
      break;
    case 2:
      board_->SetAlpha(1.0);
      // Inverts the pixels already on the board instead of painting anew, so the result depends on
      // the look drawn before. On an 80 by 20 board the far corner is 79, 19.
      board_->InvertRect(0, 0, board_->GetCanvasWidth() - 1, board_->GetCanvasHeight() - 1);
      break;
    case 3:
      board_->Clear();
      board_->SetFont(fontSize_, 400, kFace);
      board_->SetAlpha(0.3);
      board_->DrawTextCentred(cx, cy, text);
      break;
    default:
      break;
  }
  board_->Invalidate();
}

// ---- popup menu -------------------------------------------------------------------------------

void CLmPopupMenu::Create(int itemWidth, int itemHeight, int fontSize, std::uint32_t background) {
  itemWidth_ = itemWidth;
  itemHeight_ = itemHeight;
  fontSize_ = fontSize;
  // The body starts at the size of a single item; LayoutItems resizes it to the whole column once
  // there are items.
  if (CLmCanvas* body = NewCanvas(itemWidth, itemHeight, background)) SetBody(body, kLinkPart);
  SetRootFlag(true);
  AddHandler(kInputLostFocus, static_cast<int>(GetId()), kEvHide, 0, 0);
  MakeSystemLayer();
}

CLmMenuItem* CLmPopupMenu::AddItem(const char* caption, const EngineMessage* click, std::uint32_t textColour,
                                   std::int32_t) {
  auto* item = new CLmMenuItem;
  RegisterObject(item);
  // An item that could not be registered has no other holder yet, so it is deleted here.
  if (!item->IsRegistered()) {
    delete item;
    return nullptr;
  }
  item->Create(caption, itemWidth_, itemHeight_, fontSize_, 0xFFFFFF, 0, click);
  // Slightly above the menu's own Z, so that the item is not covered by the menu's canvas.
  item->SetZ(GetZ() + 0.01);
  // Has to follow Create, which makes the board that holds the pen.
  item->SetTextColour(textColour);
  AddChild(item, kMenuItemLink);
  // The item joins the chain before the layout, which counts the chain to find the height.
  menu_chain::Append(first_, item);
  LayoutItems();
  return item;
}

void CLmPopupMenu::EnableItem(int target, int code, bool enable) {
  for (CLmMenuItem* item = first_; item; item = item->next) {
    // An entry of the item's own table for the click, or else the click message it was given:
    // the item's board holds the input handlers, so the caller knows an item by its click.
    bool match = false;
    int index = 0;
    // The index carries the position in the handler table from call to call. The walk ends at the
    // first match, and later items are still checked, so several can be switched by one call.
    for (const EngineMessage* m = item->NextHandler(kInputLeftClick, index); m && !match;
         m = item->NextHandler(kInputLeftClick, index))
      match = m->target == target && m->code == code;
    const EngineMessage& click = item->GetClickMessage();
    if (match || (click.code != 0 && click.target == target && click.code == code)) item->SetEnabled(enable);
  }
}

// Three items of 80 by 20 with padding 2 give a canvas of 84 by 64, with the items placed 42 from
// its left and 12, 32 and 52 from its top.
void CLmPopupMenu::LayoutItems() { menu_chain::Layout(*this, first_, itemWidth_, itemHeight_, padding_); }

CLmMenuItem* CLmPopupMenu::GetItem(int index) { return menu_chain::At(first_, index); }

// Compares the whole caption exactly; among duplicates the item added first wins, and a null
// caption finds nothing.
CLmMenuItem* CLmPopupMenu::FindItem(const char* caption) { return menu_chain::Find(first_, caption); }
