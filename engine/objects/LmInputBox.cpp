// The input box: a caret-mode rich edit that takes typed characters and editing keys, sends its
// line on Enter, keeps a history of sent lines and limits its length.
#include <cstring>
#include <string>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmWidgetInput.h"

namespace {

constexpr const char* kObjectText = "[控件]";

}  // namespace

int CLmInputBox::Create(int width, int height, std::uint32_t styleFlags) {
  const int ok = CLmRichEdit::Create(width, height, styleFlags | 0x24006, 0x200);
  SetFontSize(height - 2);
  SetRootFlag(true);
  AddSelfHandler(kInputChar);
  RequestRedraw();
  return ok;
}

// A zero target or code turns sending off, and Enter then puts a line break into the text.
void CLmInputBox::SetSendTarget(std::uint32_t target, int code, bool hideAfterSend) {
  sendTarget_ = target;
  sendCode_ = code;
  hideAfterSend_ = hideAfterSend;
}

int CLmInputBox::OnMessage(EngineMessage* message) {
  const InputState* in = message ? WidgetInputOf(message) : nullptr;
  if (in && (message->code == kInputKeyDown || message->code == kInputChar)) {
    if (message->code == kInputKeyDown)
      OnKeyMessage(in->keyDown, in->keyFlags);
    else
      OnTextMessage(in->character);
    return 1;
  }
  return CLmRichEdit::OnMessage(message);
}

// Counts bytes, not characters: two for a two-byte node, one for a one-byte node and six for any
// other, which is kObjectText with two bytes for each of its two characters.
int CLmInputBox::GetTextLength() {
  int length = 0;
  for (RichTextNode* n = first_; n; n = n->next)
    length += (n->flags & kNodeTwoBytes) ? 2 : (n->flags & kNodeOneByte) ? 1 : 6;
  return length;
}

// The caller owns the returned array and frees it with delete[]. A two-byte node holds its first
// byte in the low half of the code, so the low byte is written first.
char* CLmInputBox::GetText() {
  std::string out;
  for (RichTextNode* n = first_; n; n = n->next) {
    if (n->flags & kNodeTwoBytes) {
      out += static_cast<char>(n->code & 0xFF);
      out += static_cast<char>((n->code >> 8) & 0xFF);
    } else if (n->flags & kNodeOneByte) {
      out += static_cast<char>(n->code & 0xFF);
    } else {
      out += kObjectText;
    }
  }
  char* buffer = new char[out.size() + 1];
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return buffer;
}

int CLmInputBox::AppendText(const char* text) {
  if (!text || !*text) return 0;
  // A selection the text replaces goes first, so that the limit counts what stays and the place
  // the text goes in is a node that still exists.
  if (HasSelection() && (style_ & kRichCaretMode)) DeleteForward();
  if (maxLength_ > 0 && GetTextLength() >= maxLength_) {
    OnLengthLimit();
    return 0;
  }
  // Where the text goes in: the excess is cut from what was just inserted, not from the end.
  RichTextNode* after = (style_ & kRichCaretMode) ? caret_ : nullptr;
  const int result = CLmRichEdit::AppendText(text);
  if (maxLength_ > 0) {
    while (GetTextLength() > maxLength_ && first_) {
      // Walks back from the caret, or from the end if there is none. With a limit of 10, 8 bytes
      // present and 5 one-byte characters inserted, the last 3 of them go and the first 2 stay. A
      // two-byte character goes whole, so the length can end one below the limit.
      RichTextNode* victim = after ? FindPrevNode(after) : last_;
      if (!victim) break;
      RichTextNode* caret = caret_;
      DeleteRange(victim, victim->next);
      // The caret is put back where it stood before DeleteRange; if that was the deleted node, it
      // goes to the one after the insertion.
      caret_ = caret == victim ? after : caret;
    }
    RequestRedraw();
  }
  return result;
}

// Returns true when the key is used up; on false OnKeyMessage passes it to OnKeyDown. Up and down
// browse in a single-line box that has the history style and stored lines, and move the caret
// otherwise.
bool CLmInputBox::OnKey(std::uint32_t key, std::uint32_t) {
  const bool history = (style_ & kRichSingleLine) && (style_ & kRichHistory) && !history_.empty();
  switch (key) {
    case 8:
      DeleteBackward();
      if (style_ & kRichSendOnChange) SendLine();
      return true;
    case 9:
      OnTab();
      return true;
    case 13:
      OnEnter();
      return true;
    case 27:
      OnEscape();
      return true;
    case 37:
      MoveCaretLeft();
      return true;
    case 38:
      if (history)
        BrowseHistory(-1);
      else
        MoveCaretUp();
      return true;
    case 39:
      MoveCaretRight();
      return true;
    case 40:
      if (history)
        BrowseHistory(1);
      else
        MoveCaretDown();
      return true;
    case 46:
      DeleteForward();
      if (style_ & kRichSendOnChange) SendLine();
      return true;
    case 86:
      if (CLmRichHost* host = GetLmRichHost(); !host || !host->IsControlDown()) return false;
      OnPaste();
      return true;
    default:
      return false;
  }
}

void CLmInputBox::BrowseHistory(int step) {
  const int count = static_cast<int>(history_.size());
  Clear();
  // In C++ the remainder of a negative number is not positive, so count is added to wrap
  // backwards: index 0, step -1 and 3 lines give 2. The history must not be empty, which OnKey
  // checks.
  historyIndex_ = ((historyIndex_ + step) % count + count) % count;
  AppendText(history_[static_cast<std::size_t>(historyIndex_)].c_str());
  // Selected so that text typed next replaces the recalled line, as AppendText deletes a selection
  // first in caret mode.
  SelectAll();
}

void CLmInputBox::OnEnter() {
  if (!(style_ & kRichSingleLine) || sendTarget_ == 0 || sendCode_ == 0) {
    AppendText("\r\n");
    return;
  }
  SendLine();
  if (hideAfterSend_) {
    Hide();
    Invalidate();
  }
}

void CLmInputBox::SendLine() {
  char* text = GetText();
  AddHistory(text);
  if (sendTarget_ == 0 || sendCode_ == 0) {
    delete[] text;
    return;
  }
  EngineMessage m;
  // The text buffer goes with the message and is not freed here afterwards, so the receiver has to
  // take it over; without a target it is freed above.
  SendNow(MakeEngineMessage(m, static_cast<int>(sendTarget_), sendCode_, reinterpret_cast<LmParam>(text),
                            reinterpret_cast<LmParam>(this)));
}

void CLmInputBox::AddHistory(const std::string& text) {
  // A password line is not kept.
  if (!(style_ & kRichHistory) || (style_ & kRichPassword)) return;
  history_.push_back(text);
  historyIndex_ = static_cast<int>(history_.size()) - 1;
}

void CLmInputBox::OnTextMessage(const unsigned char* character) {
  if (!character || !character[0]) return;
  char text[3] = {static_cast<char>(character[0]), 0, 0};
  if (character[0] >= 0x81) {
    // A lead byte without its second byte is dropped, so that no half character enters the text.
    if (!character[1]) return;
    text[1] = static_cast<char>(character[1]);
  }
  AppendText(text);
  if (style_ & kRichSendOnChange) SendLine();
}

void CLmInputBox::OnKeyMessage(std::uint32_t key, std::uint32_t keyFlags) {
  // The hint goes before the key acts, otherwise Backspace or an arrow would work on hint text as
  // if it were input.
  if (hint_) {
    Clear();
    hint_ = false;
  }
  if (!OnKey(key, keyFlags)) OnKeyDown(key, keyFlags);
}

void CLmInputBox::OnPaste() {
  Paste();
  if (style_ & kRichSendOnChange) SendLine();
}

void CLmInputBox::OnTab() {
  if (tab_) tab_->TakeFocus();
}

void CLmInputBox::OnEscape() { SetFocusObject(0); }

void CLmInputBox::SetPassword(bool on) {
  if (on)
    style_ |= kRichPassword;
  else
    style_ &= ~kRichPassword;
}

void CLmInputBox::TakeFocus() {
  BringToFront();
  SetFocusObject(GetId());
  if (hint_) {
    Clear();
    hint_ = false;
  }
  // Comes after Clear, so that caret_ is read as it stands once the hint is gone.
  ShowCaret(caret_);
}

void CLmInputBox::DisableInput() {
  style_ &= ~kRichEditable;
  RemoveHandler(kInputChar);
  RemoveHandler(kInputKeyDown);
}

void CLmInputBox::EnableInput() {
  style_ |= kRichEditable;
  AddSelfHandler(kInputChar);
  AddSelfHandler(kInputKeyDown);
}

void CLmInputBox::SetHintText(const char* text, std::uint32_t colour) {
  Clear();
  const std::uint32_t previous = style0_.colour;
  // Inserted text takes its colour from style0_, so the hint's colour is set for the append below
  // and then taken back.
  style0_.colour = colour;
  // A hint is not input: the length limit is not its to meet.
  CLmRichEdit::AppendText(text);
  hint_ = true;
  style0_.colour = text_ ? text_->GetPenColour() : previous;
}

void CLmInputBox::OnButtonDown(int x, int y) {
  CLmRichEdit::OnButtonDown(x, y);
  if (hint_) {
    Clear();
    hint_ = false;
  }
}
