/*
 * Builds entry fields for typed digits from stacked parts: a canvas painted with the skin image, a
 * one-line editor over it and, in the combo field, a button that opens a popup of remembered
 * entries. Create makes the parts and Layout repaints the skin and refits the line, again after
 * each change of width. Without a line the text calls do nothing and reading gives an empty
 * string. Typed characters pass the digit filter, while text appended by code meets only the
 * length limit. The combo's button and popup items report back as messages to the field's own id.
 */
#include "frame/ui/AmountFields.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/objects/EngineRecords.h"
#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmWidgetInput.h"

namespace {

constexpr std::uint32_t kLineFlags = 0x42000;
constexpr std::uint32_t kLineBackground = 0xDCF0E6;
constexpr const char* kBackgroundImage = "InputBoxBkg";
constexpr const char* kDropImage = "btnQuickChat";
constexpr int kDropPressed = 80000031;
constexpr int kEntryPicked = 80000032;

// Virtual-key codes: 0x30 to 0x39 is the main digit row, 0x60 to 0x69 the numeric pad.
bool IsDigitKey(std::uint32_t vk) { return (vk >= 0x30 && vk <= 0x39) || (vk >= 0x60 && vk <= 0x69); }

// Three slices of `image` across a canvas `w` wide: the ends as they are, a 2-pixel column
// stretched between them.
void DrawThreeSlice(CLmCanvas* canvas, const ImageRef& image, int w, int h) {
  if (!canvas || !image.image) return;
  const int iw = image.width;
  ImageRef part = image;
  // Offsets are added to the image's own sourceX, since the image may itself be a part cut from a
  // wider picture. Empty slices are skipped: an image one pixel wide has no ends, and its single
  // column fills the whole width.
  auto slice = [&](int sx, int sw, int dx, int dw) {
    if (sw <= 0 || dw <= 0) return;
    part.sourceX = image.sourceX + sx;
    part.width = sw;
    canvas->DrawImage(&part, dx, 0, dw, h, 0, 1.0);
  };
  // For a 20-pixel image on a width of 100, the ends take 10 pixels each and the two columns from
  // x = 10 are stretched over the 80 between them.
  if (w > iw) {
    const int half = iw / 2;
    slice(0, half, 0, half);
    slice(half, std::min(2, iw - half), half, w - 2 * half);
    slice(iw - half, half, w - half, half);
  } else {
    // A narrower field drops the middle of the image instead of squeezing it: 20 pixels on a width
    // of 15 give the left 8 and the right 7, unscaled.
    const int left = (w + 1) / 2, right = w - left;
    slice(0, left, 0, left);
    slice(iw - right, right, left, right);
  }
}

// Sizes the field's background canvas to `width` (0: the image's own) and paints the skin image
// across it; false when the image gives no size.
bool PaintFieldBackground(CLmSceneObject* owner, CLmCanvas* background, int width, int& w, int& h) {
  const ImageRef image = owner->GetResource(kBackgroundImage, 0);
  w = width > 0 ? width : image.width;
  h = image.height;
  if (w <= 0 || h <= 0) return false;
  background->Resize(w, h);
  background->SetSize(w, h);
  background->Clear();
  DrawThreeSlice(background, image, w, h);
  background->Invalidate();
  return true;
}

// Places the line and gives it a text area of its new size: a size alone would only stretch the
// few pixels it was made with, and the typed digits would scroll out of sight.
void FitLine(CBoldInputLine* line, double x, double y, int w, int h) {
  line->SetSize(w, h);
  line->MoveTo(x, y);
  line->Resize(w, h);
}

// The field's background canvas, as wide as asked (the image when 0) and linked as its body; a
// null canvas when none could be made.
struct FieldBackground {
  CLmCanvas* canvas = nullptr;
  int width = 0;
  int height = 0;
  int imageWidth = 0;
};

FieldBackground MakeFieldBackground(CLmControl* field, int width) {
  const ImageRef image = field->GetResource(kBackgroundImage, 0);
  FieldBackground b;
  b.width = width > 0 ? width : image.width;
  b.height = image.height;
  b.imageWidth = image.width;
  // A missing image leaves width and height at 0, yet the canvas is at least 1 by 1. Layout later
  // stops on the zero size, before it paints or moves anything.
  b.canvas = field->NewCanvas(std::max(b.width, 1), std::max(b.height, 1), 0);
  if (!b.canvas) return b;
  field->SetBody(b.canvas, kLinkPart);
  // The skin lies 0.1 above the field and the line and button 0.2, which keeps text and button in
  // front of it.
  b.canvas->SetZ(field->GetZ() + 0.1);
  return b;
}

CBoldInputLine* MakeLine(CLmControl* owner, int width, int height) {
  auto* line = new CBoldInputLine;
  owner->RegisterObject(line);
  // A line that could not be registered is still ours to delete. The null result leaves the field
  // without a line, and each of its methods checks for that.
  if (!line->IsRegistered()) {
    delete line;
    return nullptr;
  }
  // Callers subtract a border from the image size, so a missing or tiny image would ask for a
  // negative size here.
  line->Create(std::max(width, 1), std::max(height, 1), kLineFlags);
  line->SetBackgroundColour(kLineBackground);
  line->ScrollTo(0);
  line->SetZ(owner->GetZ() + 0.2);
  owner->AddChild(line, kLinkPartNoScaling);
  line->Show();
  line->Activate();
  return line;
}

}  // namespace

// ---- bold input line ----------------------------------------------------------------------------

int CBoldInputLine::OnMessage(EngineMessage* message) {
  // Character messages end here even when the key is refused; passed on, they would reach the base
  // class without the digit filter.
  if (message && message->code == kInputChar) {
    if (const InputState* in = WidgetInputOf(message)) OnChar(*in);
    return 1;
  }
  return CLmInputBox::OnMessage(message);
}

void CBoldInputLine::OnChar(const InputState& state) {
  // The key must be a digit key and the character a digit: shifted digit keys type symbols.
  const unsigned char c = state.character[0];
  if (!IsDigitKey(state.keyDown) || c < '0' || c > '9') return;
  const char text[2] = {static_cast<char>(c), 0};
  AppendText(text);
  // The digit is appended first, so what is sent already holds it.
  if (style_ & kRichSendOnChange) SendLine();
}

// A full line refuses new text and returns 0, but text that only overshoots the limit goes in and
// pushes out the front. With a limit of 6, "1234" plus "567" makes 7, and characters leave from
// the left until no more than 6 remain.
int CBoldInputLine::AppendText(const char* text) {
  if (!text) return 0;
  // Zero or a negative value, such as the initial -1, means no limit.
  const int m = maxLength_;
  if (m > 0 && GetTextLength() >= m) return 0;
  const std::string marked = std::string("<e=b>") + text + "<>";
  const int result = CLmRichEdit::AppendText(marked.c_str());
  if (m > 0 && GetTextLength() > m) {
    while (GetTextLength() > m && first_) DeleteRange(first_, first_->next);
    RequestRedraw();
  }
  return result;
}

void CBoldInputLine::Activate() {
  TakeFocus();
  // Works once: the first activation empties the line and drops the flag, so later ones keep what
  // was typed.
  if (clearOnFocus_) {
    Clear();
    clearOnFocus_ = false;
  }
}

std::string CBoldInputLine::Text() {
  // The array returned by GetText is released here, and a null one reads as empty text.
  std::unique_ptr<char[]> text(GetText());
  return text ? std::string(text.get()) : std::string();
}

// ---- skinned field ------------------------------------------------------------------------------

void CSkinInputField::Create(int width) {
  width_ = width;
  const FieldBackground back = MakeFieldBackground(this, width_);
  background_ = back.canvas;
  if (!background_) return;
  line_ = MakeLine(this, back.width - 4, back.height - 4);
  Layout();
}

void CSkinInputField::SetWidth(int width) {
  width_ = width;
  Layout();
}

void CSkinInputField::Layout() {
  if (!background_) return;
  int w = 0, h = 0;
  if (!PaintFieldBackground(this, background_, width_, w, h)) return;
  if (line_ && w > 4 && h > 4) {
    FitLine(line_, GetX(), GetY(), w - 4, h - 4);
  }
}

void CSkinInputField::Activate() {
  if (line_) line_->Activate();
}

void CSkinInputField::Clear() {
  if (line_) line_->Clear();
}

void CSkinInputField::AppendText(const char* text) {
  if (!line_) return;
  line_->AppendText(text);
  line_->Activate();
}

std::string CSkinInputField::GetText() { return line_ ? line_->Text() : std::string(); }

void CSkinInputField::SetMaxLength(int n) {
  if (line_) line_->SetMaxLength(n);
}

// ---- combo list ---------------------------------------------------------------------------------

bool CComboListMenu::RemoveItem(const char* caption) {
  if (!caption) return false;
  // Walking the links rather than the items lets the first item be removed like the others. Only
  // the first match goes; a second item with the same caption stays.
  for (CLmMenuItem** link = &first_; *link; link = &(*link)->next) {
    CLmMenuItem* item = *link;
    if (item->Caption() != caption) continue;
    *link = item->next;
    // The item is out of both the item chain and the children before it is deleted, so neither
    // keeps a pointer to it.
    RemoveChild(item->GetId());
    DeleteObject(item, false);
    LayoutItems();
    return true;
  }
  return false;
}

// ---- combo field --------------------------------------------------------------------------------

void CComboInputField::Create(int width) {
  width_ = width;
  const FieldBackground back = MakeFieldBackground(this, width_);
  background_ = back.canvas;
  if (!background_) return;
  // This width is provisional: Layout replaces it with the field's width less the real width of
  // the button.
  line_ = MakeLine(this, back.imageWidth - 20, back.height - 4);
  auto* button = new CLmButton;
  RegisterObject(button);
  if (button->IsRegistered()) {
    EngineMessage press;
    button->Create(GetResource(kDropImage, 0),
                   &MakeEngineMessage(press, static_cast<int>(GetId()), kDropPressed, 0, 0), 0, kObjPixelHitTest);
    button->SetSendOnPress();
    button->SetSound(1, "SndTouchButton");
    button->SetSound(2, "SndHitButton");
    button->SetZ(GetZ() + 0.2);
    AddChild(button, kLinkPartNoScaling);
    button->Show();
    button_ = button;
  } else {
    delete button;
  }
  Layout();
}

void CComboInputField::Layout() {
  if (!background_) return;
  int w = 0, h = 0;
  if (!PaintFieldBackground(this, background_, width_, w, h)) return;
  // At x = 200 with w = 100 the field spans 150 to 250. A button 18 wide is centred at 242, one
  // pixel past the right edge, and the line gets the remaining 82, centred at 191. Without a
  // button the line takes the full width.
  const double left = GetX() - w / 2.0, right = left + w;
  double buttonWidth = 0;
  if (button_) {
    buttonWidth = button_->GetWidth();
    button_->MoveTo(right + 1 - buttonWidth / 2, GetY());
  }
  if (line_ && w - buttonWidth > 0 && h > 4) {
    const int lw = w - static_cast<int>(buttonWidth);
    FitLine(line_, left + lw / 2.0, GetY(), lw, h - 4);
  }
}

void CComboInputField::SetWidth(int width) {
  width_ = width;
  Layout();
}

void CComboInputField::AppendText(const char* text) {
  if (!line_) return;
  line_->AppendText(text);
  line_->Activate();
}

void CComboInputField::Clear() {
  if (line_) line_->Clear();
}

void CComboInputField::AddEntry(const char* text) {
  if (!text) return;
  // The popup is made with the first entry; until then ToggleList has nothing to open.
  if (!menu_) {
    auto* menu = new CComboListMenu;
    RegisterObject(menu);
    if (!menu->IsRegistered()) {
      delete menu;
      return;
    }
    const int w = (width_ > 0 ? width_ : GetResource(kBackgroundImage, 0).width) - 2;
    menu->Create(w, 20, 12, 0x2E7412);
    menu->MakeSystemLayer();
    menu->SetRootFlag(true);
    menu->SetZ(95000.0);
    menu->Hide();
    menu_ = menu;
  }
  // A seventh entry pushes out the oldest. Its menu item goes first, because the item's message
  // and the caption passed here both point into the string that pop_front frees.
  if (entries_.size() >= kMaxEntries) {
    menu_->RemoveItem(entries_.front().c_str());
    entries_.pop_front();
  }
  entries_.emplace_back(text);
  EngineMessage pick;
  // The message carries the address of the text inside entries_. List nodes do not move when
  // others come or go; in a vector this pointer could dangle.
  MakeEngineMessage(pick, static_cast<int>(GetId()), kEntryPicked, reinterpret_cast<LmParam>(entries_.back().c_str()),
                    0);
  menu_->AddItem(text, &pick, 0xA40755, 0);
}

void CComboInputField::ToggleList() {
  if (!menu_) return;
  if (menu_->IsShown()) {
    menu_->Hide();
    return;
  }
  menu_->SetFocusObject(menu_->GetId());
  // Aligns the right edges and hangs the menu from the button's bottom: with the button's right at
  // 251 and a menu 98 wide, the centre is 202.
  if (button_) menu_->MoveTo(button_->GetRight() - menu_->GetWidth() / 2, button_->GetBottom() + menu_->GetHeight() / 2);
  menu_->Show();
  menu_->LayoutItems();
}

void CComboInputField::Activate() {
  if (line_) line_->Activate();
}

std::string CComboInputField::GetText() { return line_ ? line_->Text() : std::string(); }

int CComboInputField::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  if (message->code == kDropPressed) {
    ToggleList();
  } else if (message->code == kEntryPicked) {
    // The text is one of our entries; copy it before the list may change.
    const std::string text = message->param1 ? reinterpret_cast<const char*>(message->param1) : "";
    // AppendText only adds, so the typed text has to go first for the picked entry to replace it.
    Clear();
    AppendText(text.c_str());
    if (menu_) menu_->Hide();
  }
  return CLmControl::OnMessage(message);
}
