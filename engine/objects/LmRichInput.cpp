// The rich edit's interactive side: its message table, hit tests, caret, selection, clipboard,
// deletion, caret movement, links under the pointer and opening addresses.
#include <algorithm>
#include <cstring>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmRichEdit.h"
#include "engine/objects/LmWidgetInput.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/LmUtil.h"

namespace {

constexpr std::uint32_t kLinkCaret = 0x1C0A3;
constexpr std::uint32_t kVkC = 67;

// The pointer of an input event (param2 of the input codes).
RichPoint PointOf(const EngineMessage* m) {
  // Without an input state on the message, the point goes back just as RichPoint constructs it.
  RichPoint p;
  if (const InputState* in = WidgetInputOf(m)) {
    p.x = in->x;
    p.y = in->y;
  }
  return p;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is never scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

int CLmRichEdit::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  switch (message->code) {
    case kInputMove: {
      const RichPoint p = PointOf(message);
      OnMouseMove(p.x, p.y);
      return 1;
    }
    case kInputLeftDown: {
      const RichPoint p = PointOf(message);
      OnButtonDown(p.x, p.y);
      return 1;
    }
    case kInputLeftUp: {
      const RichPoint p = PointOf(message);
      OnButtonUp(p.x, p.y);
      return 1;
    }
    case kInputLeftDrag: {
      const RichPoint p = PointOf(message);
      // Only a box that can be edited selects by dragging. OnDragSelect tests the flag again and
      // also needs selecting_, which OnButtonDown sets.
      if (style_ & kRichEditable) OnDragSelect(p.x, p.y);
      return 1;
    }
    case kInputDoubleClick: {
      const RichPoint p = PointOf(message);
      OnDoubleClick(p.x, p.y);
      return 1;
    }
    case kInputWheelForward:
    case kEvArrowUp:
      OnWheelUp();
      return 1;
    case kInputWheelBack:
    case kEvArrowDown:
      OnWheelDown();
      return 1;
    case kInputKeyDown:
      if (const InputState* in = WidgetInputOf(message)) OnKeyDown(in->keyDown, in->keyFlags);
      return 1;
    case kInputLostFocus:
      OnFocusLost();
      return 1;
    case kEvValueChanged:
      // param1 points to a double that is added to contentTop_ as an offset. The cast drops the
      // fraction towards zero, so 12.7 moves by 12 and -0.5 not at all.
      if (message->param1) ScrollTo(contentTop_ + static_cast<int>(*reinterpret_cast<const double*>(message->param1)));
      return 0;
    case kEvHeapBlock:
    case kRichAppendHeap:
      AppendTextAndFree(reinterpret_cast<char*>(message->param1));
      // The block has been handed over, so the pointer is cleared to keep later readers of the
      // message from using it again.
      message->param1 = 0;
      return 1;
    case kRichRedraw:
      Redraw(true);
      return 1;
    case kRichCopy:
      Copy();
      return 1;
    case kRichPointHook: {
      const RichPoint p = PointOf(message);
      OnPointHook(p.x, p.y);
      return 1;
    }
    case kRichClear:
      Clear();
      return 1;
    case kRichOpenLinkRun:
      OpenLinkRun(reinterpret_cast<RichTextNode*>(message->param1));
      return 0;
    case kEvClicked:
      if (!message->param1) return 0;
      // CLmLink::OnClick posts the address of its own string, not a copy. The link may be gone by
      // the time the message arrives, so the pointer value is checked before anything is read
      // through it.
      if (IsRetiredText(reinterpret_cast<const void*>(message->param1))) {
        WriteRunLog("rich edit: click on a link that is gone");
        return 0;
      }
      OpenUrl(reinterpret_cast<const char*>(message->param1));
      return 0;
    default:
      return CLmControl::OnMessage(message);
  }
}

// ---- hit tests ----

bool CLmRichEdit::InsideBox(const RichTextNode* n, int x, int y) const {
  // The right and bottom edges are exclusive. A node at x 10 with width 8 and gap 2 takes x 10 to
  // 19, and 20 already belongs to its neighbour.
  return x >= n->x && x < n->x + n->width + n->gap && y >= n->lineTop && y < n->y + n->height + RowExtra(n);
}

// Where a hit test at height y may start: the line before the first one reaching below y (a
// point in the row gap under a line belongs to that line). No node of an earlier line can be hit,
// since lines follow each other down the list.
RichTextNode* CLmRichEdit::HitStart(int y) {
  RichTextNode* line = FirstNodeOfLine(FindLineNode(y));
  if (!line) line = FirstNodeOfLine(last_);  // below the text: its last line
  // On the first line there is no earlier line to start from. With an empty text first_ is null,
  // and the walks then return null at once.
  if (!line || !line->prev) return first_;
  return FirstNodeOfLine(line->prev);
}

RichTextNode* CLmRichEdit::HitNode(int x, int y) { return HitNodeFrom(HitStart(y), x, y); }

RichTextNode* CLmRichEdit::HitNodeFrom(RichTextNode* from, int x, int y) {
  for (RichTextNode* n = from; n; n = n->next)
    if (!(n->flags & kNodeHidden) && InsideBox(n, x, y)) return n;
  return nullptr;
}

RichTextNode* CLmRichEdit::HitCaret(int x, int y) { return HitCaretFrom(HitStart(y), x, y); }

RichTextNode* CLmRichEdit::HitCaretFrom(RichTextNode* from, int x, int y) {
  // A caret position is the node it stands before. The left half of a box gives the node itself
  // and the right half the next one: with x 10 and width 8, 10 to 13 give this node and 14 onwards
  // the next. Null stands both for the end of the text and for no hit.
  const bool multi = !(style_ & kRichSingleLine);
  for (RichTextNode* n = from; n; n = n->next) {
    if (n->flags & kNodeHidden) continue;
    // The x is not tested here: the walk has already passed the other nodes of the line without a
    // hit, so the point lies beside them and the caret goes to the line's end, before its newline.
    if (multi && (n->flags & kNodeNewline) && y < n->y + n->height + RowExtra(n) && y >= n->lineTop) return n;
    if (InsideBox(n, x, y)) return x < n->x + n->width / 2 ? n : n->next;
  }
  return nullptr;
}

RichTextNode* CLmRichEdit::HitCaretEnd(int x, int y) { return HitCaretEndFrom(HitStart(y), x, y); }

RichTextNode* CLmRichEdit::HitCaretEndFrom(RichTextNode* from, int x, int y) {
  for (RichTextNode* n = from; n; n = n->next) {
    if (n->flags & kNodeHidden) continue;
    if (InsideBox(n, x, y)) return x < n->x + n->width / 2 ? n : n->next;
    // True only where n is the last node of its line, since neighbours on one line share a
    // lineTop. A point beside the text then ends the range at the next line's first node, so the
    // whole line is included, newline too. With line tops 0 and 20, a y of 12 right of the text
    // gives the node at 20.
    if (n->next && y >= n->lineTop && y < n->next->lineTop) return n->next;
  }
  return nullptr;
}

// ---- editing and mouse ----

void CLmRichEdit::EnableEditing(bool on) {
  const int self = static_cast<int>(GetId());
  if (on) {
    if (text_)
      for (std::uint32_t code : {19840328u, 19840329u, 19840331u, 19840337u})
        text_->AddHandler(code, self, static_cast<int>(code), 0, 0);
    AddSelfHandler(kInputKeyDown);
    // The mouse handlers test this flag. Without it a press still follows links but places no
    // caret and starts no selection.
    style_ |= kRichEditable;
  } else {
    if (text_)
      for (std::uint32_t code : {19840328u, 19840331u, 19840337u}) text_->RemoveHandler(code);
    RemoveHandler(kInputKeyDown);
    style_ &= ~kRichEditable;
  }
}

void CLmRichEdit::OnButtonDown(int x, int y) {
  SetFocusObject(GetId());
  RichPoint p{x, y};
  ToContentPoint(p);
  RichTextNode* node = HitCaret(p.x, p.y);
  // Links are handled before the test for editing below, so they also react in a box that is read
  // only.
  if (node) {
    if (node->flags & kNodeUrlText) {
      OpenLinkRun(node);
    } else if (node->flags & kNodeLinkText) {
      if (CLmLink* link = FindLinkOfNode(node)) link->OnClick();
    }
  }
  if (!(style_ & kRichEditable)) return;
  // ClearSelection also resets selecting_, so it has to run before the flag is raised at the end.
  if (selStart_) ClearSelection();
  ShowCaret(node);
  // Both ends are kept in content coordinates, so the anchor stays on the same text while a drag
  // scrolls the view.
  anchor_ = current_ = p;
  selecting_ = true;
}

// The selected range stays. Only the drag ends, which lets Copy and the caret moves work again, as
// they refuse while selecting_ is set.
void CLmRichEdit::OnButtonUp(int, int) { selecting_ = false; }

void CLmRichEdit::OnDragSelect(int x, int y) {
  if (!(style_ & kRichEditable) || !selecting_) return;
  // A pointer outside the text is pulled to its edge: above gives the top left corner, below the
  // bottom right pixel, beside only moves x. Right and bottom are exclusive, hence the minus 1.
  // std::clamp needs a rectangle at least one pixel wide.
  const LmRect r = GetTextRect();
  if (y < r.top) {
    x = r.left;
    y = r.top;
  } else if (y >= r.bottom) {
    x = r.right - 1;
    y = r.bottom - 1;
  } else {
    x = std::clamp(x, r.left, r.right - 1);
  }
  RichPoint p{x, y};
  ToContentPoint(p);
  // Holding the pointer on the first or last visible row scrolls the text. With scrollY_ 100 and
  // textH_ 50 the last row is 149. Scrolling changes scrollY_, so p.y is set again to the edge row
  // and the selection grows with the view.
  if (p.y == scrollY_) {
    ScrollUp();
    p.y = scrollY_;
  } else if (p.y + 1 == scrollY_ + textH_) {
    ScrollDown();
    p.y = scrollY_ + textH_ - 1;
  }
  // Sideways the view moves by half the font size and stops at the content's edges: with size 16
  // and scrollX_ 5 it goes to 0, not to -3.
  if (p.x == scrollX_ && scrollX_ > 0) {
    scrollX_ = std::max(0, scrollX_ - style0_.fontSize / 2);
    RequestRedraw();
  } else if (p.x + 1 == scrollX_ + textW_ && scrollX_ + textW_ < contentWidth_) {
    scrollX_ = std::min(contentWidth_ - textW_, scrollX_ + style0_.fontSize / 2);
    RequestRedraw();
  }
  current_ = p;
  UpdateSelection();
}

// Whether `a` comes no later than `b` in the list (null is the end, after every node). Steps
// out from `a` both ways at once, so the cost is the distance between them, not the text's.
static bool NotAfter(RichTextNode* a, RichTextNode* b) {
  if (a == b || !b) return true;
  if (!a) return false;
  for (RichTextNode *ahead = a->next, *behind = a->prev;;) {
    if (ahead == b) return true;
    if (behind == b) return false;
    // Running out of nodes on one side settles the order: if the end comes first, b lies before a,
    // and if the front comes first, b lies after it. This relies on b being in the same list.
    if (!ahead) return false;
    if (!behind) return true;
    ahead = ahead->next;
    behind = behind->prev;
  }
}

void CLmRichEdit::UpdateSelection() {
  if (!selecting_) return;
  // The nodes are looked up afresh from the two points on each call. An anchor beyond the text
  // gives null, which NotAfter counts as the end, so the swapped call selects from b to the end.
  RichTextNode* a = HitCaret(anchor_.x, anchor_.y);
  RichTextNode* b = HitCaretEnd(current_.x, current_.y);
  if (NotAfter(a, b))
    SelectRange(a, b);
  else
    SelectRange(b, a);
}

void CLmRichEdit::SelectRange(RichTextNode* from, RichTextNode* to) {
  HideCaret();
  // The range runs from `from` up to but not including `to`, and a null `to` means the end of the
  // list. Without a selection canvas the ends are still recorded, so copying and deleting work.
  if (!selection_) {
    selStart_ = from;
    selEnd_ = to;
    return;
  }
  selection_->Show();
  // The whole highlight is drawn anew on each call, otherwise boxes of a previous, longer range
  // would remain.
  selection_->Clear();
  selection_->Invalidate();
  selStart_ = from;
  selEnd_ = to;
  // Only the visible part of each box: the canvas fills exactly what it is given.
  const int w = selection_->GetCanvasWidth(), h = selection_->GetCanvasHeight();
  for (RichTextNode* n = from; n && n != to; n = n->next) {
    if (n->flags & kNodeHidden) continue;
    // Content coordinates become canvas coordinates by subtracting the scroll. With scrollX_ 100,
    // a node at 95 of width 8 and gap 2 fills 0 to 5. One at 50 ends at -40, so left is not below
    // right and it is skipped.
    const int left = std::max(0, n->x - scrollX_), top = std::max(0, n->lineTop - scrollY_);
    const int right = std::min(w, n->x + n->width + n->gap - scrollX_);
    const int bottom = std::min(h, n->y + n->height + RowExtra(n) - scrollY_);
    if (left < right && top < bottom) selection_->FillRectWith(left, top, right, bottom, selection_->GetPenColour());
  }
}

void CLmRichEdit::ClearSelection() {
  if (selection_) {
    selection_->Hide();
    selection_->Clear();
    selection_->Invalidate();
  }
  // Callers that still need an end of the range, such as MoveCaretLeft, take a copy before
  // calling.
  selStart_ = selEnd_ = nullptr;
  selecting_ = false;
}

void CLmRichEdit::OnDoubleClick(int x, int y) {
  if (!(style_ & kRichEditable)) return;
  RichPoint p{x, y};
  ToContentPoint(p);
  if (selecting_ && selStart_) ClearSelection();
  RichTextNode* node = HitNode(p.x, p.y);
  if (!node) return;
  selecting_ = true;
  // A two-byte character is selected on its own, while a hit on other nodes selects the run
  // between separators.
  if (node->flags & kNodeTwoBytes) {
    anchor_ = RichPoint{node->x, node->lineTop};
    if (node->next)
      current_ = RichPoint{node->next->x, node->next->lineTop};
    else
      current_ = RichPoint{node->x + node->width, node->lineTop};
    SelectRange(node, node->next);
  } else {
    SelectWordAt(p.x, p.y);
  }
  // With the flag down, drag messages leave the new range alone until the next button down, and
  // Copy accepts it.
  selecting_ = false;
}

void CLmRichEdit::SelectWordAt(int x, int y) {
  RichTextNode* hit = HitNode(x, y);
  if (!hit) return;
  auto separator = [](const RichTextNode* n) {
    return (n->flags & kNodeNewline) || ((n->flags & kNodeOneByte) && n->code == 32);
  };
  RichTextNode* start = nullptr;
  bool passed = false;
  // The walk starts at the front because a word's start is only known once its last separator has
  // been passed. In "ab cd" with the hit on d, the space drops the start at a, c becomes the new
  // start, and the end of the list closes the word. A hit on a separator never sets passed, so
  // nothing is selected.
  for (RichTextNode* n = first_; n; n = n->next) {
    if (separator(n)) {
      if (passed) {
        SelectRange(start, n);
        return;
      }
      start = nullptr;
      continue;
    }
    if (!start) {
      start = n;
      anchor_ = RichPoint{n->x, n->lineTop};
    }
    current_ = RichPoint{n->x + n->width, n->lineTop};
    if (n == hit) passed = true;
  }
  if (passed && start) SelectRange(start, nullptr);
}

// ---- clipboard ----

void CLmRichEdit::Copy() {
  if (selecting_) return;
  // A password is never put on the clipboard.
  if (style_ & kRichPassword) return;
  RichTextNode* start = selStart_;
  RichTextNode* end = selEnd_;
  // With no selected range, the last anchor and current points are used instead. A null start
  // means the end of the text, so the two are swapped to make it the open end of the range.
  if (!start) {
    start = HitCaret(anchor_.x, anchor_.y);
    end = HitCaretEnd(current_.x, current_.y);
    if (!start || !NotAfter(start, end)) std::swap(start, end);
  }
  if (!start) return;
  std::string out;
  for (RichTextNode* n = start; n && n != end; n = n->next) {
    // An embedded object is copied as its label, found through the object id in code. Hidden nodes
    // are not skipped, so their text is copied as well.
    if (n->flags & kNodeObject)
      out += GetObjectLabel(n->code);
    else if (n->flags & kNodeNewline)
      out += '\n';
    else
      out += NodeText(n);
  }
  if (CLmRichHost* host = GetLmRichHost()) host->SetClipboardText(out);
}

void CLmRichEdit::Paste() {
  std::string text;
  CLmRichHost* host = GetLmRichHost();
  if (!host || !host->GetClipboardText(text) || text.empty()) return;
  // The text is passed as a C string, so whatever follows a zero byte inside it is lost.
  AppendText(text.c_str());
}

void CLmRichEdit::OnKeyDown(std::uint32_t key, std::uint32_t) {
  CLmRichHost* host = GetLmRichHost();
  if (key == kVkC && host && host->IsControlDown() && !selecting_) Copy();
}

// ---- deletion ----

void CLmRichEdit::DeleteForward() {
  if (!first_) return;
  if (selStart_) {
    // The range is deleted while its ends are still known, as ClearSelection sets them to null.
    // SelectRange had hidden the caret, so it is shown again afterwards.
    DeleteRange(selStart_, selEnd_);
    ClearSelection();
    ShowCaret(caret_);
  } else if (caretShown_ && caret_) {
    // The caret stands before caret_, so that node is the one removed. A null caret_ is the end of
    // the text, where nothing follows.
    DeleteRange(caret_, caret_->next);
  }
  RecountLines();
  RequestRedraw();
}

void CLmRichEdit::DeleteBackward() {
  if (!first_) return;
  if (selStart_) {
    DeleteForward();
    return;
  }
  if (!caretShown_ || caret_ == first_) return;
  RichTextNode* prev = caret_ ? FindPrevNode(caret_) : last_;
  if (!prev) return;
  // The view moves left by the width of the node about to go, but not past 0. This comes before
  // DeleteRange, while prev can still be read.
  if (scrollX_ > 0) scrollX_ = std::max(0, scrollX_ - prev->width);
  DeleteRange(prev, prev->next);
  RecountLines();
  RequestRedraw();
}

// ---- caret ----

void CLmRichEdit::CreateCaret() {
  if (caretCanvas_ || !text_) return;
  caretCanvas_ = NewCanvas(1, 10, 0);
  if (!caretCanvas_) return;
  caretCanvas_->SetZ(GetTextZ());
  caretCanvas_->SetClipRect(GetTextRect());
  caretCanvas_->Hide();
  AddChild(caretCanvas_, kLinkCaret);
}

void CLmRichEdit::ShowCaret(RichTextNode* node) {
  // The position is recorded before the canvas is tested, so moving and deleting also work without
  // a visible caret. A null node means the end of the text.
  caret_ = node;
  caretShown_ = true;
  if (!caretCanvas_ || !text_) return;
  const LmRect r = GetTextRect();
  int x = 0, height = 0, bottom = 0;
  if (node) {
    height = node->y + node->height - node->lineTop;
    x = r.left + node->x - scrollX_;
    bottom = r.top + node->lineTop - scrollY_ + height;
  } else if (last_) {
    const int lineH = last_->y + last_->height - last_->lineTop;
    // After a closing newline the caret belongs on a line that has no nodes yet, so its place is
    // worked out from the last line. With lineTop 40, a height of 16 and an advance of 20, it
    // spans 60 to 76 below the top of the text, less the scroll.
    if ((last_->flags & kNodeNewline) && !(style_ & kRichSingleLine)) {
      x = r.left + 1;
      height = lineH;
      bottom = r.top + last_->lineTop + LineAdvance(lineH) - scrollY_ + lineH;
    } else {
      x = r.left + last_->x + last_->width - scrollX_;
      height = lineH;
      bottom = r.top + last_->lineTop - scrollY_ + lineH;
    }
  } else {
    x = r.left + 1;
    // An empty text has no node to measure, so the height comes from the box or the current font
    // size.
    height = (style_ & kRichSingleLine) ? textH_ : style0_.fontSize;
    bottom = r.top + height;
  }
  height = std::max(1, height);
  caretCanvas_->Resize(1, height);
  caretCanvas_->SetSize(1, height);
  caretCanvas_->Clear();
  caretCanvas_->Show();
  // MoveTo is given the vertical middle of the caret. Dividing by 2.0 keeps the half pixel of odd
  // heights.
  caretCanvas_->MoveTo(x + 1, bottom - height / 2.0);
  caretCanvas_->Invalidate();
  // The blink of an earlier call is cancelled first, otherwise each caret move would add another
  // one to the same canvas.
  CancelObjectEvents(caretCanvas_->GetId());
  {
    OutsideEventGroups own(GetObjectModule());
    ActBlink(caretCanvas_, 1.0, -1, 500, 1.0, 0.0, nullptr);
  }
  if (CLmRichHost* host = GetLmRichHost()) host->SetCompositionPoint(x, bottom - height);
}

void CLmRichEdit::HideCaret() {
  // caret_ is kept, so the position outlives hiding. OnFocusLost is the one that also forgets it.
  caretShown_ = false;
  if (!caretCanvas_) return;
  CancelObjectEvents(caretCanvas_->GetId());
  caretCanvas_->Hide();
  caretCanvas_->Invalidate();
}

void CLmRichEdit::SetCaretColour(std::uint32_t colour) {
  if (!caretCanvas_) return;
  // The caret is nothing but its canvas filled with the clear colour, so clearing is what paints
  // it. A colour given before CreateCaret has made the canvas is dropped.
  caretCanvas_->SetClearColour(colour);
  caretCanvas_->Clear();
}

void CLmRichEdit::OnFocusLost() {
  caret_ = nullptr;
  HideCaret();
  if (style_ & kRichHideOnFocusLoss) {
    Hide();
    Invalidate();
  }
}

void CLmRichEdit::MoveCaretLeft() {
  if (selecting_) return;
  if (selStart_) {
    // With a selection, the key only collapses it to its start. The node is copied first because
    // ClearSelection resets selStart_.
    RichTextNode* start = selStart_;
    ClearSelection();
    ShowCaret(start);
    return;
  }
  if (!caretShown_ || caret_ == first_ || !first_) return;
  // A null caret_ is the end of the text, so the step back leads to the last node.
  RichTextNode* prev = caret_ ? FindPrevNode(caret_) : last_;
  if (!prev) return;
  caret_ = prev;
  if (prev->x < scrollX_) {
    scrollX_ = prev->x;
    RequestRedraw();
  } else if (prev->y < scrollY_) {
    ScrollUp();
  } else {
    ShowCaret(prev);
  }
}

void CLmRichEdit::MoveCaretRight() {
  if (selecting_) return;
  if (selStart_) {
    RichTextNode* end = selEnd_;
    ClearSelection();
    ShowCaret(end);
    return;
  }
  if (!caretShown_ || !caret_) return;
  RichTextNode* next = caret_->next;
  caret_ = next;
  if (!next) {
    ScrollToEnd();
    ShowCaret(nullptr);
    return;
  }
  if (style_ & kRichSingleLine) {
    const int right = next->x + next->width;
    if (right + 2 > scrollX_ + textW_) {
      scrollX_ = right - textW_ - 1;
      RequestRedraw();
    } else {
      ShowCaret(next);
    }
  } else if (next->y + next->height > scrollY_ + textH_) {
    ScrollDown();
  } else {
    ShowCaret(next);
  }
}

void CLmRichEdit::MoveCaretUp() {
  if (selecting_ || !first_) return;
  if (selStart_) {
    caret_ = selStart_;
    ClearSelection();
  }
  if (!caretShown_) return;
  // The line above is found by stepping back from the caret, never from the start of the text.
  auto lastNodeAbove = [](RichTextNode* from, int lineTop) {
    for (RichTextNode* n = from; n; n = n->prev)
      if (!(n->flags & kNodeHidden) && n->lineTop < lineTop) return n;
    return static_cast<RichTextNode*>(nullptr);
  };
  int targetX = 0, lineY = 0;
  RichTextNode* above = nullptr;
  if (caret_) {
    if (caret_->lineTop == first_->lineTop) return;
    above = lastNodeAbove(caret_->prev, caret_->lineTop);
    if (!above) return;
    lineY = above->lineTop;
    targetX = caret_->x;
  } else if (last_->flags & kNodeNewline) {
    // The caret is on the empty line after the closing newline, so the line above is the one that
    // newline ends, entered at its left edge.
    lineY = last_->lineTop;
    targetX = 0;
    above = last_;
  } else {
    // At the end of a line of text the caret goes to the line above it, as from any node.
    if (last_->lineTop == first_->lineTop) return;
    above = lastNodeAbove(last_, last_->lineTop);
    if (!above) return;
    lineY = above->lineTop;
    targetX = last_->x + last_->width;
  }
  RichTextNode* lineStart = FirstNodeOfLine(above);
  // From the line before: a point at a line's top may still be in the row gap above it.
  RichTextNode* target =
      HitCaretFrom(lineStart->prev ? FirstNodeOfLine(lineStart->prev) : first_, targetX, lineY);
  // No box or newline on that line took the point, for example beyond the end of a wrapped line,
  // so the caret goes before the line's last node.
  if (!target) target = LastNodeOfLine(lineStart);
  if (!target) return;
  if (target->lineTop < scrollY_) ScrollUp();
  // If one scroll step does not bring the target into view, its position is recorded but no caret
  // is drawn there.
  if (target->lineTop >= scrollY_) ShowCaret(target);
  else caret_ = target;
}

void CLmRichEdit::MoveCaretDown() {
  if (selecting_ || !first_) return;
  if (selStart_) {
    caret_ = selEnd_;
    ClearSelection();
  }
  if (!caret_) return;
  RichTextNode* nextLine = nullptr;
  for (RichTextNode* n = caret_->next; n; n = n->next)
    if (!(n->flags & kNodeHidden) && n->lineTop != caret_->lineTop) {
      nextLine = n;
      break;
    }
  // On the last line the key goes to the end of the text.
  if (!nextLine) {
    ScrollToEnd();
    ShowCaret(nullptr);
    return;
  }
  // The column is taken from the caret's present x and not remembered between calls, so passing
  // through a short line can shift it.
  RichTextNode* target = HitCaretFrom(FirstNodeOfLine(caret_), caret_->x, nextLine->lineTop);
  if (!target) target = LastNodeOfLine(nextLine);
  // Scrolling comes first, as ShowCaret places the caret by the current scrollY_.
  if (target && target->y + target->height > scrollY_ + textH_) ScrollDown();
  ShowCaret(target);
}

// ---- links and cursors ----

CLmLink* CLmRichEdit::FindLinkOfNode(RichTextNode* node) {
  RichTextNode* start = nullptr;
  bool passed = false;
  for (RichTextNode* n = first_; n; n = n->next) {
    // The start is noted before the node is compared and the end is tested last, so a link of one
    // character, whose node carries both flags, is found too.
    if (n->flags & kNodeLinkStart) start = n;
    if (n == node) passed = true;
    if (passed && (n->flags & kNodeLinkEnd)) return start ? FindLink(start) : nullptr;
  }
  return nullptr;
}

void CLmRichEdit::OnMouseMove(int x, int y) {
  RichPoint p{x, y};
  ToContentPoint(p);
  RichTextNode* node = HitNode(p.x, p.y);
  if (node && (node->flags & kNodeLinkText)) {
    CLmLink* link = FindLinkOfNode(node);
    if (!link) return;
    // Enter and leave are sent only when the link changes, the old one leaving first, while the
    // hand cursor is set on each move.
    if (link != hovered_) {
      if (hovered_) hovered_->OnLeave();
      link->OnEnter();
    }
    link->ShowHandCursor();
    hovered_ = link;
    return;
  }
  if (node && (node->flags & kNodeUrlText))
    ShowHandCursor();
  else
    RestoreCursor();
  if (hovered_) hovered_->OnLeave();
  hovered_ = nullptr;
}

void CLmRichEdit::ShowHandCursor() { ShowWidgetHandCursor(this); }

void CLmRichEdit::RestoreCursor() { RestoreWidgetCursor(this); }

void CLmRichEdit::OpenLinkRun(RichTextNode* node) {
  if (!node) return;
  std::string run;
  bool found = false;
  // Neighbouring address nodes are joined into one run, and any other node empties it until the
  // wanted one has turned up. After that the run is read to its end, so a click in the middle
  // opens the whole address. The node is only compared, never read, so a pointer that is not in
  // the list opens nothing.
  for (RichTextNode* n = first_; n; n = n->next) {
    if (n->flags & kNodeUrlText) {
      run += NodeText(n);
      if (n == node) found = true;
      continue;
    }
    if (found) break;
    run.clear();
  }
  if (found && !run.empty()) OpenUrl(run.c_str());
}

void CLmRichEdit::OpenUrl(const char* text) {
  // Link texts come from other players: only web addresses go out, and as one argument.
  const std::string url = text ? text : "";
  // The comparison is case sensitive, so a scheme in capitals is refused, as is an empty or null
  // text.
  const bool web = StartsWith(url, "http://") || StartsWith(url, "https://");
  const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, the bytes of two-byte characters are negative and would count as
    // control characters without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  if (!web || !clean) {
    WriteRunLog("rich edit: link not opened: %s", web ? "control characters" : "not a web address");
    return;
  }
  if (CLmRichHost* host = GetLmRichHost()) host->OpenWebAddress(url);
}
