// CLmRichEdit: the engine's rich-text box. Text arrives as markup (chat lines from other players
// among it), becomes a singly linked list of laid-out nodes, one per character, newline or
// embedded object, and the visible nodes are drawn into a text canvas over a background canvas.
// CLmLink carries the text, target and hover picture of one link in the text.
//
// Sources: LmRichMarkup.cpp (markup, links, faces), LmRichEdit.cpp (text model and layout),
// LmRichInput.cpp (caret, selection, keys, clipboard), LmRichDisplay.cpp (scrolling, drawing).
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/LmControl.h"
#include "engine/runtime/LmBlockPool.h"

class CLmCanvas;
class CLmPicture;

// Engine codes of the rich edit.
inline constexpr int kRichRedraw = 80000002;
inline constexpr int kRichCopy = 80000003;
inline constexpr int kRichPointHook = 80000004;
inline constexpr int kRichClear = 80000005;
inline constexpr int kRichOpenLinkRun = 80000006;
inline constexpr int kRichAppendHeap = 80000008;
inline constexpr int kEmbeddedResize = 1050;

// Style flags of the box.
inline constexpr std::uint32_t kRichScrollBar = 0x1;
inline constexpr std::uint32_t kRichKeepInView = 0x2;
inline constexpr std::uint32_t kRichEditable = 0x4;
inline constexpr std::uint32_t kRichExtraObject = 0x8;
inline constexpr std::uint32_t kRichBackImage = 0x100;
inline constexpr std::uint32_t kRichBackColour = 0x200;
inline constexpr std::uint32_t kRichLinks = 0x400;
inline constexpr std::uint32_t kRichUrlLoad = 0x800;
inline constexpr std::uint32_t kRichSingleLine = 0x2000;
inline constexpr std::uint32_t kRichCaretMode = 0x4000;
inline constexpr std::uint32_t kRichFitHeight = 0x8000;
inline constexpr std::uint32_t kRichPassword = 0x10000;
inline constexpr std::uint32_t kRichRedrawAtOnce = 0x20000;
inline constexpr std::uint32_t kRichHistory = 0x40000;
inline constexpr std::uint32_t kRichHideOnFocusLoss = 0x80000;
inline constexpr std::uint32_t kRichSendOnChange = 0x100000;

// Node flags.
inline constexpr std::uint32_t kNodeOneByte = 0x1;
inline constexpr std::uint32_t kNodeTwoBytes = 0x2;
inline constexpr std::uint32_t kNodeObject = 0x8;
inline constexpr std::uint32_t kNodeItalic = 0x10;
inline constexpr std::uint32_t kNodeUnderline = 0x20;
inline constexpr std::uint32_t kNodeBold = 0x80;
inline constexpr std::uint32_t kNodeUrlText = 0x100;
inline constexpr std::uint32_t kNodeButton = 0x200;
inline constexpr std::uint32_t kNodeLinkStart = 0x400;
inline constexpr std::uint32_t kNodeLinkEnd = 0x800;
inline constexpr std::uint32_t kNodeNewline = 0x1000;
inline constexpr std::uint32_t kNodeLinkText = 0x2000;
inline constexpr std::uint32_t kNodeNotDrawn = 0x4000;
inline constexpr std::uint32_t kNodeHidden = 0x8000;

inline constexpr int kRichFaceSlots = 20;
inline constexpr int kRichFaceBytes = 32;

struct RichTextStyle {
  std::int32_t fontSize = 14;
  std::int32_t reserved[6] = {0, 0, 0, 0, 0, 0};
  char face[kRichFaceBytes] = {};
  std::uint32_t colour = 0x010101;
  std::uint32_t flags = 0;
};

struct RichTextNode {
  std::int32_t x;
  std::int32_t y;
  std::uint16_t width;
  std::uint16_t height;
  std::int32_t lineTop;
  std::int32_t gap;
  std::uint32_t flags;
  std::uint32_t code;
  std::uint32_t colour;
  const char* face;
  RichTextNode* next;
  // The node before (null for the first): stepping back and cutting need not walk the list.
  RichTextNode* prev;
};

struct RichPoint {
  int x = 0;
  int y = 0;
};

// What the box needs of the desktop: the clipboard, the Control key, the IME composition point
// and the opening of a web address. The program installs the desktop's (LmDesktopHosts.h) and
// refuses to start without one; tests install CLmMemoryRichHost or their own.
class CLmRichHost {
 public:
  virtual ~CLmRichHost() = default;
  virtual bool SetClipboardText(const std::string& text) = 0;  // false when it cannot be opened
  virtual bool GetClipboardText(std::string& text) = 0;        // false when it holds no text
  virtual bool IsControlDown() = 0;
  virtual void SetCompositionPoint(int x, int y) = 0;
  // An address already checked by the box (http or https, no control characters).
  virtual void OpenWebAddress(const std::string& url) = 0;
};

// An in-memory clipboard that records what the box asks for (tests and fuzz programs).
class CLmMemoryRichHost : public CLmRichHost {
 public:
  bool SetClipboardText(const std::string& text) override {
    clipboard = text;
    hasText = true;
    return true;
  }
  bool GetClipboardText(std::string& text) override {
    if (!hasText) return false;
    text = clipboard;
    return true;
  }
  bool IsControlDown() override { return controlDown; }
  void SetCompositionPoint(int x, int y) override { imeX = x, imeY = y; }
  void OpenWebAddress(const std::string& url) override { opened.push_back(url); }

  std::string clipboard;
  bool hasText = false;
  bool controlDown = false;
  int imeX = 0, imeY = 0;
  std::vector<std::string> opened;
};

void SetLmRichHost(CLmRichHost* host);  // null: none
CLmRichHost* GetLmRichHost();           // null when none is installed

// The scroll bar as the box drives it. The built-in factory makes the engine's scroll bar.
class CLmRichScrollBar {
 public:
  virtual ~CLmRichScrollBar() = default;
  virtual CLmObject* Object() = 0;  // registered; the box links and deletes it
  virtual int Thickness() = 0;      // width of a vertical bar, height of a horizontal one
  virtual void SetRange(double position, double page, double total, double pageSize) = 0;
};
class CLmRichEdit;
using LmRichScrollBarFactory = CLmRichScrollBar* (*)(CLmRichEdit* box, bool vertical);
void SetLmRichScrollBarFactory(LmRichScrollBarFactory factory);  // null: the built-in one

// Embedded pictures, animations and picture buttons; the built-in maker makes generic widgets.
class CLmRichEmbedMaker {
 public:
  virtual ~CLmRichEmbedMaker() = default;
  virtual CLmObject* MakePicture(CLmRichEdit* box, const ImageRef& image, int width, int height) = 0;
  virtual CLmObject* MakeAnimation(CLmRichEdit* box, const char* name, int width, int height) = 0;
  // `command` stays valid while the object lives.
  virtual CLmObject* MakeButton(CLmRichEdit* box, const char* image, const std::string* command, int width,
                                int height) = 0;
};
void SetLmRichEmbedMaker(CLmRichEmbedMaker* maker);  // null: the built-in one

class CLmLink : public CLmControl {
 public:
  CLmLink() = default;
  ~CLmLink() override;

  // ---- own virtual operations, in slot order ----
  virtual void Set(const char* text, const char* hoverImage, std::uint32_t target);
  virtual void OnClick();
  virtual void OnEnter();
  virtual void OnLeave();
  virtual void ShowHandCursor();

  const std::string& GetText() const { return text_; }
  CLmPicture* GetHoverPicture() const { return hover_; }
  std::uint32_t GetTarget() const { return target_; }

 private:
  std::string text_;
  CLmPicture* hover_ = nullptr;
  std::uint32_t target_ = 0;
};

class CLmRichEdit : public CLmControl {
 public:
  CLmRichEdit();
  ~CLmRichEdit() override;

  // ---- replaced operations ----
  void MoveTo(double x, double y) override;
  void MoveBy(double dx, double dy) override;
  void Scale(double sx, double sy) override;
  void SetDraggable(bool draggable) override;
  int OnMessage(EngineMessage* message) override;
  using CLmControl::Create;

  // ---- own virtual operations, in slot order ----
  virtual int Create(int width, int height, std::uint32_t styleFlags, int creationParameter);
  virtual void CreateExtraObject() {}
  virtual void CreateScrollBar();
  virtual void PaintBackground();
  virtual void Resize(int width, int height);
  virtual void Refresh() { RequestRedraw(); }
  virtual void SetMaxLines(int count);
  virtual void ResizeBackground(int width, int height);
  virtual void SetBackgroundColour(std::uint32_t colour);
  virtual void SetBackgroundImage(const std::string& name);
  virtual void DrawOnBackground(ImageRef image, int x, int y, int width, int height);
  virtual bool ParseTag(const char* body);
  virtual bool ParseObjectTag(const char* body);
  virtual int AddFont(const char* face);
  virtual int GetViewWidth() { return textW_; }
  virtual int GetViewHeight() { return textH_; }
  virtual double GetTextZ();
  virtual int GetNodeCount() { return nodeCount_; }
  virtual void AppendTextAndFree(char* heapText);
  virtual int AppendText(const char* text);
  virtual void InsertObject(CLmObject* object);
  virtual void ProcessText(const char* text);
  virtual void AutoScroll();
  virtual void RequestRedraw();
  virtual void DeleteBackward();
  virtual void DeleteForward();
  virtual void DeleteNodeAt(int index);
  virtual void DeleteRange(RichTextNode* first, RichTextNode* end);
  virtual void DeleteNode(RichTextNode* node) { if (node) DeleteRange(node, node->next); }
  virtual void RemoveObject(std::uint32_t id, bool deleteObject);
  virtual void HideNodeAt(int index);
  virtual void ShowNodeAt(int index);
  virtual void UnhideAll();
  virtual void FreeNode(RichTextNode* node);
  virtual void ReservedHook() {}
  virtual void Clear();
  virtual void UpdateScrollBar();
  virtual void OpenUrl(const char* text);
  virtual void OnWheelUp() { ScrollUp(); }
  virtual void OnWheelDown() { ScrollDown(); }
  virtual int LoadUrl(const char* name, const char* url, int flag, const char* extra);
  virtual void OnPointHook(int, int) {}
  virtual void OnMouseMove(int x, int y);
  virtual void OnDragSelect(int x, int y);
  virtual void OnButtonDown(int x, int y);
  virtual void OnButtonUp(int x, int y);
  virtual void OnKeyDown(std::uint32_t key, std::uint32_t keyFlags);
  virtual void OnDoubleClick(int x, int y);
  virtual void OnFocusLost();
  virtual void CreateCaret();
  virtual void ShowCaret(RichTextNode* node);
  virtual void HideCaret();
  virtual void ShowHandCursor();
  virtual void RestoreCursor();
  virtual void Redraw(bool reuseCache);
  virtual void ToContentPoint(RichPoint& point);
  virtual void UpdateContentHeight();
  virtual void LayoutNode(RichPoint& outPen, int penX, int penY, RichTextNode* first, int count);

  // ---- non-virtual ----
  void SetStyle(std::uint32_t flags);
  std::uint32_t GetStyle() const { return style_; }
  void ApplyClip();
  LmRect GetTextRect();
  void ResizeEmbedded();
  void SetMargins(int x, int y);
  void EnableLinks(bool on);
  void SetLinkData(RichTextNode* node, std::uint32_t linkId);
  CLmLink* FindLink(RichTextNode* node);
  void ScrollToTop();
  void ScrollToEnd();
  void ScrollTo(int position);
  void ScrollUp();
  void ScrollDown();
  int AddCharNode(std::size_t position);
  RichTextNode* AddEmbedded(CLmObject* object);
  void AppendNode(RichTextNode* node);
  void LayoutNewNodes();
  RichTextNode* FindLineNode(int y);
  RichTextNode* GetLastNode() const { return last_; }
  RichTextNode* GetFirstNode() const { return first_; }
  void SetTextColour(std::uint32_t colour);
  void SetFontSize(int pixels);
  void SetRowSpacing(int pixels) { rowSpacing_ = -std::abs(static_cast<double>(pixels)); }
  void ClearSelection();
  void EnableEditing(bool on);
  void Copy();
  void Paste();
  void SelectAll() { SelectRange(first_, nullptr); }
  void SelectRange(RichTextNode* from, RichTextNode* to);
  void UpdateSelection();
  void SelectWordAt(int x, int y);
  void MoveCaretLeft();
  void MoveCaretRight();
  void MoveCaretUp();
  void MoveCaretDown();
  RichTextNode* HitNode(int x, int y);
  RichTextNode* HitCaret(int x, int y);
  RichTextNode* HitCaretEnd(int x, int y);
  RichTextNode* FindPrevNode(RichTextNode* node);
  RichTextNode* LastNodeOfLine(RichTextNode* node);
  CLmLink* FindLinkOfNode(RichTextNode* node);
  void OpenLinkRun(RichTextNode* node);
  void SetCaretColour(std::uint32_t colour);
  void RecountLines();

  // ---- state, for derived classes and tests ----
  const RichTextStyle& CurrentStyle() const { return style0_; }
  RichTextStyle& MutableStyle() { return style0_; }
  int GetLineCount() const { return lineCount_; }
  int GetContentTop() const { return contentTop_; }
  int GetContentHeight() const { return contentHeight_; }
  int GetContentWidth() const { return contentWidth_; }
  int GetScrollX() const { return scrollX_; }
  int GetScrollY() const { return scrollY_; }
  RichTextNode* GetCaretNode() const { return caret_; }
  RichTextNode* GetSelectionStart() const { return selStart_; }
  RichTextNode* GetSelectionEnd() const { return selEnd_; }
  bool HasSelection() const { return selStart_ != nullptr; }
  bool IsSelecting() const { return selecting_; }
  bool IsRedrawPending() const { return redrawPending_; }
  int GetRedrawCount() const { return redraws_; }
  CLmCanvas* GetTextCanvas() const { return text_; }
  CLmCanvas* GetBackgroundCanvas() const { return back_; }
  CLmCanvas* GetCaretCanvas() const { return caretCanvas_; }
  CLmCanvas* GetSelectionCanvas() const { return selection_; }
  CLmRichScrollBar* GetScrollBar() const { return vbar_ ? vbar_ : hbar_; }
  bool IsScrollBarShown() const { return vbarShown_ || hbarShown_; }
  const std::map<RichTextNode*, std::uint32_t>& LinkMap() const { return links_; }
  const std::vector<std::uint32_t>& VisibleObjects() const { return visible_; }
  int GetFixedFaceCount() const { return fixedFaces_; }
  const char* GetFace(int index) const { return faces_[index]; }
  // The label copying uses for an embedded object.
  std::string GetObjectLabel(std::uint32_t id) const;
  void SetObjectLabel(std::uint32_t id, const std::string& label);
  int GetMaxFontSize() const { return maxFontSize_; }
  void SetMaxFontSize(int pixels) { maxFontSize_ = pixels > 0 ? pixels : 1000; }
  double GetRowSpacing() const { return rowSpacing_; }
  void SetLetterGap(int gap) { letterGap_ = gap; }
  void SetBottomSpace(int pixels) { bottomSpace_ = pixels; }

 protected:
  // What an insertion does to a selection first: the editor replaces it, the viewer appends
  // after it. True when there was one.
  bool TakeSelectionForInsert();
  // Text bytes shown by a node (one or two), or "*"/"**" in password display.
  std::string NodeText(const RichTextNode* node) const;
  RichTextNode* NewNode();
  int RowExtra(const RichTextNode* node) const;
  bool InsideBox(const RichTextNode* node, int x, int y) const;
  void DeleteAllObjects();
  void HideObjects();
  void ReclipObjects();
  void DrawNode(RichTextNode* node, bool reuseCache);
  int GetLineStep(RichTextNode* node) const;
  // Cuts the list just before `node`; the pen goes to where `node` was. Returns the cut-off tail.
  RichTextNode* DetachFrom(RichTextNode* node);
  // Links `run` after the last node and lays it out from the pen, then recounts from the list.
  void AppendAndLayout(RichTextNode* run);
  // The same without the recount: the layout keeps the counts itself when nothing was cut.
  void LinkAndLayout(RichTextNode* run);
  // The hit tests from `from` on; from the first node of a line, for a point on that line or
  // below. HitStart(y) is the latest such line for height y.
  RichTextNode* HitNodeFrom(RichTextNode* from, int x, int y);
  RichTextNode* HitCaretFrom(RichTextNode* from, int x, int y);
  RichTextNode* HitCaretEndFrom(RichTextNode* from, int x, int y);
  RichTextNode* HitStart(int y);
  RichTextNode* FirstNodeOfLine(RichTextNode* node);
  int LineAdvance(int lineHeight) const;
  int EndPosition() const;
  void AddLinkText(const std::string& text, const std::string& shown, const std::string& hover);
  void AddPlainText(const std::string& text);
  const char* FaceEntry(const char* name);
  void DeleteEmbeddedObject(std::uint32_t id);
  void DeleteLink(std::uint32_t id);
  bool IsRetiredText(const void* text);
  // Places the nodes of one line from `from` to `to` (inclusive).
  void PlaceLine(RichTextNode* from, RichTextNode* to, int startX, int top, int height);

  // Canvases and objects.
  CLmCanvas* back_ = nullptr;
  CLmCanvas* text_ = nullptr;
  CLmCanvas* selection_ = nullptr;
  CLmCanvas* caretCanvas_ = nullptr;
  std::uint32_t style_ = 0x202;
  int creationParameter_ = 0;
  int maxLines_ = 1000;
  int lineCount_ = 0;
  int nodeCount_ = 0;
  int maxFontSize_ = 1000;
  int bottomSpace_ = 0;
  double rowSpacing_ = 0.2;
  int letterGap_ = 0;
  std::map<RichTextNode*, std::uint32_t> links_;
  // Pending run and parse state.
  RichTextNode* runLast_ = nullptr;
  RichTextNode* runFirst_ = nullptr;
  int runCount_ = 0;
  const char* parseText_ = nullptr;
  std::size_t parseLength_ = 0;
  std::size_t parsePos_ = 0;
  bool redrawPending_ = false;
  std::uint32_t lastRedrawTime_ = 0;
  int bodyW_ = 0, bodyH_ = 0;
  int textW_ = 0, textH_ = 0;
  std::string backImage_;
  int marginX_ = 0, marginY_ = 0;
  int contentTop_ = 0, scrollX_ = 0, scrollY_ = 0, lastScrollY_ = 0xF000000;
  int contentHeight_ = 0, contentWidth_ = 0;
  CLmBlockPool pool_;
  // Nodes are taken from the pool in runs of many (one pool walk per run, not per node), and a
  // freed node waits in `spare_` for the next one; Clear's reset of the pool ends both.
  RichTextNode* spare_ = nullptr;
  RichTextNode* run_ = nullptr;
  int runLeft_ = 0;
  std::vector<std::uint32_t> visible_;
  RichTextStyle style0_;
  RichTextStyle saved_;
  std::vector<std::uint32_t> cache_;
  int penX_ = 0, penY_ = 0, lineHeight_ = 0;
  RichTextNode* first_ = nullptr;
  RichTextNode* last_ = nullptr;
  RichTextNode* caret_ = nullptr;
  RichTextNode* selStart_ = nullptr;
  RichTextNode* selEnd_ = nullptr;
  int lastDrawnX_ = 0, lastDrawnY_ = 0;
  CLmLink* hovered_ = nullptr;
  RichPoint anchor_, current_;
  bool selecting_ = false;
  char faces_[kRichFaceSlots][kRichFaceBytes] = {};
  int fixedFaces_ = 0;
  CLmRichScrollBar* vbar_ = nullptr;
  CLmRichScrollBar* hbar_ = nullptr;
  CLmObject* extra_ = nullptr;
  bool vbarShown_ = false, hbarShown_ = false;
  bool caretShown_ = false;
  int redraws_ = 0;
  std::map<std::uint32_t, std::string> labels_;  // object id -> label (button command)
  std::map<std::uint32_t, std::unique_ptr<std::string>> buttonCommands_;
  // Texts of links and buttons freed lately, with the time: a click posted before they went may
  // still be on its way and must not be read.
  std::map<const void*, std::uint32_t> retired_;
};

// CLmInputBox: the text input line, a box in caret mode that sends its text on Enter.
class CLmInputBox : public CLmRichEdit {
 public:
  CLmInputBox() = default;
  ~CLmInputBox() override = default;

  int OnMessage(EngineMessage* message) override;
  int AppendText(const char* text) override;
  bool ParseObjectTag(const char*) override { return false; }
  void OnButtonDown(int x, int y) override;
  using CLmRichEdit::Create;

  // ---- own virtual operations, in slot order ----
  virtual int Create(int width, int height, std::uint32_t styleFlags);
  virtual void SetSendTarget(std::uint32_t target, int code, bool hideAfterSend);
  virtual bool OnKey(std::uint32_t key, std::uint32_t keyFlags);
  virtual void OnEnter();
  virtual void SendLine();
  virtual void AddHistory(const std::string& text);
  virtual void OnTextMessage(const unsigned char* character);
  virtual void OnKeyMessage(std::uint32_t key, std::uint32_t keyFlags);
  virtual void OnPaste();
  virtual void OnTab();
  virtual void OnEscape();
  virtual void OnLengthLimit() {}
  virtual char* GetText();  // new[]; the caller owns it
  virtual int GetTextLength();
  virtual void SetPassword(bool on);
  virtual void SetTabTarget(CLmInputBox* box) { tab_ = box; }
  virtual void TakeFocus();
  virtual void DisableInput();
  virtual void EnableInput();
  virtual void SetHintText(const char* text, std::uint32_t colour);

  void SetMaxLength(int bytes) { maxLength_ = bytes; }
  bool IsHintShown() const { return hint_; }
  const std::vector<std::string>& History() const { return history_; }
  int HistoryIndex() const { return historyIndex_; }

 private:
  void BrowseHistory(int step);

  bool hint_ = false;
  bool hideAfterSend_ = false;
  CLmInputBox* tab_ = nullptr;
  std::uint32_t sendTarget_ = 0;
  int sendCode_ = 0;
  std::vector<std::string> history_;
  int historyIndex_ = 0;
  int maxLength_ = -1;
};
