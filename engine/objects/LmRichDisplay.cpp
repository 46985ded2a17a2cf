// The rich edit's display: the text area inside the box, scrolling and keeping the caret or the
// end in view, the scroll bar, coalesced redraws that reuse the pixels of a short scroll, drawing
// the visible nodes, embedded objects on screen, and the background.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmScrollBar.h"
#include "engine/objects/ObjectModule.h"

namespace {

constexpr std::uint32_t kLinkShownObject = 0x1980A3;
constexpr std::uint32_t kLinkBar = 0x190A3;

// The engine's scroll bar, skinned from the images named by engine string properties 22 to 26
// (vertical) or 27 to 31 (horizontal); the first image's width or height is the thickness.
class BuiltInBar : public CLmRichScrollBar {
 public:
  BuiltInBar(CLmScrollBar* bar, int thickness) : bar_(bar), thickness_(thickness) {}
  CLmObject* Object() override { return bar_; }
  int Thickness() override { return thickness_; }
  void SetRange(double position, double page, double total, double pageSize) override {
    bar_->SetRange(position, page, total, pageSize);
  }

 private:
  CLmScrollBar* bar_;
  int thickness_;
};

// Returns null when the box has no registry or the registry refuses the bar; CreateScrollBar then
// leaves the box without one. The five properties are, in order, track, thumb, grip and the two
// buttons.
CLmRichScrollBar* MakeBuiltInBar(CLmRichEdit* box, bool vertical) {
  ObjectModule* registry = box->GetObjectModule();
  if (!registry) return nullptr;
  const int first = vertical ? 22 : 27;
  auto image = [box](int property) { return box->GetResource(box->GetStringProperty(property), 0); };
  const ImageRef track = image(first);
  const int thickness = vertical ? track.width : track.height;
  auto* bar = new CLmScrollBar;
  if (!registry->AddObject(bar, box)) {
    delete bar;
    return nullptr;
  }
  const int target = static_cast<int>(box->GetId());
  if (vertical)
    bar->Create(target, thickness, 100, 1, 0);
  else
    bar->Create(target, 100, thickness, 0, 0);
  bar->SetTrackImage(track);
  bar->SetThumbImage(image(first + 1));
  bar->SetGrip(image(first + 2));
  if (vertical) {
    bar->SetUpButton(image(first + 3));
    bar->SetDownButton(image(first + 4));
  } else {
    bar->SetLeftButton(image(first + 3));
    bar->SetRightButton(image(first + 4));
  }
  return new BuiltInBar(bar, thickness);
}

LmRichScrollBarFactory scrollBarFactory = MakeBuiltInBar;

}  // namespace

// Null brings back the built-in bar. Bars already made stay, as CreateScrollBar keeps an existing
// one.
void SetLmRichScrollBarFactory(LmRichScrollBarFactory factory) { scrollBarFactory = factory ? factory : MakeBuiltInBar; }

// ---- geometry ----

LmRect CLmRichEdit::GetTextRect() {
  LmRect r{};
  if (!text_) return r;
  const int cx = static_cast<int>(text_->GetX());
  const int cy = static_cast<int>(text_->GetY());
  // The canvas position is its centre. Halves are rounded up, so a width of 101 around 200 gives
  // 149 to 251, one pixel more than asked, and 100 gives 150 to 250.
  r.left = cx - (textW_ + 1) / 2;
  r.right = cx + (textW_ + 1) / 2;
  r.top = cy - (textH_ + 1) / 2;
  r.bottom = cy + (textH_ + 1) / 2;
  return r;
}

// Turns a screen point into the coordinates the nodes are laid out in; DrawNode goes the other
// way. With the text area's left at 150 and scrollX_ 40, screen x 170 is content x 60.
void CLmRichEdit::ToContentPoint(RichPoint& point) {
  const LmRect r = GetTextRect();
  point.x = point.x - r.left + scrollX_;
  point.y = point.y - r.top + scrollY_;
}

void CLmRichEdit::ApplyClip() {
  if (!text_) return;
  text_->SetClipRect(GetTextRect());
  // The caret was clipped when it was made, before the text area had its size.
  if (caretCanvas_) caretCanvas_->SetClipRect(GetTextRect());
  ReclipObjects();
}

void CLmRichEdit::ReclipObjects() {
  const LmRect r = GetTextRect();
  for (std::uint32_t id : visible_)
    if (CLmObject* object = GetObject(id)) object->SetClipRect(r);
}

void CLmRichEdit::MoveTo(double x, double y) {
  CLmControl::MoveTo(x, y);
  ApplyClip();
}

void CLmRichEdit::MoveBy(double dx, double dy) {
  CLmControl::MoveBy(dx, dy);
  ApplyClip();
}

void CLmRichEdit::Scale(double sx, double sy) {
  // textW_ and textH_ leave out the bar, but Resize expects the outer size and takes the bar off
  // again. A text width of 180 with a bar of 20 scaled by 1.5 asks for 300 and leaves 280 for
  // text.
  const int barW = vbarShown_ && vbar_ ? vbar_->Thickness() : 0;
  const int barH = hbarShown_ && hbar_ ? hbar_->Thickness() : 0;
  CLmControl::Scale(sx, sy);
  // The text area follows the body by the same factors.
  Resize(static_cast<int>((textW_ + barW) * sx), static_cast<int>((textH_ + barH) * sy));
}

// ---- scroll bar ----

void CLmRichEdit::CreateScrollBar() {
  if (!scrollBarFactory || !back_) return;
  const bool vertical = !(style_ & kRichSingleLine);
  // A reference to the member, so the assignment below stores the bar in the box. The bar starts
  // hidden, and UpdateScrollBar shows it when the content outgrows the view.
  CLmRichScrollBar*& bar = vertical ? vbar_ : hbar_;
  if (bar) return;
  bar = scrollBarFactory(this, vertical);
  if (!bar || !bar->Object()) {
    delete bar;
    bar = nullptr;
    return;
  }
  back_->AddChild(bar->Object(), kLinkBar);
  bar->Object()->Hide();
  (vertical ? vbarShown_ : hbarShown_) = false;
}

void CLmRichEdit::UpdateScrollBar() {
  if (!(style_ & kRichScrollBar)) return;
  const bool vertical = !(style_ & kRichSingleLine);
  CLmRichScrollBar* bar = vertical ? vbar_ : hbar_;
  if (!bar || !text_) return;
  bool& shown = vertical ? vbarShown_ : hbarShown_;
  const int content = vertical ? contentHeight_ : contentWidth_;
  const int view = vertical ? textH_ : textW_;
  double position = vertical ? scrollY_ - contentTop_ : scrollX_;
  double page = view, total = content;
  CLmObject* object = bar->Object();
  if (content <= view) {
    page = total = content;
    position = 0;
    if (shown) {
      // Set before Resize, which lays out by this flag and ends in Redraw, which calls back here;
      // the nested call must find the new state. The bar's strip goes back to the text.
      shown = false;
      object->Hide();
      object->Invalidate();
      if (vertical)
        Resize(textW_ + bar->Thickness(), textH_);
      else
        Resize(textW_, textH_ + bar->Thickness());
    }
  } else if (!shown) {
    shown = true;
    object->SetZ(back_->GetZ() + 0.2);
    object->Show();
    object->Invalidate();
    Resize(textW_, textH_);
  }
  FontState font{};
  text_->GetFontState(&font);
  bar->SetRange(position, page, total, font.size);
}

// ---- sizes ----

void CLmRichEdit::Resize(int width, int height) {
  // Width and height are the outer size, bar included. The whole node list is laid out again,
  // because line breaks depend on the width, and the line at the top of the view is kept there.
  // Sizes of zero or less are ignored.
  if (!text_ || width <= 0 || height <= 0) return;
  const double cx = GetX() + marginX_;
  const double cy = GetY() + marginY_;
  if ((style_ & kRichScrollBar) && vbarShown_ && vbar_) {
    const int barW = vbar_->Thickness();
    textW_ = std::max(1, width - barW);
    textH_ = height;
    // With an outer width of 200, a bar of 20 and cx 100, the text is 180 wide around 90 and the
    // bar sits around 190, so both together still cover 0 to 200.
    text_->MoveTo(cx - barW / 2.0, cy);
    CLmObject* bar = vbar_->Object();
    bar->SetSize(barW, height);
    bar->MoveTo(text_->GetX() + textW_ / 2.0 + barW / 2.0, text_->GetY());
  } else if ((style_ & kRichScrollBar) && hbarShown_ && hbar_) {
    const int barH = hbar_->Thickness();
    textW_ = width;
    textH_ = std::max(1, height - barH);
    text_->MoveTo(cx, cy - barH / 2.0);
    CLmObject* bar = hbar_->Object();
    bar->SetSize(width, barH);
    bar->MoveTo(text_->GetX(), text_->GetY() + textH_ / 2.0 + barH / 2.0);
  } else {
    textW_ = width;
    textH_ = height;
    text_->MoveTo(cx, cy);
  }
  for (CLmCanvas* canvas : {text_, selection_}) {
    if (!canvas) continue;
    canvas->Resize(textW_, textH_);
    canvas->SetSize(textW_, textH_);
    canvas->MoveTo(text_->GetX(), text_->GetY());
    canvas->Clear();
  }
  ResizeEmbedded();
  ApplyClip();
  // Redraw copies rows of textW_ pixels in and out of the cache, so its size must match the text
  // area exactly.
  cache_.assign(std::size_t(textW_) * textH_, 0);
  if (first_) {
    // Found before the list is taken apart and the positions are reset; after the new layout the
    // view moves to this node's new line.
    RichTextNode* top = FindLineNode(scrollY_);
    RichTextNode* all = first_;
    first_ = last_ = nullptr;
    nodeCount_ = 0;
    lineCount_ = 0;
    penX_ = 0;
    penY_ = contentTop_;
    lineHeight_ = 0;
    contentWidth_ = 0;
    AppendAndLayout(all);
    if (top) scrollY_ = top->lineTop;
    contentHeight_ = last_->y + last_->height - contentTop_;
    UpdateContentHeight();
    // This may call Resize again to fit the height; that ends once textH_ equals contentHeight_.
    AutoScroll();
  } else {
    contentHeight_ = contentWidth_ = 0;
    scrollY_ = contentTop_;
  }
  ApplyClip();
  Redraw(false);
}

void CLmRichEdit::ResizeBackground(int width, int height) {
  if (!back_ || width <= 0 || height <= 0) return;
  back_->Resize(width, height);
  back_->SetSize(width, height);
  PaintBackground();
}

void CLmRichEdit::SetBackgroundColour(std::uint32_t colour) {
  style_ = (style_ & ~kRichBackImage) | kRichBackColour;
  if (back_) back_->SetClearColour(colour);
  PaintBackground();
}

void CLmRichEdit::SetBackgroundImage(const std::string& name) {
  if (back_) back_->SetClearColour(0xFF00FF);
  // Image and colour exclude each other. The name is kept so that PaintBackground can fetch the
  // image again after a change of size.
  style_ = (style_ & ~(kRichBackImage | kRichBackColour)) | kRichBackImage;
  backImage_ = name;
  PaintBackground();
}

void CLmRichEdit::PaintBackground() {
  if (!back_) return;
  back_->Clear();
  if (style_ & kRichBackImage) {
    ImageRef ref = GetResource(backImage_.c_str(), 0);
    if (ref.image) back_->DrawImage(&ref, 0, 0, 0, 0, 0.0, 1.0);
  }
  back_->Invalidate();
}

void CLmRichEdit::DrawOnBackground(ImageRef image, int x, int y, int width, int height) {
  if (back_) back_->DrawImage(&image, x, y, width, height, 0.0, 1.0);
}

// ---- scrolling ----

int CLmRichEdit::EndPosition() const { return contentTop_ + std::max(0, contentHeight_ - textH_); }

int CLmRichEdit::GetLineStep(RichTextNode* node) const {
  if (!node) return style0_.fontSize;
  return std::max(1, node->y + node->height - node->lineTop);
}

// The position is x in a single-line box and otherwise y in content coordinates. With contentTop_
// 0, 500 pixels of content and a view of 200, y is held within 0 to 300.
void CLmRichEdit::ScrollTo(int position) {
  if (style_ & kRichSingleLine) {
    int x = std::max(0, position);
    if (contentWidth_ < textW_) x = 0;
    x = std::min(x, std::max(0, contentWidth_ - textW_));
    scrollX_ = x;
  } else {
    scrollY_ = std::clamp(position, contentTop_, EndPosition());
  }
  RequestRedraw();
  if (selStart_) SelectRange(selStart_, selEnd_);
}

void CLmRichEdit::ScrollUp() {
  if (style_ & kRichSingleLine) {
    if (scrollX_ > 0) ScrollTo(scrollX_ - textW_);
    return;
  }
  if (scrollY_ <= contentTop_) return;
  ScrollTo(std::max(contentTop_, scrollY_ - 3 * GetLineStep(FindLineNode(scrollY_))));
}

void CLmRichEdit::ScrollDown() {
  if (style_ & kRichSingleLine) {
    if (contentWidth_ >= textW_) ScrollTo(scrollX_ + textW_);
    return;
  }
  if (contentHeight_ < textH_) return;
  ScrollTo(std::min(EndPosition(), scrollY_ + 3 * GetLineStep(FindLineNode(scrollY_))));
}

void CLmRichEdit::ScrollToEnd() {
  if (style_ & kRichSingleLine) {
    if (contentWidth_ <= textW_) return;
    scrollX_ = contentWidth_ - textW_;
  } else {
    if (contentHeight_ <= textH_) return;
    scrollY_ = EndPosition();
  }
  RequestRedraw();
}

void CLmRichEdit::ScrollToTop() {
  if (scrollY_ == contentTop_) return;
  scrollY_ = contentTop_;
  RequestRedraw();
}

void CLmRichEdit::AutoScroll() {
  if ((style_ & kRichFitHeight) && contentHeight_ > 0 && GetScreenHeight() - GetHeight() > contentHeight_ &&
      textH_ != contentHeight_) {
    // The resize keeps the centre, so growing from 100 to 160 lifts the top by 30; the MoveBy puts
    // it back.
    const double top = GetTop();
    ResizeBackground(static_cast<int>(GetWidth()), contentHeight_);
    Resize(textW_, contentHeight_);
    MoveBy(0.0, top - GetTop());
    Invalidate();
  }
  if (!(style_ & kRichKeepInView)) return;
  if (!(style_ & kRichSingleLine)) {
    if (caret_) {
      // Scrolls only when the caret's line is not wholly in view. With scrollY_ 100 and a view of
      // 200, a line at 290 that is 16 high reaches 306 and is brought to the top, as far as the
      // end position allows.
      if (caret_->lineTop < scrollY_ || caret_->lineTop + caret_->height >= scrollY_ + textH_) ScrollTo(caret_->lineTop);
    } else {
      ScrollToEnd();
    }
    return;
  }
  const int edge = caret_ ? caret_->x + caret_->width : contentWidth_;
  if (edge - scrollX_ >= textW_) {
    // Leaves 2 pixels after the edge: an edge at 305 in a view of 200 gives scrollX_ 107 and lands
    // at 198.
    scrollX_ = edge + 2 - textW_;
    RequestRedraw();
  }
}

// ---- redraw ----

void CLmRichEdit::RequestRedraw() {
  // Redraw clears the flag, so further requests until then cost no second redraw.
  if (redrawPending_) return;
  if (style_ & kRichRedrawAtOnce) {
    Redraw(true);
    return;
  }
  redrawPending_ = true;
  EngineMessage m;
  MakeEngineMessage(m, static_cast<int>(GetId()), kRichRedraw, 0, 0);
  bool waiting = false;
  {
    // The redraw is the box's own: it must not be lost with a group the caller cancels.
    OutsideEventGroups own(GetObjectModule());
    waiting = ActDelay(5, &m) != 0;
  }
  if (!waiting) Redraw(true);  // without the registry there is nothing to wait for
}

void CLmRichEdit::HideObjects() {
  if (text_) text_->Clear();
  // Objects are kept by id and looked up again, since one may be gone by now. Redraw shows those
  // still in view again through DrawNode.
  for (std::uint32_t id : visible_) {
    if (CLmObject* object = GetObject(id)) {
      object->Hide();
      if (text_) text_->RemoveChild(id);
    }
  }
  visible_.clear();
  if (text_) text_->Invalidate();
}

void CLmRichEdit::Redraw(bool reuseCache) {
  redrawPending_ = false;
  ++redraws_;
  if (!text_) return;
  if (style_ & kRichCaretMode) reuseCache = false;
  // Copying pixels between frames is only sound where the nodes keep their horizontal place.
  if (style_ & kRichSingleLine) reuseCache = false;
  lastRedrawTime_ = GetTime();
  if (caretShown_) ShowCaret(caret_);
  // Old pixels can serve only if the scroll is shorter than the view, so that some rows remain,
  // and if canvas and cache have the present size.
  const bool cacheValid = reuseCache && std::abs(scrollY_ - lastScrollY_) < textH_ &&
                          text_->GetCanvasWidth() == textW_ && text_->GetCanvasHeight() == textH_ &&
                          cache_.size() == std::size_t(textW_) * textH_;
  // The copy must come before HideObjects, which clears the canvas.
  if (cacheValid && text_->GetPixels()) std::memcpy(cache_.data(), text_->GetPixels(), cache_.size() * 4);
  const int oldScrollY = lastScrollY_;
  const int oldLastX = lastDrawnX_, oldLastY = lastDrawnY_;
  HideObjects();
  RichTextNode* n = FirstNodeOfLine(FindLineNode(scrollY_));
  for (; n && n->y < scrollY_ + textH_; n = n->next) {
    if (n->x + n->width + n->gap > scrollX_ && n->x < scrollX_ + textW_) {
      // Copied only if the last pass reached the node and it lies wholly inside both the old and
      // the new view; a node cut by an edge has incomplete pixels and is drawn anew.
      const bool cached = cacheValid && (n->y < oldLastY || (n->y == oldLastY && n->x <= oldLastX)) &&
                          n->y >= oldScrollY && n->y + n->height <= oldScrollY + textH_ && n->y >= scrollY_ &&
                          n->y + n->height <= scrollY_ + textH_;
      if (cached && !(n->flags & kNodeObject)) {
        std::uint32_t* pixels = text_->GetPixels();
        const int vx = std::max(0, n->x - scrollX_);
        const int span = std::min(textW_, n->x - scrollX_ + n->width) - vx;
        for (int r = 0; r < n->height && span > 0; ++r) {
          // Scrolling from 0 to 40 moves a node at y 60 with height 16 from rows 60 to 75 up to
          // rows 20 to 35.
          const int from = n->y - oldScrollY + r, to = n->y - scrollY_ + r;
          if (from < 0 || from >= textH_ || to < 0 || to >= textH_) continue;
          std::memcpy(pixels + std::size_t(to) * textW_ + vx, cache_.data() + std::size_t(from) * textW_ + vx,
                      std::size_t(span) * 4);
        }
        text_->MarkChanged();
      } else {
        DrawNode(n, false);
      }
    }
    // Marks how far this pass came, also for nodes outside the view sideways; the next Redraw
    // compares against it.
    lastDrawnX_ = n->x;
    lastDrawnY_ = n->y;
  }
  Invalidate();
  // Stored before UpdateScrollBar, which may resize the text area and so start another Redraw.
  lastScrollY_ = scrollY_;
  if (selStart_ && selecting_) UpdateSelection();
  UpdateScrollBar();
}

// A two-byte character is stored with its first byte in the low half: code 0x4241 gives the bytes
// 0x41, 0x42. A password shows one star per byte, so the length stays the same.
std::string CLmRichEdit::NodeText(const RichTextNode* node) const {
  const bool two = (node->flags & kNodeTwoBytes) != 0;
  if (style_ & kRichPassword) return two ? "**" : "*";
  std::string s(1, static_cast<char>(node->code & 0xFF));
  if (two) s.push_back(static_cast<char>((node->code >> 8) & 0xFF));
  return s;
}

void CLmRichEdit::DrawNode(RichTextNode* node, bool) {
  if (!node || (node->flags & (kNodeNotDrawn | kNodeHidden))) return;
  if (node->flags & kNodeObject) {
    // For an object node, code is the object's id, and 0 means none.
    CLmObject* object = node->code ? GetObject(node->code) : nullptr;
    if (!object) return;
    const LmRect r = GetTextRect();
    // MoveTo takes the centre, so half the node's size, rounded up, is added to its corner.
    object->MoveTo(r.left + node->x - scrollX_ + (node->width + 1) / 2,
                   r.top + node->y - scrollY_ + (node->height + 1) / 2);
    object->SetClipRect(r);
    if (IsShown()) object->Show();
    object->SetZ(text_->GetZ() + 0.001);
    object->Invalidate();
    text_->AddChild(object, kLinkShownObject);
    visible_.push_back(node->code);
    return;
  }
  if (node->flags & kNodeNewline) return;
  text_->SetItalic((node->flags & kNodeItalic) != 0);
  text_->SetFont(node->height, (node->flags & kNodeBold) ? 700 : 400, node->face);
  text_->SetUnderline((node->flags & kNodeUnderline) != 0);
  text_->SetPen(node->colour, 1.0);
  text_->DrawText(node->x - scrollX_, node->y - scrollY_, NodeText(node).c_str());
}
