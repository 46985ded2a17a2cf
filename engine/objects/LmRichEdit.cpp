// The rich edit's text model: creation and style, the node list and its pool, appending, layout
// of lines, trimming of old lines, embedded objects and deletion of nodes.
#include "engine/objects/LmRichEdit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmWidget.h"
#include "engine/objects/ObjectModule.h"

namespace {

constexpr std::uint32_t kLinkBody = 0x1BC0EB;
constexpr std::uint32_t kLinkTextCanvas = 0x1980A3;
constexpr std::uint32_t kLinkSelection = 0x19C0A2;
constexpr std::uint32_t kObjInverting = 0x800;
constexpr std::uint32_t kNodesPerBlock = 1024;
// NewNode asks the pool for this many nodes at a time and then hands them out one by one, so
// building 65 nodes from scratch takes two pool requests.
constexpr int kNodesPerRun = 64;

// A plain pointer that nothing here deletes: whoever installs a host keeps ownership and must set
// null or another host before destroying it.
CLmRichHost* richHost = nullptr;

}  // namespace

void SetLmRichHost(CLmRichHost* host) { richHost = host; }
CLmRichHost* GetLmRichHost() { return richHost; }

CLmRichEdit::CLmRichEdit() { pool_.Init(sizeof(RichTextNode), kNodesPerBlock); }

CLmRichEdit::~CLmRichEdit() {
  // The bars' objects belong to the registry; only their handles are the box's.
  delete vbar_;
  delete hbar_;
  // Nodes are plain data without destructors, so giving up the pool's memory is enough and the
  // list need not be walked.
  pool_.Destroy();
}

// ---- creation and style ----

int CLmRichEdit::Create(int width, int height, std::uint32_t styleFlags, int creationParameter) {
  // A size below 1 is refused before any member changes or any canvas is made.
  if (width < 1 || height < 1) return 0;
  bodyW_ = width;
  bodyH_ = height;
  SetSize(width, height);
  back_ = NewCanvas(width, height, 0xFFFFFF);
  text_ = NewCanvas(width, height, 0xFF00FF);
  if (!back_ || !text_) return 0;
  back_->MoveTo(GetX(), GetY());
  text_->MoveTo(GetX(), GetY());
  // Layers rise in steps of 0.01: with the background at z 5 the text canvas is at 5.01, and
  // GetTextZ puts embedded objects and the selection at 5.02.
  text_->SetZ(back_->GetZ() + 0.01);
  SetBody(back_, kLinkBody);
  back_->AddChild(text_, kLinkTextCanvas);
  creationParameter_ = creationParameter;
  // This must come after the canvases exist, because SetStyle hooks input on the text canvas and
  // makes the selection canvas a child of it.
  SetStyle(styleFlags);
  Resize(width, height);
  AddFont("宋体");
  AddFont("黑体");
  AddFont("幼圆");
  // A positive property value is used up to maxFontSize_, so 24 gives 24; zero or a negative value
  // falls back to 14.
  const int size = GetIntProperty(5);
  style0_.fontSize = size > 0 ? std::min(size, maxFontSize_) : 14;
  Clear();
  return 1;
}

// May be called again with other flags: the selection canvas is made just once, while the scroll
// bars and the extra object are removed when their flag is no longer set.
void CLmRichEdit::SetStyle(std::uint32_t flags) {
  style_ = flags;
  SetRootFlag(true);
  const int self = static_cast<int>(GetId());
  if (text_) text_->AddHandler(kInputMove, self, kInputMove, 0, 0);
  for (std::uint32_t code : {19840353u, 19840342u, 19840343u}) AddSelfHandler(code);
  if (flags & kRichEditable) {
    EnableEditing(true);
    if (!selection_ && text_) {
      selection_ = NewCanvas(10, 10, 0xFF00FF);
      if (selection_) {
        selection_->MoveTo(text_->GetX(), text_->GetY());
        selection_->SetZ(GetTextZ());
        selection_->SetPen(0x7CA781, 1.0);
        selection_->Hide();
        selection_->AddFlags(kObjInverting);
        // Owned, so that it goes (and leaves the screen) with the box.
        text_->AddChild(selection_, kLinkSelection | kLinkOwned);
      }
    }
    if (flags & kRichCaretMode) CreateCaret();
  }
  if (flags & kRichScrollBar) {
    CreateScrollBar();
    UpdateScrollBar();
  } else {
    // Walks the addresses of the two members so that null is written back into them. The object is
    // deleted through the registry first, because its id can be reached only through the wrapper.
    for (CLmRichScrollBar** bar : {&vbar_, &hbar_})
      if (*bar) {
        if (ObjectModule* registry = GetObjectModule()) registry->DeleteObject((*bar)->Object()->GetId());
        delete *bar;
        *bar = nullptr;
      }
    vbarShown_ = hbarShown_ = false;
  }
  if (flags & kRichExtraObject) {
    CreateExtraObject();
  } else if (extra_) {
    if (ObjectModule* registry = GetObjectModule()) registry->DeleteObject(extra_->GetId());
    extra_ = nullptr;
  }
}

void CLmRichEdit::SetMaxLines(int count) {
  // Trimming needs two complete lines, so a maximum below 1 could never be reached.
  maxLines_ = std::max(1, count);
  // A lowered maximum takes effect at once, since this call trims the surplus lines.
  UpdateContentHeight();
}

void CLmRichEdit::EnableLinks(bool on) {
  if (on)
    style_ |= kRichLinks;
  else
    style_ &= ~kRichLinks;
}

double CLmRichEdit::GetTextZ() { return text_ ? text_->GetZ() + 0.01 : 0.01; }

void CLmRichEdit::SetTextColour(std::uint32_t colour) {
  style0_.colour = colour;
  if (caretCanvas_) caretCanvas_->SetClearColour(colour);
}

// std::clamp needs a lower bound no greater than the upper one; SetMaxFontSize keeps that true by
// turning values below 1 into 1000.
void CLmRichEdit::SetFontSize(int pixels) { style0_.fontSize = std::clamp(pixels, 1, maxFontSize_); }

void CLmRichEdit::SetMargins(int x, int y) {
  marginX_ = x;
  marginY_ = y;
  // Hands Resize the present text area plus the thickness of each shown bar: a text width of 300
  // beside a shown bar of 16 gives 316, and a hidden bar adds nothing.
  Resize(textW_ + (vbarShown_ && vbar_ ? vbar_->Thickness() : 0),
         textH_ + (hbarShown_ && hbar_ ? hbar_->Thickness() : 0));
}

void CLmRichEdit::SetDraggable(bool) {
  if (back_) back_->AddHandler(kInputLeftDrag, static_cast<int>(GetId()), kEvDragMove, 0, 0);
}

// ---- appending ----

bool CLmRichEdit::TakeSelectionForInsert() {
  if (!selStart_) return false;
  if (style_ & kRichCaretMode) {
    DeleteForward();
    ClearSelection();
  } else {
    // A null caret stands for the end of the text, so the viewer's next run is appended there and
    // its selection stays as it is.
    caret_ = nullptr;
  }
  return true;
}

int CLmRichEdit::AppendText(const char* text) {
  if (!text || !*text) return 0;
  // Without caret mode the text goes to the end whatever caret_ held; in caret mode caret_ is
  // kept, and the new run is inserted before that node.
  if (!TakeSelectionForInsert() && !(style_ & kRichCaretMode)) caret_ = nullptr;
  ProcessText(text);
  AutoScroll();
  RequestRedraw();
  return 1;
}

// Takes ownership of the block: an empty text is freed too, although AppendText does nothing with
// it.
void CLmRichEdit::AppendTextAndFree(char* heapText) {
  if (!heapText) return;
  AppendText(heapText);
  FreeMessageBlock(heapText);
}

// Takes a node from the freed ones first, then from the current run, then from a new run of the
// pool. Returns null when the pool gives no memory; AppendNode ignores a null node.
RichTextNode* CLmRichEdit::NewNode() {
  RichTextNode* node = spare_;
  if (node) {
    spare_ = node->next;
  } else {
    if (runLeft_ == 0) {
      run_ = static_cast<RichTextNode*>(pool_.Alloc(sizeof(RichTextNode) * kNodesPerRun));
      if (!run_) return nullptr;
      runLeft_ = kNodesPerRun;
    }
    node = run_++;
    --runLeft_;
  }
  // A reused node still holds its old flags, code and links, so it must be wiped before it is
  // handed out.
  std::memset(node, 0, sizeof *node);
  return node;
}

// Collects nodes in the pending run, apart from the text itself; they join the list only in
// LayoutNewNodes.
void CLmRichEdit::AppendNode(RichTextNode* node) {
  if (!node) return;
  node->next = nullptr;
  node->prev = runLast_;
  if (runLast_)
    runLast_->next = node;
  else
    runFirst_ = node;
  runLast_ = node;
  ++runCount_;
}

void CLmRichEdit::LayoutNewNodes() {
  if (!runFirst_) return;
  RichTextNode* run = runFirst_;
  // The pending run is emptied before it is linked, so the next append starts a new run and cannot
  // link these nodes twice.
  runFirst_ = runLast_ = nullptr;
  runCount_ = 0;
  if (caret_ && first_) {
    RichTextNode* caret = caret_;
    // Inserting cuts the list before the caret, lays out the new run there and then lays out the
    // tail again. With "ac" and the caret on c, inserting b gives a, b, c and the caret stays on
    // c, so the next insertion follows b. The tail goes through AppendAndLayout because its lines
    // were counted before and would otherwise count twice.
    RichTextNode* tail = DetachFrom(caret);
    LinkAndLayout(run);
    AppendAndLayout(tail);
    caret_ = caret;
  } else {
    // Appending at the end: only the new run is laid out, and the counts follow from it.
    caret_ = nullptr;
    LinkAndLayout(run);
  }
  UpdateContentHeight();
}

RichTextNode* CLmRichEdit::DetachFrom(RichTextNode* node) {
  RichTextNode* prev = FindPrevNode(node);
  if (!node) return nullptr;
  if (node == first_) {
    // Cutting at the first node empties the list. The pen returns to contentTop_, not to 0,
    // because trimming old lines moves the top of the content down.
    first_ = last_ = nullptr;
    penX_ = 0;
    penY_ = contentTop_;
    lineHeight_ = 0;
  } else if (prev) {
    prev->next = nullptr;
    node->prev = nullptr;
    last_ = prev;
    // The pen takes over the place of the cut node, so its layout must still be valid. The height
    // of the open line comes from the node before, whose bottom lies on the bottom of its line: y
    // 106, height 14 and lineTop 100 give 20.
    penX_ = node->x;
    penY_ = node->lineTop;
    // A cut at the start of a line opens a new line, which owes nothing to the line above.
    lineHeight_ = penX_ == 0 ? 0 : prev->y + prev->height - prev->lineTop;
  } else {
    return nullptr;  // not in the list
  }
  int cut = 0;
  for (RichTextNode* n = node; n; n = n->next) ++cut;
  // The whole tail leaves the count, and LinkAndLayout adds back what is linked again: cutting
  // five nodes and relinking three takes two off. lineCount_ is not adjusted here, so a cut must
  // be followed by RecountLines.
  nodeCount_ -= cut;
  return node;
}

void CLmRichEdit::AppendAndLayout(RichTextNode* run) {
  LinkAndLayout(run);
  RecountLines();
}

void CLmRichEdit::LinkAndLayout(RichTextNode* run) {
  if (!run) return;
  int count = 0;
  RichTextNode* end = run;
  // Finds the last node and the length in one walk; the run must therefore end in null and not yet
  // be part of the list.
  for (RichTextNode* n = run; n; n = n->next) end = n, ++count;
  run->prev = last_;
  if (last_)
    last_->next = run;
  else
    first_ = run;
  last_ = end;
  nodeCount_ += count;
  RichPoint pen;
  LayoutNode(pen, penX_, penY_, run, count);
  // The pen is kept between calls, so a later run continues on the line that this one left open.
  penX_ = pen.x;
  penY_ = pen.y;
}

// ---- layout ----

int CLmRichEdit::LineAdvance(int lineHeight) const {
  // Spacing from 0 up is a share of the line height, a negative one a fixed number of pixels. For
  // a line of 20, 0.5 advances by 30 and -5 by 25.
  if (rowSpacing_ >= 0) return static_cast<int>((1.0 + rowSpacing_) * lineHeight);
  return static_cast<int>(lineHeight - rowSpacing_);
}

void CLmRichEdit::PlaceLine(RichTextNode* from, RichTextNode* to, int startX, int top, int height) {
  int x = startX;
  RichTextNode* prev = nullptr;
  for (RichTextNode* n = from; n; n = n->next) {
    if (n->flags & kNodeHidden) {
      if (prev) n->x = prev->x, n->y = prev->y, n->lineTop = prev->lineTop;
    } else {
      n->x = x;
      x += n->width + n->gap;
      n->lineTop = top;
      // Nodes of different height share their bottom edge: on a line with top 100 and height 20, a
      // node of height 14 gets y 106 and one of height 20 gets y 100.
      n->y = top + height - n->height;
      contentWidth_ = std::max(contentWidth_, n->x + n->width + n->gap);
      prev = n;
    }
    if (n == to) break;
  }
}

void CLmRichEdit::LayoutNode(RichPoint& outPen, int penX, int penY, RichTextNode* first, int count) {
  // Skips hidden nodes and lowers the count for each one skipped. The node returned is still
  // included in the count, which is why the caller passes on one less for the search after it.
  auto nextVisible = [](RichTextNode* n, int& left) {
    for (; n && left > 0; n = n->next, --left)
      if (!(n->flags & kNodeHidden)) return n;
    return static_cast<RichTextNode*>(nullptr);
  };
  // One row without wrapping: newline flags are ignored and lineCount_ stays unchanged. Nodes end
  // one pixel above the bottom of the area, so in a height of 24 a node of 14 gets y 9; one too
  // tall gets y 0.
  if (style_ & kRichSingleLine) {
    int x = penX;
    RichTextNode* prev = nullptr;
    for (RichTextNode* n = first; n && count > 0; n = n->next, --count) {
      if (n->flags & kNodeHidden) {
        if (prev) n->x = prev->x, n->y = prev->y, n->lineTop = prev->lineTop;
        continue;
      }
      n->x = x;
      x += n->width + n->gap;
      n->y = std::max(0, textH_ - n->height - 1);
      n->lineTop = penY;
      contentWidth_ = std::max(contentWidth_, x);
      prev = n;
    }
    outPen.x = x;
    outPen.y = penY;
    return;
  }
  // A penX above 0 means that the run continues an open line, whose height so far is in
  // lineHeight_. Starting lineH from it keeps shorter new nodes aligned with taller old ones.
  int x = penX, y = penY, startX = penX, lineH = lineHeight_;
  int left = count;
  RichTextNode* n = nextVisible(first, left);
  RichTextNode* lineFirst = n;
  // Hidden nodes ahead of the first visible one take the place where the run starts.
  for (RichTextNode* h = first; h && h != n; h = h->next) h->x = penX, h->y = penY, h->lineTop = penY;
  while (n) {
    const int w = n->width + n->gap;
    // The test for x above 0 keeps a node at the start of a line from being wrapped again, however
    // wide it is.
    if (x > 0 && x + w > textW_) {
      // The open line from the previous run is full: it closes before this node.
      ++lineCount_;
      y += LineAdvance(lineH);
      x = startX = lineH = 0;
      lineFirst = n;
    }
    // A node wider than the whole area stands alone on its line from x 0.
    x += w;
    lineH = std::max(lineH, static_cast<int>(n->height));
    const bool marked = (n->flags & kNodeNewline) != 0;
    int rest = left - 1;
    RichTextNode* next = nextVisible(n->next, rest);
    const bool fits = next && x + next->width + next->gap <= textW_;
    // Nodes are placed only when their line ends, since its height is not known earlier. It ends
    // with the run, at a newline, or when the next node does not fit: with textW_ 100 and x 90, a
    // next node of 12 closes the line.
    if (!next || marked || !fits) {
      RichTextNode* from = lineFirst;
      int fromX = startX;
      // An open line of height 14 that receives a node of height 20 must have its older nodes
      // moved down by 6, and those lie before this run in the list.
      if (startX != 0 && lineH > lineHeight_) {
        // The continued line grew taller: realign it from its first node and draw it again.
        for (RichTextNode* m = first_; m; m = m->next)
          if (!(m->flags & kNodeHidden) && m->lineTop == y && m->x == 0) {
            from = m;
            break;
          }
        fromX = 0;
        lastDrawnX_ = 0;
        lastDrawnY_ = y - 1;
      }
      PlaceLine(from, n, fromX, y, lineH);
      // The run ended without a newline, so the line stays open: pen and height are kept for the
      // next run, and the line is not yet counted. lineCount_ holds closed lines only.
      if (!next && !marked) {
        lineHeight_ = lineH;
        outPen.x = x;
        outPen.y = y;
        return;
      }
      ++lineCount_;
      y += LineAdvance(lineH);
      x = startX = lineH = 0;
      lineHeight_ = 0;
      lineFirst = next;
    }
    // Hidden nodes between this node and the next follow this one.
    for (RichTextNode* h = n->next; h && h != next; h = h->next) h->x = n->x, h->y = n->y, h->lineTop = n->lineTop;
    left = rest;
    n = next;
  }
  // After a final newline the pen stands at the start of a fresh line, which has no height yet.
  lineHeight_ = 0;
  outPen.x = 0;
  outPen.y = y;
}

void CLmRichEdit::RecountLines() {
  int nodes = 0, lines = 0, width = 0, bottom = contentTop_;
  RichTextNode* prev = nullptr;
  for (RichTextNode* n = first_; n; n = n->next) {
    ++nodes;
    if (n->flags & kNodeHidden) continue;
    // Follows the counting of LayoutNode: a change of lineTop closes a line, and the last line
    // counts only if it ends in a newline. Three lines give 2 without that newline and 3 with it.
    if (prev && prev->lineTop != n->lineTop) ++lines;
    width = std::max(width, n->x + n->width + n->gap);
    bottom = std::max(bottom, static_cast<int>(n->y + n->height));
    prev = n;
  }
  if (prev && (prev->flags & kNodeNewline)) ++lines;
  nodeCount_ = nodes;
  lineCount_ = lines;
  contentHeight_ = prev ? bottom - contentTop_ : 0;
  contentWidth_ = (style_ & kRichSingleLine) ? std::max(width, 0) : width;
  if (!prev) {
    penX_ = 0;
    penY_ = contentTop_;
    lineHeight_ = 0;
  }
}

// Gives only the part that LineAdvance adds to the line height: 10 for a line of 20 at spacing
// 0.5, 5 at spacing -5. The node's bottom must be its line's bottom.
int CLmRichEdit::RowExtra(const RichTextNode* node) const {
  if (rowSpacing_ >= 0) return static_cast<int>((node->y + node->height - node->lineTop) * rowSpacing_);
  return static_cast<int>(-rowSpacing_);
}

void CLmRichEdit::UpdateContentHeight() {
  // Trimming leaves the coordinates of the remaining nodes alone and moves contentTop_ down
  // instead, so no layout is needed afterwards.
  while (lineCount_ > maxLines_ && lineCount_ >= 2) {
    // Drop the first line: every leading node of its line.
    RichTextNode* head = first_;
    while (head && (head->flags & kNodeHidden)) head = head->next;
    if (!head) break;
    const int top = head->lineTop;
    const int bottom = head->y + head->height;
    while (first_ && first_->lineTop == top) {
      RichTextNode* n = first_;
      // The node is unlinked before it is freed, because FreeNode reuses its next pointer for the
      // chain of spare nodes.
      first_ = n->next;
      if (first_) first_->prev = nullptr;
      if (last_ == n) last_ = nullptr;
      --nodeCount_;
      FreeNode(n);
    }
    if (!first_) last_ = nullptr;
    const int dropped = bottom - contentTop_;
    contentTop_ = bottom;
    contentHeight_ -= dropped;
    // A view that still showed the dropped line is moved to the new top of the content.
    if (scrollY_ < contentTop_) scrollY_ = contentTop_;
    --lineCount_;
  }
  // Measured afresh from the last node on each call, so the bottom space added below does not pile
  // up over repeated calls.
  if (last_) contentHeight_ = last_->y + last_->height - contentTop_;
  if (contentHeight_ > textH_ && last_) {
    if (style_ & kRichCaretMode) {
      const int lineH = last_->y + last_->height - last_->lineTop;
      const int extra = rowSpacing_ >= 0 ? static_cast<int>(lineH * rowSpacing_) : static_cast<int>(-rowSpacing_);
      // Once the text overflows, the editor keeps room for at least one more line: a last line of
      // 20 with spacing 0.5 adds 30, unless bottomSpace_ is larger.
      contentHeight_ += std::max(bottomSpace_, lineH + extra);
    } else {
      contentHeight_ += bottomSpace_;
    }
  }
  if (contentHeight_ < textH_) scrollY_ = contentTop_;
}

// ---- finding nodes ----

RichTextNode* CLmRichEdit::FindPrevNode(RichTextNode* node) {
  if (!node) return last_;  // null: the node before the end
  // A node that is not (or no longer) in the list has none.
  if (node == first_ || !node->prev || node->prev->next != node) return nullptr;
  return node->prev;
}

RichTextNode* CLmRichEdit::FindLineNode(int y) {
  // Lines follow each other down the list, so node bottoms never decrease along it and a point
  // in the lower half of the content is found from the end, as the view mostly sits there. (Not
  // so in single-line mode, where a node taller than the area stands out below the others.)
  if (last_ && !(style_ & kRichSingleLine) && y - contentTop_ > contentHeight_ / 2) {
    RichTextNode* found = nullptr;
    for (RichTextNode* n = last_; n; n = n->prev) {
      if (n->flags & kNodeHidden) continue;
      // Both searches give the first visible node whose bottom lies below y. With line bottoms at
      // 20, 40 and 60, a y of 40 finds the third line, as a bottom equal to y does not count;
      // below all the text the result is null.
      if (n->y + n->height <= y) break;
      found = n;
    }
    return found;
  }
  for (RichTextNode* n = first_; n; n = n->next)
    if (!(n->flags & kNodeHidden) && n->y + n->height > y) return n;
  return nullptr;
}

RichTextNode* CLmRichEdit::FirstNodeOfLine(RichTextNode* node) {
  if (!node) return nullptr;
  RichTextNode* start = node;
  // Compares lineTop and not y, since nodes of different height on one line differ in y.
  for (RichTextNode* n = node->prev; n && n->lineTop == node->lineTop; n = n->prev) start = n;
  return start;
}

RichTextNode* CLmRichEdit::LastNodeOfLine(RichTextNode* node) {
  if (!node) return nullptr;
  RichTextNode* lastOfLine = node;
  for (RichTextNode* n = node; n && n->lineTop == node->lineTop; n = n->next) lastOfLine = n;
  return lastOfLine;
}

// A node that already has an entry keeps its old link id, because emplace does not overwrite.
void CLmRichEdit::SetLinkData(RichTextNode* node, std::uint32_t linkId) { links_.emplace(node, linkId); }

// The map holds ids, not pointers, so the object is looked up on each call; the result is null
// when the node has no entry or the object is not a CLmLink.
CLmLink* CLmRichEdit::FindLink(RichTextNode* node) {
  auto it = links_.find(node);
  return it == links_.end() ? nullptr : dynamic_cast<CLmLink*>(GetObject(it->second));
}

// ---- embedded objects ----

RichTextNode* CLmRichEdit::AddEmbedded(CLmObject* object) {
  if (!object) return nullptr;
  if (GetLayer() != 0 && object->GetLayer() != GetLayer()) object->MakeSystemLayer();
  object->SetClipRect(GetTextRect());
  object->SetZ(GetTextZ());
  object->Invalidate();
  RichTextNode* node = NewNode();
  if (!node) return nullptr;
  node->flags = kNodeObject;
  // Node sizes have 16 bits, so the object's size is limited to 0 to 65535 before the conversion,
  // which would otherwise be undefined for a larger double.
  node->width = static_cast<std::uint16_t>(std::clamp(object->GetWidth(), 0.0, 65535.0));
  node->height = static_cast<std::uint16_t>(std::clamp(object->GetHeight(), 0.0, 65535.0));
  node->code = object->GetId();
  node->gap = 2 * letterGap_;
  return node;
}

void CLmRichEdit::InsertObject(CLmObject* object) {
  if (!object) return;
  if (object->GetWidth() > textW_ || object->GetHeight() > textH_) {
    EngineMessage m;
    // Must be sent before AddEmbedded, which reads the object's size into the node.
    SendNow(MakeEngineMessage(m, static_cast<int>(object->GetId()), kEmbeddedResize, textW_, textH_));
  }
  TakeSelectionForInsert();
  // Nodes left over in the pending run are dropped, so the object is laid out alone.
  runFirst_ = runLast_ = nullptr;
  runCount_ = 0;
  AppendNode(AddEmbedded(object));
  LayoutNewNodes();
  AutoScroll();
  RequestRedraw();
}

// Updates only the widths and heights stored in the nodes; their positions stay as they are until
// the text is laid out again.
void CLmRichEdit::ResizeEmbedded() {
  for (RichTextNode* n = first_; n; n = n->next) {
    if (!(n->flags & kNodeObject) || !n->code) continue;
    CLmObject* object = GetObject(n->code);
    if (!object) continue;
    EngineMessage m;
    SendNow(MakeEngineMessage(m, static_cast<int>(n->code), kEmbeddedResize, textW_, textH_));
    n->width = static_cast<std::uint16_t>(std::clamp(object->GetWidth(), 0.0, 65535.0));
    n->height = static_cast<std::uint16_t>(std::clamp(object->GetHeight(), 0.0, 65535.0));
  }
}

void CLmRichEdit::DeleteEmbeddedObject(std::uint32_t id) {
  if (!id) return;
  labels_.erase(id);
  visible_.erase(std::remove(visible_.begin(), visible_.end(), id), visible_.end());
  ObjectModule* registry = GetObjectModule();
  CLmObject* object = registry ? registry->GetObject(id) : nullptr;
  // The address of the text is noted while the widget still exists. It serves only as a key to
  // compare with and is not read through later.
  if (auto* widget = dynamic_cast<CLmWidget*>(object)) retired_[widget->GetText().c_str()] = GetTime();
  if (object) registry->DeleteObject(id);
  auto command = buttonCommands_.find(id);
  // The command string goes after the button's object, because it must stay valid for as long as
  // that object lives.
  if (command != buttonCommands_.end()) {
    retired_[command->second->c_str()] = GetTime();
    buttonCommands_.erase(command);
  }
}

// Leaves links_ alone, as DeleteAllObjects calls this while walking that map; removing the entry
// is the caller's part.
void CLmRichEdit::DeleteLink(std::uint32_t id) {
  if (hovered_ && hovered_->GetId() == id) hovered_ = nullptr;
  auto* link = dynamic_cast<CLmLink*>(GetObject(id));
  if (!link) return;
  retired_[link->GetText().c_str()] = GetTime();
  if (ObjectModule* registry = GetObjectModule()) registry->DeleteObject(id);
}

bool CLmRichEdit::IsRetiredText(const void* text) {
  const std::uint32_t now = GetTime();
  // Old entries must go because a new string may get the same address. The unsigned difference
  // stays right when the clock wraps: a time of 0xFFFFFFFB seen at 5 is 10 old.
  for (auto it = retired_.begin(); it != retired_.end();)
    it = now - it->second > 1000 ? retired_.erase(it) : std::next(it);
  return retired_.count(text) != 0;
}

// ---- deletion ----

void CLmRichEdit::FreeNode(RichTextNode* node) {
  if (!node) return;
  if ((node->flags & kNodeObject) && node->code) DeleteEmbeddedObject(node->code);
  auto it = links_.find(node);
  if (it != links_.end()) {
    // Several nodes can share one link, so its object is deleted only with the node that has both
    // flags; the others just lose their map entry.
    if ((node->flags & (kNodeLinkText | kNodeLinkStart)) == (kNodeLinkText | kNodeLinkStart)) DeleteLink(it->second);
    links_.erase(it);
  }
  // Nothing may keep pointing at a freed node.
  if (caret_ == node) caret_ = node->next;
  if (selStart_ == node || selEnd_ == node) {
    selStart_ = selEnd_ = nullptr;
    if (selection_) {
      selection_->Hide();
      selection_->Invalidate();
    }
  }
  // Nodes live inside runs, which only the pool's reset returns.
  node->next = spare_;
  spare_ = node;
}

// Deletes from first up to but not including end; null means to the end of the list, and end equal
// to first deletes that one node.
void CLmRichEdit::DeleteRange(RichTextNode* first, RichTextNode* end) {
  if (!first) return;
  if (end == first) end = first->next;
  // The end must lie after first in the list, or the deletion runs to the end.
  bool endFound = end == nullptr;
  for (RichTextNode* n = first->next; n && !endFound; n = n->next) endFound = n == end;
  if (!endFound) end = nullptr;
  // Null here means that first is not in the list, and then nothing is deleted.
  if (!DetachFrom(first)) return;
  for (RichTextNode* n = first; n != end;) {
    // Read before FreeNode, which overwrites next.
    RichTextNode* next = n->next;
    FreeNode(n);
    n = next;
  }
  // The rest is laid out from the place where first stood, so it can move up onto that line.
  AppendAndLayout(end);
  UpdateContentHeight();
  caret_ = end;
}

void CLmRichEdit::DeleteNodeAt(int index) {
  if (index < 0 || index >= nodeCount_) return;
  RichTextNode* n = first_;
  // Hidden nodes count towards the index, as they do in nodeCount_.
  for (int i = 0; n && i < index; ++i) n = n->next;
  if (n) DeleteNode(n);
}

void CLmRichEdit::RemoveObject(std::uint32_t id, bool deleteObject) {
  RichTextNode* n = first_;
  while (n && !((n->flags & kNodeObject) && n->code == id)) n = n->next;
  if (!n) return;
  if (!deleteObject) {
    // With the code at 0 and the link entry gone, FreeNode deletes neither the object nor its
    // link. A kept button's command also stays in buttonCommands_.
    n->code = 0;
    links_.erase(n);
    labels_.erase(id);
    visible_.erase(std::remove(visible_.begin(), visible_.end(), id), visible_.end());
  }
  DeleteRange(n, n->next);
}

void CLmRichEdit::HideNodeAt(int index) {
  if (index < 0 || index >= nodeCount_) return;
  RichTextNode* n = first_;
  for (int i = 0; n && i < index; ++i) n = n->next;
  if (!n) return;
  // Only the flag and the object's visibility change here; positions and line counts stay until
  // the next layout or recount.
  n->flags |= kNodeHidden;
  if ((n->flags & kNodeObject) && n->code)
    if (CLmObject* object = GetObject(n->code)) object->Hide();
}

void CLmRichEdit::ShowNodeAt(int index) {
  if (index < 0 || index >= nodeCount_) return;
  RichTextNode* n = first_;
  for (int i = 0; n && i < index; ++i) n = n->next;
  if (n) n->flags &= ~kNodeHidden;
}

void CLmRichEdit::UnhideAll() {
  // Clears the flags only; an object that HideNodeAt hid is not shown again by this loop.
  for (RichTextNode* n = first_; n; n = n->next) n->flags &= ~kNodeHidden;
}

void CLmRichEdit::DeleteAllObjects() {
  for (RichTextNode* n = first_; n; n = n->next) {
    if ((n->flags & kNodeObject) && n->code) DeleteEmbeddedObject(n->code);
  }
  // When several nodes share a link, the first call deletes it and the later ones return early, as
  // the id no longer leads to a link.
  for (const auto& [node, id] : links_) DeleteLink(id);
  links_.clear();
  labels_.clear();
  // Covers the commands that remain after the node loop, which has already removed those of the
  // embedded buttons it deleted.
  for (const auto& [id, command] : buttonCommands_) retired_[command->c_str()] = GetTime();
  buttonCommands_.clear();
}

void CLmRichEdit::Clear() {
  // Must come first: it walks the list and the maps, which need the nodes that the pool's reset
  // below takes away.
  DeleteAllObjects();
  ClearSelection();
  HideObjects();
  penX_ = penY_ = lineHeight_ = 0;
  scrollX_ = scrollY_ = contentTop_ = 0;
  contentHeight_ = contentWidth_ = 0;
  lineCount_ = nodeCount_ = 0;
  lastScrollY_ = 0xF000000;
  first_ = last_ = caret_ = selStart_ = selEnd_ = nullptr;
  runFirst_ = runLast_ = nullptr;
  runCount_ = 0;
  hovered_ = nullptr;
  // Faces added by name go with the text; the fixed ones (Create and AddFont) stay.
  for (int i = fixedFaces_; i < kRichFaceSlots; ++i) std::memset(faces_[i], 0, kRichFaceBytes);
  if (text_) {
    text_->Clear();
    text_->Invalidate();
  }
  pool_.Reset();
  // Both point into the memory just given back; if they were kept, NewNode could hand out the same
  // memory twice.
  spare_ = run_ = nullptr;
  runLeft_ = 0;
  UpdateScrollBar();
  if (caretShown_) ShowCaret(nullptr);
}
