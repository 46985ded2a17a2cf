/*
 * Turns marked-up chat text into styled characters, links and face pictures, and opens links
 * through one opener shared by the whole program. ProcessText walks the string and offers each "#"
 * code or "<...>" tag to ParseTag and ParseObjectTag; what neither accepts is shown as text. Tags
 * alter the current style, and a link tag may also move consumeTo_ past the text it used up, where
 * reading then resumes. The style from before the text returns at its end, so tags do not leak
 * into the next append. Opening does nothing until an opener is set, and folders also need a root.
 */
#include "frame/ui/ChatRichEdit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmWidget.h"
#include "engine/objects/ObjectModule.h"
#include "platform/shell/DesktopOpen.h"

namespace {

// Not owned: whoever sets an opener must keep it alive until it is replaced.
CChatUrlOpener* urlOpener = nullptr;
std::string folderRoot;

bool IsLocalPath(const std::string& t) {
  return (t.size() > 2 && t[1] == ':' && t[2] == '\\') || (!t.empty() && t[0] == '/');
}

// True when `path` names an existing folder inside the root tree.
bool InsideFolderRoot(const std::string& path) {
  // With no root set, no folder opens at all.
  if (folderRoot.empty()) return false;
  std::string p = path, r = folderRoot;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::replace(r.begin(), r.end(), '\\', '/');
  const std::filesystem::path np = std::filesystem::path(p).lexically_normal();
  const std::filesystem::path nr = std::filesystem::path(r).lexically_normal();
  // Both paths are normalised first, so ".." steps cannot hide. With root "/game",
  // "/game/log/../../etc" becomes "/etc", whose relative path starts with ".." and is refused,
  // while "/game/img" gives "img". An empty result means the two have no common base, such as
  // different drives.
  const auto rel = np.lexically_relative(nr);
  if (rel.empty() || *rel.begin() == "..") return false;
  std::error_code ec;
  // The error_code form makes a failed lookup count as no folder instead of throwing.
  return std::filesystem::is_directory(np, ec);
}

constexpr std::uint32_t kBold = 0x80, kUnderline = 0x20, kItalic = 0x10;
constexpr const char* kDefaultFace = "宋体";

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string ValueUpToSemicolon(const char* from) {
  const char* end = std::strchr(from, ';');
  return end ? std::string(from, end) : std::string(from);
}

// Empty parts are kept, so positions hold: "a,,b" gives three parts, and empty text gives one
// empty part.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Anything that is not a hex digit counts as 0.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// atoi without overflow: digits beyond an int's range saturate.
int Number(const char* p) {
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long v = 0;
  // Capping at each step keeps v * 10 far inside a long long however many digits follow. The final
  // clamp then turns "99999999999" into 2147483647, and its negative into the lowest int.
  for (; IsDigit(static_cast<unsigned char>(*p)); ++p) v = std::min<long long>(v * 10 + (*p - '0'), 1LL << 31);
  v = negative ? -v : v;
  return static_cast<int>(std::clamp<long long>(v, -2147483647LL - 1, 2147483647LL));
}

// Cuts a face name to the style's field, never inside a two-byte character.
std::string FitFace(const std::string& name) {
  std::size_t used = 0;
  while (used < name.size()) {
    const std::size_t step = static_cast<unsigned char>(name[used]) >= 0x81 ? 2 : 1;
    // The last byte of the field is kept for the ending zero. A two-byte character that would not
    // fit is left out whole, as is a lead byte with nothing after it.
    if (used + step > static_cast<std::size_t>(kRichFaceBytes - 1) || used + step > name.size()) break;
    used += step;
  }
  return name.substr(0, used);
}

}  // namespace

void SetChatUrlOpener(CChatUrlOpener* opener) { urlOpener = opener; }
bool HasChatUrlOpener() { return urlOpener != nullptr; }

void InstallDesktopChatUrlOpener() {
  class DesktopOpener final : public CChatUrlOpener {
   public:
    bool OpenFolder(const std::string& path) override {
      std::string native = path;
      std::replace(native.begin(), native.end(), '\\', '/');
      return plat::OpenWithDesktop(native);
    }
    void OpenInBrowser(const std::string& url) override { plat::OpenWithDesktop(url); }
  };
  // Static, because the pointer handed over must stay valid for as long as links can be clicked.
  static DesktopOpener opener;
  SetChatUrlOpener(&opener);
}
void SetChatFolderRoot(const std::string& root) { folderRoot = root; }

void CChatRichEdit::Resize(int width, int height) {
  CLmRichEdit::Resize(width, height);
  if (vbar_ && vbar_->Object()) vbar_->Object()->MoveBy(5, 0);
}

void CChatRichEdit::DrawOnBackground(ImageRef image, int x, int y, int width, int height) {
  if (!back_ || !image.image) return;
  // An image at least as wide as the target is drawn whole, squeezed if need be. A narrower one
  // keeps its ends: 20 pixels on a width of 100 become 10, a two-pixel column stretched to 80, and
  // 10.
  if (image.width >= width) {
    back_->DrawImage(&image, x, y, width, height, 0, 1.0);
    back_->Invalidate();
    return;
  }
  const int half = image.width / 2;
  ImageRef part = image;
  part.width = half;
  back_->DrawImage(&part, x, y, half, height, 0, 1.0);
  part.sourceX = image.sourceX + half;
  part.width = std::min(2, image.width - half);
  back_->DrawImage(&part, x + half, y, width - 2 * half, height, 0, 1.0);
  part.sourceX = image.sourceX + image.width - half;
  part.width = half;
  back_->DrawImage(&part, x + width - half, y, half, height, 0, 1.0);
  back_->Invalidate();
}

void CChatRichEdit::ProcessText(const char* text) {
  if (!text) return;
  // This copy serves twice: "<>" returns to it in the middle of the text, and the end of the text
  // restores it.
  saved_ = style0_;
  runFirst_ = runLast_ = nullptr;
  runCount_ = 0;
  parseText_ = text;
  parseLength_ = std::strlen(text);
  parsePos_ = 0;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const std::size_t n = parseLength_;
  // Each branch moves parsePos_ on by at least one byte, which is what ends the loop; a new branch
  // has to do the same.
  while (parsePos_ < n) {
    const std::size_t p = parsePos_;
    const unsigned char c = t[p];
    const unsigned char next = p + 1 < n ? t[p + 1] : 0;
    if (c == '#') {
      if (next == '#' || next == '/' || next == '<' || next == '>') {
        // Undoes the escape written by EscapeUserChat: only the second character is shown, and it
        // is not looked at as markup.
        AddCharNode(p + 1);
        parsePos_ = p + 2;
        continue;
      }
      if (IsLetter(next)) {
        const char body[3] = {'#', static_cast<char>(next), 0};
        // Both marks start just past the tag. A link tag may push consumeTo_ further, and the
        // larger position wins after ParseTag.
        tagEnd_ = consumeTo_ = p + 2;
        if (ParseTag(body)) {
          parsePos_ = std::max(p + 2, consumeTo_);
          continue;
        }
      } else if (!(IsDigit(next) && p + 2 < n && IsDigit(t[p + 2])) && n - p >= 5) {
        // A face code is "#" and four bytes. Two digits after the "#" rule it out, as does too
        // little text, matching the test in EscapeUserChat.
        const std::string body(text + p, 5);
        if (ParseObjectTag(body.c_str())) {
          parsePos_ = p + 5;
          continue;
        }
      }
      parsePos_ = p + 1;  // the "#" as text
      AddCharNode(p);
      continue;
    }
    if (c == '<') {
      const char* close = static_cast<const char*>(std::memchr(text + p + 1, '>', n - p - 1));
      // Without a closing ">" the "<" is ordinary text.
      if (!close) {
        AddCharNode(p);
        parsePos_ = p + 1;
        continue;
      }
      if (close == text + p + 1) {
        // Goes back to the style the whole text began with, not one level up: in "<e=b><e=i>x<>y"
        // the y is neither bold nor italic.
        style0_ = saved_;
        parsePos_ = p + 2;
        continue;
      }
      const std::string body(text + p + 1, close);
      const std::size_t after = static_cast<std::size_t>(close - text) + 1;
      tagEnd_ = consumeTo_ = after;
      // Style and link keys are tried first; only a body ParseTag does not take can name an
      // object.
      if (ParseTag(body.c_str()) || ParseObjectTag(body.c_str())) {
        parsePos_ = std::max(after, consumeTo_);
        continue;
      }
      AddCharNode(p);
      parsePos_ = p + 1;
      continue;
    }
    // Carriage returns are dropped, so "\r\n" leaves just the line feed.
    if (c == '\r') {
      parsePos_ = p + 1;
      continue;
    }
    const int used = AddCharNode(p);
    // A character may use more than one byte; a result of 0 still counts as one, so that the loop
    // moves on.
    parsePos_ = p + static_cast<std::size_t>(used > 0 ? used : 1);
  }
  LayoutNewNodes();
  style0_ = saved_;
  // The text belongs to the caller and may be gone after this call; TakeLinkToClose refuses to run
  // while the pointer is null.
  parseText_ = nullptr;
  parseLength_ = parsePos_ = 0;
}

// Makes a link of the text between the tag and the next "<>", using it as both address and
// caption. In "<e=l>page<>x" the text starts at 5 and "<" is at 9, so consumeTo_ becomes 11 and
// reading resumes at "x".
bool CChatRichEdit::TakeLinkToClose() {
  if (!(style_ & kRichLinks) || !parseText_) return false;
  const std::size_t from = std::max(tagEnd_, consumeTo_);
  if (from >= parseLength_) return false;
  const char* start = parseText_ + from;
  const std::size_t rest = parseLength_ - from;
  const char* lt = static_cast<const char*>(std::memchr(start, '<', rest));
  // The first "<" found must begin the "<>" itself, so another tag inside the text means no link.
  // The length test comes before lt[1] to stay within the text.
  if (!lt || static_cast<std::size_t>(lt - parseText_) + 1 >= parseLength_ || lt[1] != '>') return false;
  if (std::memchr(start, '>', static_cast<std::size_t>(lt - start))) return false;
  const std::string target(start, lt);
  AddLinkText(target, target, "");
  consumeTo_ = static_cast<std::size_t>(lt - parseText_) + 2;
  return true;
}

// Keys are searched for anywhere in the body, so one tag can set several things, as in
// "e=u;c=255". The result says whether any part was understood; on false the caller shows the "<"
// or "#" as text.
bool CChatRichEdit::ParseTag(const char* body) {
  if (!body) return false;
  // Such a tag is swallowed whole, without any effect on style or text.
  if (std::strstr(body, "notify")) return true;
  bool taken = false;
  if (std::strstr(body, "e=b")) style0_.flags |= kBold, taken = true;
  if (std::strstr(body, "e=u")) style0_.flags |= kUnderline, taken = true;
  if (std::strstr(body, "e=i")) style0_.flags |= kItalic, taken = true;
  if (const char* k = std::strstr(body, "c=")) {
    style0_.colour = static_cast<std::uint32_t>(Number(k + 2));
    taken = true;
  }
  if (const char* k = std::strstr(body, "color=")) {
    const char* v = k + 6;
    int d[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6 && v[i]; ++i) d[i] = Hex(v[i]);
    // Digits come in red, green, blue order but red goes in the low byte: "ff8000" gives 255 + 128
    // * 256 = 33023. Missing digits count as 0.
    style0_.colour = static_cast<std::uint32_t>((d[0] * 16 + d[1]) + (d[2] * 16 + d[3]) * 256 + (d[4] * 16 + d[5]) * 65536);
    taken = true;
  }
  // Only the first "#" followed by a letter is considered, in either case. A letter outside the
  // table changes nothing and does not count as understood.
  for (const char* k = std::strchr(body, '#'); k; k = std::strchr(k + 1, '#')) {
    if (!IsLetter(static_cast<unsigned char>(k[1]))) continue;
    static constexpr struct {
      char letter;
      std::uint32_t colour;
    } kColours[] = {{'w', 0xFFFFFF}, {'b', 0xFF0000}, {'k', 0}, {'r', 0x0000FF}, {'g', 0x00FF00}, {'y', 0x00FFFF}};
    const char letter = static_cast<char>(k[1] | 0x20);
    for (const auto& e : kColours)
      if (letter == e.letter) style0_.colour = e.colour, taken = true;
    break;
  }
  // Sizes from outside text stay between 1 and the cap: node sizes are 16-bit.
  auto setSize = [this](long long pixels) {
    // The inner max keeps the range valid even for a cap below 1, where clamp would otherwise be
    // undefined.
    style0_.fontSize = static_cast<int>(std::clamp<long long>(pixels, 1, std::max(maxFontSize_, 1)));
  };
  if (const char* k = std::strstr(body, "s=")) {
    // Converts 1440ths of an inch to pixels at 96 per inch: "s=240" gives 16. The product is
    // formed in a long long because Number may return the largest int.
    setSize(static_cast<long long>(Number(k + 2)) * 96 / 1440);
    taken = true;
  }
  if (const char* k = std::strstr(body, "size=")) {
    setSize(Number(k + 5));
    taken = true;
  }
  if (style0_.flags & kBold) setSize(static_cast<long long>(style0_.fontSize) + 1);
  if (const char* k = std::strstr(body, "face=")) {
    const std::string face = FitFace(ValueUpToSemicolon(k + 5));
    // FitFace leaves at least one byte free, so the zeros written first always end the name.
    std::memset(style0_.face, 0, sizeof style0_.face);
    std::memcpy(style0_.face, face.data(), face.size());
    taken = true;
  }
  if (std::strstr(body, "e=l")) {
    // The result is ignored on purpose of the flow here: when no link can be made the tag still
    // disappears and the text after it is read normally.
    TakeLinkToClose();
    taken = true;
  }
  if (std::strstr(body, "url=l")) {
    TakeLinkToClose();
    taken = true;
  }
  if (const char* k = std::strstr(body, "url=")) {
    const std::string value = ValueUpToSemicolon(k + 4);
    if (style_ & kRichLinks)
      AddLinkText(value, value, "");
    else
      AddPlainText(value);
    taken = true;
  }
  if (const char* k = std::strstr(body, "url_text=")) {
    const std::vector<std::string> parts = SplitCommas(ValueUpToSemicolon(k + 9));
    // The parts are address, caption and an optional third value. With links off only the caption
    // appears, and with fewer than two parts this key does not count as understood.
    if (parts.size() >= 2) {
      if (style_ & kRichLinks)
        AddLinkText(parts[0], parts[1], parts.size() >= 3 ? parts[2] : std::string());
      else
        AddPlainText(parts[1]);
      taken = true;
    }
  }
  if (const char* k = std::strstr(body, "url_load=")) {
    if (style_ & kRichUrlLoad) {
      const std::vector<std::string> parts = SplitCommas(ValueUpToSemicolon(k + 9));
      if (parts.size() >= 2) {
        const int flag = parts.size() >= 3 ? Number(parts[2].c_str()) : 0;
        taken = LoadUrl(parts[0].c_str(), parts[1].c_str(), flag, parts.size() >= 4 ? parts[3].c_str() : nullptr) != 0;
      }
    }
  }
  return taken;
}

bool CChatRichEdit::ParseObjectTag(const char* body) {
  if (!body) return false;
  // Bodies without "#" are left to the base class; only face codes are handled here.
  if (!std::strchr(body, '#')) return CLmRichEdit::ParseObjectTag(body);
  if (std::strlen(body) < 5) return false;
  // Skips the first byte and takes the next four, so "#1abc" looks for the image "kdf1abc".
  const std::string code(body + 1, 4);
  const std::string image = "kdf" + code;
  // An unknown code stays text; no widget is made for it.
  if (!GetResource(image.c_str(), 0).image) return false;
  ObjectModule* registry = GetObjectModule();
  if (!registry) return false;
  auto* widget = new CLmWidget;
  // A widget the registry refuses is still ours and is deleted; the code then stays visible as
  // text.
  if (!registry->AddObject(widget, this)) {
    delete widget;
    return false;
  }
  widget->CreateAnimation(image.c_str(), 0, 0);
  SetObjectLabel(widget->GetId(), "#" + code);
  AppendNode(AddEmbedded(widget));
  return true;
}

void CChatRichEdit::OpenUrl(const char* text) {
  if (!text || !urlOpener) return;
  const std::string target = text;
  // Links come from other players: only a folder inside the program's own tree opens locally,
  // and only web addresses go to the browser; anything else would start whatever it names.
  if (IsLocalPath(target)) {
    if (InsideFolderRoot(target)) urlOpener->OpenFolder(target);
    return;
  }
  // rfind with position 0 is a starts-with test and is case-sensitive. Other targets are dropped
  // without a message.
  if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) urlOpener->OpenInBrowser(target);
}

void CChatRichEdit::OnFocusLost() {
  CLmRichEdit::OnFocusLost();
  ClearSelection();
}

void CChatRichEdit::ResetView() {
  // The colour is reset on each call, before the check below, which looks only at size, face and
  // the three style bits.
  SetTextColour(0);
  RichTextStyle& s = style0_;
  const bool plain = s.fontSize == 12 && (s.flags & (kBold | kItalic | kUnderline)) == 0 &&
                     std::strncmp(s.face, kDefaultFace, sizeof s.face) == 0;
  if (plain) return;
  s.fontSize = 12;
  // Only these three bits are cleared; other flags in the style keep their values.
  s.flags &= ~(kBold | kItalic | kUnderline);
  // The field is zeroed first so that no tail of a longer face name remains behind the default
  // one.
  std::memset(s.face, 0, sizeof s.face);
  std::memcpy(s.face, kDefaultFace, std::strlen(kDefaultFace));
}
