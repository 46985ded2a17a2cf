// The chat box: list creation and painting, line and notice appends, the face panel.
#include "frame/ui/ChatBox.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/objects/InputState.h"
#include "engine/objects/LmButton.h"
#include "frame/ui/ChatRichEdit.h"
#include "frame/ui/FacePage.h"
#include "frame/ui/InputBar.h"
#include "frame/ui/SkinPopupMenu.h"
#include "frame/ui/SystemBar.h"
#include "platform/core/Gbk.h"

namespace {

// The chat list: the chat dialect with a settable font-size cap (tags never draw larger).
class CChatList : public CChatRichEdit {
 public:
  // Raises or lowers the inherited cap, which the chat dialect applies when it parses a size tag;
  // text already in the list is not parsed again.
  void SetFontCap(int cap) { maxFontSize_ = cap; }
};

constexpr std::uint32_t kChatListFlags = 1039;
constexpr std::uint32_t kTransparent = 0xFF00FF;

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Puts the dialect's "#" escape before characters that would start or end markup: "<e=b>hi"
// becomes "#<e=b#>hi" and "#r" becomes "##r".
std::string EscapeUserChat(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A two-byte character is copied whole, so its second byte is never tested as markup. A lead
    // byte at the very end has no partner and is copied alone.
    if (plat::IsGbkLead(c) && i + 1 < n) {
      out += text[i];
      out += text[++i];
      continue;
    }
    if (c == '<' || c == '>') {
      out += '#';
      out += text[i];
      continue;
    }
    if (c == '#') {
      const unsigned char next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
      const unsigned char after = i + 2 < n ? static_cast<unsigned char>(text[i + 2]) : 0;
      // A face code is "#" and four bytes, never a letter or two digits first; those would be
      // colour letters or plain text, and the escapes are the dialect's own.
      const bool face = n - i >= 5 && !IsAsciiLetter(next) && !(IsAsciiDigit(next) && IsAsciiDigit(after)) &&
                        next != '#' && next != '/' && next != '<' && next != '>';
      // "#1abc" keeps its "#", while "#12ab" (two digits) and "#1ab" (too short) get a second one.
      // Only the "#" itself is copied here; the bytes after it still pass through the loop, so a
      // "<" among them is escaped too.
      if (!face) out += '#';
      out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

int CChatBox::OnCreate() {
  SetName(kChatBoxName);
  auto* list = new CChatList;
  RegisterObject(list);
  if (!list->IsRegistered()) {
    delete list;
    // The box stays usable without a list: the other methods test list_ before they touch it.
    return 1;
  }
  list_ = list;
  AddChild(list_, kLinkOwned);
  list_->Create(100, 50, kChatListFlags, 512);
  list_->SetBackgroundColour(kTransparent);
  list_->Show();
  list->SetFontCap(kChatFontCap);
  list_->SetFontSize(12);
  list_->SetTextColour(0);
  list_->SetRowSpacing(5);
  Layout();
  return 1;
}

void CChatBox::Layout() {
  // Comes before the list check because the panel's place depends on the system bar, not on the
  // list.
  PlaceFacePanel();
  if (!list_) return;
  const int w = static_cast<int>(GetWidth());
  const int h = static_cast<int>(GetHeight());
  list_->MoveTo(GetX(), GetY());
  if (w < 1 || h < 1) return;
  list_->ResizeBackground(w, h);
  const ImageRef top = GetResource("SystemChatBox1", 0);
  const ImageRef rest = GetResource("SystemChatBox2", 0);
  int y = 0;
  if (top.image) {
    list_->DrawOnBackground(top, 0, 0, w, top.height);
    y = top.height;
  }
  // Bounded by the height: an image of no height cannot loop.
  if (rest.image && rest.height > 0) {
    // With a height of 300, a top image of 40 and a repeat of 100, the tiles start at 40, 140 and
    // 240, and the last runs past the bottom. Without the top image they start at 0.
    for (; y < h; y += rest.height) list_->DrawOnBackground(rest, 0, y, w, rest.height);
  }
  list_->SetMargins(0, 3);
  list_->Resize(w - 12, h - 7);
  Invalidate();
}

void CChatBox::ToggleFacePanel() {
  auto* button = dynamic_cast<CLmButton*>(FindObjectByName(kFaceButtonName));
  if (!facePanel_) {
    auto* panel = new CFacePage;
    RegisterObject(panel);
    if (!panel->IsRegistered()) {
      delete panel;
      return;
    }
    facePanel_ = panel;
    AddChild(facePanel_, kLinkOwned);
    facePanel_->Create(10, 8, 32, 2);
    facePanel_->Show();
    facePanel_->SetRootFlag(true);
    // Losing the focus comes back to OnMessage as kFacePanelLostFocus, which is how a click
    // elsewhere closes the panel.
    facePanel_->AddHandler(kInputLostFocus, static_cast<int>(GetId()), chatbox_code::kFacePanelLostFocus, 0, 0);
    PlaceFacePanel();
    // Done only when the panel is made; loading again on a later opening would add each face
    // twice.
    LoadFaceIndex();
    SetFocusObject(facePanel_->GetId());
    if (button) button->SetChecked(true);
  } else if (button && button->IsChecked()) {
    // Whether to close is decided by the button's check mark, not by the panel's visibility, so
    // the two must change together. Hiding comes before the focus change, so a lost-focus message
    // then finds the panel hidden and only clears the mark.
    facePanel_->Hide();
    SetFocusObject(0);
    button->SetChecked(false);
  } else {
    facePanel_->Show();
    PlaceFacePanel();
    SetFocusObject(facePanel_->GetId());
    if (button) button->SetChecked(true);
  }
  facePanel_->Invalidate();
}

void CChatBox::LoadFaceIndex() {
  if (!facePanel_) return;
  const std::uint8_t* bytes = GetResourceBytes("表情索引.text");
  if (!bytes) return;
  // Reads up to the first zero byte, so the resource must contain one.
  const std::string index(reinterpret_cast<const char*>(bytes));
  std::size_t start = 0;
  // Entries have the form name=number, separated by "|": "ab01=3|ab02=5" adds face "ab01" with
  // code "#ab01" and number 3, then the second likewise. Entries without "=" are skipped, and a
  // trailing "|" just yields an empty one.
  while (start <= index.size()) {
    std::size_t end = index.find('|', start);
    if (end == std::string::npos) end = index.size();
    const std::string entry = index.substr(start, end - start);
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      const std::string name = entry.substr(0, eq);
      const std::string code = "#" + name;
      facePanel_->AddFace(name.c_str(), code.c_str(), std::atoi(entry.c_str() + eq + 1));
    }
    start = end + 1;
  }
  facePanel_->ShowPage();
}

void CChatBox::PlaceFacePanel() {
  if (!facePanel_) return;
  auto* bar = dynamic_cast<CSystemBar*>(FindObjectByName(kSubSystemName));
  if (!bar) return;
  const LmRect r = bar->GetRect();
  const double w = facePanel_->GetWidth(), h = facePanel_->GetHeight();
  // Leaves 50 pixels to the bar's right edge and rests the panel on top of the input bar. With
  // right 1000, bottom 700, an input bar of 120 and a panel of 320 by 256, the centre is (790,
  // 452).
  facePanel_->MoveTo(r.right - w / 2 - 50, r.bottom - bar->GetInputBarHeight() - h / 2);
  facePanel_->SetZ(kZSidePopup);
}

void CChatBox::ClearList() {
  if (list_) list_->Clear();
}

void CChatBox::AppendLine(const char* text) {
  if (!list_ || !text) return;
  // Clears size, face, bold, italic, underline and colour, so that a style left on the list cannot
  // colour the new line.
  list_->ResetView();
  list_->AppendText(text);
  list_->ScrollToEnd();
}

void CChatBox::AppendNotice(const char* text) {
  if (!list_ || !text) return;
  // Valid because OnCreate, the one place that sets list_, always makes a CChatList.
  auto* list = static_cast<CChatList*>(list_);
  list_->ResetView();
  // Links are switched on for this one append and put back as found, so a list with links off
  // keeps them off for chat lines.
  const bool linksWereOn = (list_->GetStyle() & kRichLinks) != 0;
  if (!linksWereOn) list_->EnableLinks(true);
  // The notice may draw large; chat lines after it keep the chat cap.
  const int cap = list_->GetMaxFontSize();
  list->SetFontCap(kNoticeFontCap);
  list_->AppendText(text);
  list_->ScrollToEnd();
  if (!linksWereOn) list_->EnableLinks(false);
  list->SetFontCap(cap);
}

int CChatBox::OnMessage(EngineMessage* message) {
  if (!message || message->code != chatbox_code::kFacePanelLostFocus) return CLmControl::OnMessage(message);
  auto* button = dynamic_cast<CLmButton*>(FindObjectByName(kFaceButtonName));
  if (facePanel_ && facePanel_->IsShown()) {
    // When the click that took the focus fell on the face button, panel and check mark stay as
    // they are: ToggleFacePanel then sees a checked button and closes the panel. Closing it here
    // as well would make that same click open it again.
    const auto* input = reinterpret_cast<const InputState*>(message->param2);
    // A click on the face button toggles the panel by itself.
    if (input && button && button->HitTest(input->x, input->y)) return 1;
    if (button) button->SetChecked(false);
    facePanel_->Hide();
    facePanel_->Invalidate();
    return 1;
  }
  if (button) button->SetChecked(false);
  return 1;
}
