// The rich edit's markup: the text loop, style and object tags, links and the face table; and the
// link object. Markup comes from other players too, so every read stays inside the text and a
// lead byte without its trail byte is dropped.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmWidget.h"
#include "engine/objects/LmWidgetInput.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LmUtil.h"

namespace {

constexpr int kCodeClicked = kEvClicked;
// Stands in for pictures and animations when text is copied, since Copy writes an object's label.
constexpr const char* kPictureLabel = "[图片]";

// The value of a text attribute: from the end of the key to the first ";" or the end of the body.
std::string TextValue(const char* afterKey) {
  const char* end = std::strchr(afterKey, ';');
  return end ? std::string(afterKey, end) : std::string(afterKey);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any other character counts as 0 rather than failing, so "1g" reads as 16.
  return 0;
}

// Cuts a face name to what the 32-byte field holds, never inside a two-byte character.
std::string FitFace(const std::string& name) {
  std::size_t used = 0;
  while (used < name.size()) {
    // A byte from 0x81 up opens a two-byte character. One byte of the field is kept for the
    // closing zero, so with 30 of the 31 usable bytes taken, a two-byte character no longer fits
    // and the name ends at 30. A lead byte at the very end is left off.
    const std::size_t step = static_cast<unsigned char>(name[used]) >= 0x81 ? 2 : 1;
    if (used + step > static_cast<std::size_t>(kRichFaceBytes - 1) || used + step > name.size()) break;
    used += step;
  }
  return name.substr(0, used);
}

// Generic widgets registered with the box as their owner.
class BuiltInEmbedMaker : public CLmRichEmbedMaker {
 public:
  CLmObject* MakePicture(CLmRichEdit* box, const ImageRef& image, int width, int height) override {
    CLmWidget* widget = NewWidget(box);
    if (widget) widget->CreatePicture(image, width, height);
    return widget;
  }
  CLmObject* MakeAnimation(CLmRichEdit* box, const char* name, int width, int height) override {
    CLmWidget* widget = NewWidget(box);
    if (widget) widget->CreateAnimation(name, width, height);
    return widget;
  }
  CLmObject* MakeButton(CLmRichEdit* box, const char* image, const std::string* command, int width,
                        int height) override {
    CLmWidget* widget = NewWidget(box);
    if (!widget) return nullptr;
    widget->CreateButton(image, static_cast<int>(box->GetId()), width, height);
    widget->SetText(command->c_str());
    widget->SetKindLabel(command->c_str());
    return widget;
  }

 private:
  static CLmWidget* NewWidget(CLmRichEdit* box) {
    ObjectModule* registry = box->GetObjectModule();
    if (!registry) return nullptr;
    auto* widget = new CLmWidget;
    // When the registry refuses the widget it is still owned here and has to be deleted. The
    // callers pass the null on, and the tag then shows nothing.
    if (!registry->AddObject(widget, box)) {
      delete widget;
      return nullptr;
    }
    return widget;
  }
};

BuiltInEmbedMaker builtInMaker;
CLmRichEmbedMaker* embedMaker = &builtInMaker;

}  // namespace

// Only the pointer is kept, so a maker set here must live as long as it is in use. Null brings
// back the built-in one, which keeps embedMaker from ever being null.
void SetLmRichEmbedMaker(CLmRichEmbedMaker* maker) { embedMaker = maker ? maker : &builtInMaker; }

// ---- CLmLink ----

CLmLink::~CLmLink() = default;  // the hover picture is an owned child

void CLmLink::Set(const char* text, const char* hoverImage, std::uint32_t target) {
  text_ = text ? text : "";
  target_ = target;
  // The hover picture is made only once; a later call changes text and target but keeps the first
  // picture. If the resource is missing, hover_ stays null and entering or leaving does nothing.
  if (hoverImage && *hoverImage && !hover_) {
    ImageRef ref = GetResource(hoverImage, 0);
    if (ref.image) {
      hover_ = NewPicture(ref);
      if (hover_) {
        hover_->SetImage(&ref, true);
        hover_->Hide();
        AddChild(hover_, kLinkOwned);
      }
    }
  }
}

void CLmLink::OnClick() {
  if (text_.empty()) return;
  EngineMessage m;
  // The message carries the address of text_, not a copy, so the string must stay unchanged while
  // the message is on its way. The box checks the pointer with IsRetiredText before reading it.
  Post(MakeEngineMessage(m, static_cast<int>(target_), kCodeClicked, reinterpret_cast<LmParam>(text_.c_str()), 0));
}

void CLmLink::OnEnter() {
  if (!hover_) return;
  // The box is known by its id and looked up each time, since the id may no longer lead to a rich
  // edit.
  auto* box = dynamic_cast<CLmRichEdit*>(GetObject(target_));
  if (!box || !box->GetTextCanvas()) return;
  CLmCanvas* canvas = box->GetTextCanvas();
  hover_->SetZ(GetZTop() + 1.0);
  // The picture is made transparent before it is shown, so it does not flash up ahead of the fade.
  // A fade left over from an earlier visit is cancelled before the new one starts.
  hover_->SetAlpha(0.0);
  hover_->Show();
  hover_->MoveTo(canvas->GetX(), canvas->GetY());
  hover_->Invalidate();
  CancelObjectEvents(hover_->GetId());
  ActFadeTo(hover_, 0.1, 1.0, static_cast<std::uint32_t>(GetMinActionPeriod()), nullptr);
}

void CLmLink::OnLeave() {
  if (!hover_) return;
  hover_->Hide();
  hover_->Invalidate();
}

void CLmLink::ShowHandCursor() { ShowWidgetHandCursor(this); }

// ---- the text loop ----

void CLmRichEdit::ProcessText(const char* text) {
  // Tags change style0_ while the text is read. The saved copy is restored by an empty tag and
  // again at the end, so the styles of one text do not reach the next.
  saved_ = style0_;
  runFirst_ = runLast_ = nullptr;
  runCount_ = 0;
  parseText_ = text;
  parseLength_ = std::strlen(text);
  parsePos_ = 0;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  while (parsePos_ < parseLength_) {
    const std::size_t p = parsePos_;
    const unsigned char c = t[p];
    // At the last byte this is 0, which matches no tag or escape, so nothing beyond the text is
    // read.
    const unsigned char next = p + 1 < parseLength_ ? t[p + 1] : 0;
    if (c == '#') {
      if (next == '#' || next == '/' || next == '<' || next == '>') {
        // An escaped sign loses its '#' and becomes a plain character, so "##" shows a single '#'.
        parsePos_ = p + 1;
        AddCharNode(p + 1);
        parsePos_ = p + 2;
        continue;
      }
      if ((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z')) {
        // The short form is two bytes, such as "#r" for red. An unknown letter matches nothing,
        // and the '#' is then shown as text.
        const char body[3] = {'#', static_cast<char>(next), 0};
        if (ParseTag(body)) {
          parsePos_ = p + 2;
          continue;
        }
      } else if (!(next >= '0' && next <= '9') && parseLength_ - p >= 5) {
        // This form takes exactly five bytes counted from the '#', which is why at least that many
        // must remain.
        const std::string body(text + p, 5);
        if (ParseObjectTag(body.c_str())) {
          parsePos_ = p + 5;
          continue;
        }
      }
      parsePos_ = p + AddCharNode(p);
      continue;
    }
    if (c == '<') {
      const char* close = std::strchr(text + p + 1, '>');
      if (!close) {
        parsePos_ = p + AddCharNode(p);
        continue;
      }
      // An empty tag returns to the style in force when the call began, not to that of the tag
      // before it.
      if (close == text + p + 1) {
        style0_ = saved_;
        parsePos_ = p + 2;
        continue;
      }
      const std::string body(text + p + 1, close);
      // Object tags are tried only when no style attribute matched. If both fail, just the opening
      // bracket is shown and its body is read on as ordinary text.
      if (ParseTag(body.c_str()) || ParseObjectTag(body.c_str())) {
        parsePos_ = static_cast<std::size_t>(close - text) + 1;
        continue;
      }
      parsePos_ = p + AddCharNode(p);
      continue;
    }
    if (c == '\r') {
      // A carriage return makes no node, so a CR LF pair gives one line break.
      parsePos_ = p + 1;
      continue;
    }
    const int used = AddCharNode(p);
    // The loop must move on by at least one byte, or it would never end if no character were
    // taken.
    parsePos_ = p + (used > 0 ? used : 1);
  }
  LayoutNewNodes();
  style0_ = saved_;
  parseText_ = nullptr;
  parseLength_ = parsePos_ = 0;
}

// ---- style tags ----

bool CLmRichEdit::ParseTag(const char* body) {
  // Attributes are searched for anywhere in the body, so one tag can carry several: "e=b;c=255"
  // gives bold red. A body containing "notify" is swallowed without effect.
  if (std::strstr(body, "notify")) return true;
  bool matched = false;
  if (std::strstr(body, "e=b")) style0_.flags |= kNodeBold, matched = true;
  if (std::strstr(body, "e=u")) style0_.flags |= kNodeUnderline, matched = true;
  if (std::strstr(body, "e=i")) style0_.flags |= kNodeItalic, matched = true;
  if (const char* k = std::strstr(body, "c=")) {
    style0_.colour = static_cast<std::uint32_t>(std::strtoul(k + 2, nullptr, 10));
    matched = true;
  }
  if (const char* k = std::strstr(body, "color=")) {
    const char* v = k + 6;
    int digits[6] = {0, 0, 0, 0, 0, 0};
    // Six hex digits in the order red, green, blue are turned round so that red is the low byte:
    // "FF8000" becomes 255 + 128 * 256 = 33023. Missing digits count as 0.
    for (int i = 0; i < 6 && v[i]; ++i) digits[i] = HexDigit(v[i]);
    style0_.colour = static_cast<std::uint32_t>((digits[0] * 16 + digits[1]) + (digits[2] * 16 + digits[3]) * 256 +
                                                (digits[4] * 16 + digits[5]) * 65536);
    matched = true;
  }
  if (const char* k = std::strchr(body, '#')) {
    static constexpr struct {
      char letter;
      std::uint32_t colour;
    } kColours[] = {{'b', 0xFF0000}, {'g', 0x00FF00}, {'k', 0x000000},
                    {'r', 0x0000FF}, {'w', 0xFFFFFF}, {'y', 0x00FFFF}};
    // Capitals are folded to small letters, so "#R" and "#r" are the same. If the '#' ends the
    // body, the letter is 0 and matches no entry.
    const char letter = static_cast<char>(k[1] >= 'A' && k[1] <= 'Z' ? k[1] - 'A' + 'a' : k[1]);
    for (const auto& entry : kColours)
      if (letter == entry.letter) style0_.colour = entry.colour, matched = true;
  }
  if (const char* k = std::strstr(body, "size=")) {
    // A size below 1 would wrap the 16-bit node sizes.
    int size = std::atoi(k + 5);
    // The upper limit comes first and the lower one last, so the result is at least 1. A value
    // that is no number reads as 0 and ends up as 1.
    if (size > maxFontSize_) size = maxFontSize_;
    if (size < 1) size = 1;
    style0_.fontSize = size;
    matched = true;
  }
  if (const char* k = std::strstr(body, "face=")) {
    const std::string face = FitFace(TextValue(k + 5));
    // The whole field is zeroed so that nothing of a longer earlier name remains. FitFace leaves
    // room for the closing zero.
    std::memset(style0_.face, 0, sizeof style0_.face);
    std::memcpy(style0_.face, face.data(), face.size());
    matched = true;
  }
  if (const char* k = std::strstr(body, "url=")) {
    const std::string value = TextValue(k + 4);
    if (style_ & kRichLinks)
      AddLinkText(value, value, "");
    else
      AddPlainText(value);
    matched = true;
  }
  if (const char* k = std::strstr(body, "url_text=")) {
    std::vector<std::string> pieces;
    // The pieces are the address, the shown text and an optional hover picture. With fewer than
    // two, this attribute does not count as matched.
    if (SplitCommaList(TextValue(k + 9), pieces) >= 2) {
      if (style_ & kRichLinks)
        AddLinkText(pieces[0], pieces[1], pieces.size() >= 3 ? pieces[2] : std::string());
      else
        AddPlainText(pieces[1]);
      matched = true;
    }
  }
  if (const char* k = std::strstr(body, "url_load=")) {
    if (style_ & kRichUrlLoad) {
      std::vector<std::string> pieces;
      if (SplitCommaList(TextValue(k + 9), pieces) >= 2) {
        const int flag = pieces.size() >= 3 ? ParseBool(pieces[2]) : 0;
        const char* extra = pieces.size() >= 4 ? pieces[3].c_str() : nullptr;
        matched = LoadUrl(pieces[1].c_str(), pieces[0].c_str(), flag, extra) != 0;
      }
    }
  }
  return matched;
}

// ParseTag takes 0 as not matched, so the markup is next tried as an object tag and, failing that,
// shown as text.
int CLmRichEdit::LoadUrl(const char*, const char*, int, const char*) { return 0; }

void CLmRichEdit::AddPlainText(const std::string& text) {
  // AddCharNode reads from the parse fields, so they are pointed at this string for a while. They
  // must be put back, as ProcessText is usually still in the middle of its own text. Tag signs in
  // the string have no meaning here and show as they are.
  const char* savedText = parseText_;
  const std::size_t savedLength = parseLength_;
  parseText_ = text.c_str();
  parseLength_ = text.size();
  for (std::size_t p = 0; p < text.size();) {
    if (text[p] == '\r') {
      ++p;
      continue;
    }
    const int used = AddCharNode(p);
    p += used > 0 ? static_cast<std::size_t>(used) : 1;
  }
  parseText_ = savedText;
  parseLength_ = savedLength;
}

void CLmRichEdit::AddLinkText(const std::string& text, const std::string& shown, const std::string& hover) {
  // A link that no node shows could never be clicked nor freed with its text.
  if (shown.empty()) return;
  // The link look covers only the shown text, so colour and flags are restored at the end.
  const std::uint32_t colour = style0_.colour;
  const std::uint32_t flags = style0_.flags;
  style0_.colour = 0xFF0000;
  style0_.flags |= kNodeLinkText | kNodeUnderline;
  ObjectModule* registry = GetObjectModule();
  CLmLink* link = nullptr;
  // Without a registry, or when it refuses the link, the text still appears in link style but has
  // no link behind it.
  if (registry) {
    link = new CLmLink;
    if (!registry->AddObject(link, this)) {
      delete link;
      link = nullptr;
    } else {
      link->Set(text.c_str(), hover.c_str(), GetId());
    }
  }
  RichTextNode* before = runLast_;
  AddPlainText(shown);
  // The first new node follows the last one from before, or opens the run if there was none. Text
  // that yields no nodes, such as a lone carriage return, leaves the link unused, and it is
  // deleted again.
  RichTextNode* firstNew = before ? before->next : runFirst_;
  if (firstNew && link) {
    firstNew->flags |= kNodeLinkStart;
    // For a single shown character this is the same node as the start, which then carries both
    // flags.
    runLast_->flags |= kNodeLinkEnd;
    SetLinkData(firstNew, link->GetId());
  } else if (link) {
    registry->DeleteObject(link->GetId());
  }
  style0_.colour = colour;
  style0_.flags = flags;
}

// ---- object tags ----

bool CLmRichEdit::ParseObjectTag(const char* body) {
  const char* keys[] = {"z=", "m=", "url_btn="};
  int which = -1;
  const char* value = nullptr;
  for (int i = 0; i < 3 && which < 0; ++i)
    if (const char* k = std::strstr(body, keys[i])) which = i, value = k + std::strlen(keys[i]);
  if (which < 0) return false;
  std::vector<std::string> pieces;
  const int count = SplitCommaList(TextValue(value), pieces);
  // A size is read only when there are exactly four pieces: "z=a,0,32,24" gives 32 by 24, while
  // "z=a,0,32" gives 0 by 0.
  const int width = count == 4 ? std::atoi(pieces[2].c_str()) : 0;
  const int height = count == 4 ? std::atoi(pieces[3].c_str()) : 0;
  if (which == 0) {
    if (count < 1) return false;
    const int frame = count >= 2 ? std::atoi(pieces[1].c_str()) : 0;
    ImageRef ref = GetResource(pieces[0].c_str(), frame);
    // True means the tag is used up, so a missing picture shows nothing rather than its markup.
    if (!ref.image) return true;
    CLmObject* object = embedMaker->MakePicture(this, ref, width, height);
    if (!object) return true;
    SetObjectLabel(object->GetId(), kPictureLabel);
    AppendNode(AddEmbedded(object));
    return true;
  }
  if (which == 1) {
    if (count < 1) return false;
    if (!GetResource(pieces[0].c_str(), 0).image) return true;
    CLmObject* object = embedMaker->MakeAnimation(this, pieces[0].c_str(), width, height);
    if (!object) return true;
    SetObjectLabel(object->GetId(), kPictureLabel);
    AppendNode(AddEmbedded(object));
    return true;
  }
  // The first piece is the command and the second the image. Without both, or in a box without
  // links, the tag is not taken and its markup shows as text.
  if (!(style_ & kRichLinks) || count < 2) return false;
  if (!GetResource(pieces[1].c_str(), 0).image) return true;
  // The label holds the command the button posts, for as long as the button lives.
  auto label = std::make_unique<std::string>(pieces[0]);
  CLmObject* object = embedMaker->MakeButton(this, pieces[1].c_str(), label.get(), width, height);
  if (!object) return true;
  // Moving the pointer leaves the string where it is, so the address given to MakeButton stays
  // valid.
  buttonCommands_[object->GetId()] = std::move(label);
  SetObjectLabel(object->GetId(), pieces[0]);
  RichTextNode* node = NewNode();
  if (!node) return true;
  node->flags = kNodeObject | kNodeButton;
  object->SetClipRect(GetTextRect());
  if (text_) object->SetZ(text_->GetZ() + 0.01);
  // Node sizes have 16 bits, so the value is limited before the cast: 70000 becomes 65535 and a
  // negative size 0.
  node->width = static_cast<std::uint16_t>(std::max(0.0, std::min(65535.0, object->GetWidth())));
  node->height = static_cast<std::uint16_t>(std::max(0.0, std::min(65535.0, object->GetHeight())));
  // For object nodes code holds the object's id, by which Copy finds the label; for text nodes it
  // holds the character.
  node->code = object->GetId();
  AppendNode(node);
  return true;
}

// ---- characters and faces ----

int CLmRichEdit::AddCharNode(std::size_t position) {
  // The result is the number of bytes used up, not of nodes made: a failed NewNode still skips the
  // whole character. Only a position beyond the text gives 0.
  if (!parseText_ || position >= parseLength_) return 0;
  const auto* t = reinterpret_cast<const unsigned char*>(parseText_);
  const unsigned char c = t[position];
  int bytes = 1;
  if (c >= 0x81) {
    if (position + 1 >= parseLength_ || t[position + 1] == 0) return 1;  // no trail byte: dropped
    bytes = 2;
  }
  RichTextNode* node = NewNode();
  if (!node) return bytes;
  const int size = style0_.fontSize;
  node->height = static_cast<std::uint16_t>(size);
  // One-byte characters are half as wide as they are high: at size 16 they take 8 and two-byte
  // ones 16. The gap doubles for two-byte characters in the same way.
  node->width = static_cast<std::uint16_t>(bytes == 1 ? size / 2 : size);
  node->colour = style0_.colour;
  node->flags = style0_.flags | (bytes == 1 ? kNodeOneByte : kNodeTwoBytes);
  if (c == '\n') node->flags |= kNodeNewline;
  // The lead byte is the low one, so the bytes B0 A1 give 0xA1B0.
  node->code = bytes == 1 ? c : static_cast<std::uint32_t>(c | (t[position + 1] << 8));
  node->gap = bytes == 1 ? letterGap_ : 2 * letterGap_;
  node->face = FaceEntry(style0_.face);
  AppendNode(node);
  return bytes;
}

const char* CLmRichEdit::FaceEntry(const char* name) {
  if (!name || !*name) return nullptr;
  // Each face name keeps its own entry, so that text already shown never changes its face.
  for (int i = 0; i < kRichFaceSlots; ++i)
    if (faces_[i][0] && std::strncmp(faces_[i], name, kRichFaceBytes - 1) == 0) return faces_[i];
  // The slots below fixedFaces_ belong to AddFont, so new names go only into empty ones after
  // them. When all are taken the result is null and the node has no face of its own.
  for (int i = fixedFaces_; i < kRichFaceSlots; ++i)
    if (!faces_[i][0]) {
      std::strncpy(faces_[i], name, kRichFaceBytes - 1);
      return faces_[i];
    }
  return nullptr;
}

int CLmRichEdit::AddFont(const char* face) {
  // A full table or a null name changes nothing, and the result is the number of fixed faces in
  // either case.
  if (fixedFaces_ >= kRichFaceSlots || !face) return fixedFaces_;
  const std::string fitted = FitFace(face);
  std::memset(faces_[fixedFaces_], 0, kRichFaceBytes);
  std::memcpy(faces_[fixedFaces_], fitted.data(), fitted.size());
  return ++fixedFaces_;
}

std::string CLmRichEdit::GetObjectLabel(std::uint32_t id) const {
  auto it = labels_.find(id);
  // An unknown id gives an empty label, so Copy adds nothing for it.
  return it == labels_.end() ? std::string() : it->second;
}

void CLmRichEdit::SetObjectLabel(std::uint32_t id, const std::string& label) { labels_[id] = label; }
