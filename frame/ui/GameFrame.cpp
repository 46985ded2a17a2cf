/*
 * Draws and lays out the game window's frame and passes events between the host, the table and the
 * side panel. OnCreate makes the edge canvases, buttons and splitter, then the two children;
 * Layout later divides the window between the children and redraws what depends on the table's
 * rectangle. Button presses and title-bar input come back as messages to OnMessage, which calls
 * the window, page, match and board commands. Hall events go the other way, through Relay to both
 * children. maximized_ and sideWidth_ are shared by the layout and the window commands, so a
 * command settles them before it resizes the window.
 */
#include "frame/ui/GameFrame.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/LmButton.h"
#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmImageFont.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmSequencer.h"
#include "engine/objects/LmWidgetInput.h"
#include "frame/app/GameApp.h"
#include "frame/app/GameConnection.h"
#include "frame/app/GameData.h"
#include "frame/app/HallChannel.h"
#include "frame/ui/InputMessageBox.h"
#include "frame/ui/WebPageBox.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"

namespace {

namespace code = gameframe_code;

constexpr std::uint32_t kTransparent = 0xFF00FF;
constexpr std::uint32_t kMissingEdge = 0x4CB122;
constexpr const char* kFont = "宋体";
constexpr const char* kSoundHover = "SndTouchButton";
constexpr const char* kSoundPress = "SndHitButton";

// Input codes of the top edge.

// The title canvas's own link flags on the top edge.
constexpr std::uint32_t kTitleLink = 0x1980A3;

// Set in OnCreate and cleared by the destructor; without it the free functions below answer with
// an empty rectangle or string.
CGameFrame* g_current = nullptr;

bool HasImage(const ImageRef& ref) { return ref.image != nullptr; }

}  // namespace

CGameFrame* GetCurrentGameFrame() { return g_current; }

// Without a frame the result is a zero rectangle. With a frame but no child it is the whole
// frame's, so a caller can get the full window before the table exists.
static void ChildRect(CLmRectObject* child, LmRect& out) {
  CGameFrame* frame = g_current;
  if (!frame) {
    out = LmRect{};
    return;
  }
  out = child ? child->GetRect() : frame->GetRect();
}

void GetMainGameRect(LmRect& out) { ChildRect(g_current ? g_current->GetMainGame() : nullptr, out); }
void GetSubSystemRect(LmRect& out) { ChildRect(g_current ? g_current->GetSubSystem() : nullptr, out); }

void GetPortraitImage(std::string& out, int character, int sizeType) {
  out = g_current ? g_current->GetPortraitImage(character, sizeType) : std::string();
}

// ---- construction -------------------------------------------------------------------------

CGameFrame::CGameFrame(CGameFrameHost* host) : host_(host), boxes_(this, this) {
  // The flag must be set before the width is asked for: GetSidePanelWidth gives 250 at once when
  // it is 0.
  maximized_ = 1;
  fullSideWidth_ = sideWidth_ = CGameFrame::GetSidePanelWidth();
}

// A frame made later may already have taken the pointer, and destroying this one must not clear
// it.
CGameFrame::~CGameFrame() {
  if (g_current == this) g_current = nullptr;
}

CGameApp* CGameFrame::GetApp() const { return host_ ? host_->GetApp() : nullptr; }
CGameConnection* CGameFrame::GetConnection() const { return host_ ? host_->GetConnection() : nullptr; }
CGameData* CGameFrame::GetGameData() const { return host_ ? host_->GetGameData() : nullptr; }

// The order matters: the pointer is set first so that what is created next can find the frame, and
// the canvases must exist before CreateTableBackground paints them. That first painting comes
// before the children are made, so with no table yet it leaves out the halo and corners and takes
// the frame's rectangle for the table's.
int CGameFrame::OnCreate() {
  SetName("GameFrame");
  g_current = this;
  LoadSkinPacks();
  InitMetrics();
  CreateFrameButtons();
  CreateTableBackground();
  CreateMainGameAndSubSystem();
  Invalidate();
  CGameApp* app = GetApp();
  if (app && app->IsMatchMode() && !resultSequencer_) {
    auto* sequencer = new CLmSequencer;
    RegisterObject(sequencer);
    if (sequencer->IsRegistered()) {
      resultSequencer_ = sequencer;
    } else {
      delete sequencer;
    }
  }
  if (app && app->IsMatchMode()) {
    CreateMatchObjects();
    PlaceOverlays();
  }
  return 1;
}

void CGameFrame::InitMetrics() {
  SetIntProperty(kPropAdvertTabHeight, 28);
  SetIntProperty(kPropHistoryRowHeight, 26);
  SetIntProperty(kPropHistoryColumnWidth, 70);
  SetIntProperty(kPropHistoryTitleHeight, 22);
  const char* scroll = GetStringProperty(27);
  const ImageRef back = GetResource(scroll ? scroll : "ScrollBar_HorzBack", 0);
  SetIntProperty(kPropHorzScrollHeight, std::max(0, back.height));
  SetIntProperty(kBoxCounterProperty, 1);
}

// ---- edges and buttons --------------------------------------------------------------------

int CGameFrame::GetTopHeight() {
  // The skin's image decides the size, and the default stands in when the image is missing or has
  // no height. The three methods below work alike. The resource is looked up on each call, so
  // sizing follows the image of the moment.
  const int h = GetResource("Frame_Top", 0).height;
  return h > 0 ? h : defaultTopHeight_;
}
int CGameFrame::GetBottomHeight() {
  const int h = GetResource("Frame_Bottom", 0).height;
  return h > 0 ? h : defaultBottomHeight_;
}
int CGameFrame::GetLeftWidth() {
  const int w = GetResource("Frame_Left", 0).width;
  return w > 0 ? w : defaultSideWidth_;
}
int CGameFrame::GetRightWidth() {
  const int w = GetResource("Frame_Right", 0).width;
  return w > 0 ? w : defaultSideWidth_;
}

// May run again without making anything twice: edges, buttons and splitter are created only while
// their member is null, and the handlers only while the double-click one is missing. The canvases
// are at least 1 by 1 even before the screen size is known.
void CGameFrame::CreateFrameButtons() {
  const int W = std::max(1, GetScreenWidth());
  const int H = std::max(1, GetScreenHeight());
  auto edge = [&](CLmCanvas*& canvas, const char* image, int w, int h) {
    if (canvas) return;
    canvas = NewCanvas(std::max(1, w), std::max(1, h), HasImage(GetResource(image, 0)) ? kTransparent : kMissingEdge);
  };
  edge(topEdge_, "Frame_Top", W, GetTopHeight());
  edge(leftEdge_, "Frame_Left", GetLeftWidth(), H);
  edge(rightEdge_, "Frame_Right", GetRightWidth(), H);
  edge(bottomEdge_, "Frame_Bottom", W, GetBottomHeight());

  const int id = static_cast<int>(GetId());
  if (topEdge_ && !topEdge_->FindHandler(kInputDoubleClick)) {
    topEdge_->AddHandler(kInputDoubleClick, id, code::kToggleMaximize, 0, 0);
    topEdge_->AddHandler(kInputLeftDrag, id, code::kMoveDrag, 0, 0);
    topEdge_->AddHandler(kInputLeftDown, id, code::kBeginMove, 0, 0);
    topEdge_->AddHandler(kInputLeftUp, id, code::kEndMove, 0, 0);
    // Losing the focus ends the move as a release does; otherwise the anchor would stay set and
    // later drag events would go on moving the window.
    topEdge_->AddHandler(kInputLostFocus, id, code::kEndMove, 0, 0);
    topEdge_->SetInputActive(true);
  }

  auto button = [&](CLmButton*& out, const char* image, int click) {
    if (out) return;
    auto* b = new CLmButton;
    RegisterObject(b);
    if (!b->IsRegistered()) {
      delete b;
      return;
    }
    // The click message is addressed to this frame, so a press arrives in OnMessage under the code
    // given here.
    EngineMessage message;
    b->Create(GetResource(image, 0), &MakeEngineMessage(message, id, click, 0, 0), 0, 0);
    b->SetSound(1, kSoundHover);
    b->SetSound(2, kSoundPress);
    out = b;
  };
  button(closeButton_, "btnFrameClose", code::kClose);
  button(fitButton_, "btnFrameFit", code::kToggleMaximize);
  button(minimizeButton_, "btnFrameMin", code::kMinimize);
  button(settingsButton_, "btnSet2", code::kSettings);
  button(helpButton_, "btnHelp2", code::kHelp);
  button(shopButton_, "btnShop2", code::kShop);

  if (!splitter_) {
    auto* s = new CSplitterBar;
    RegisterObject(s);
    if (s->IsRegistered()) {
      splitter_ = s;
    } else {
      delete s;
    }
  }
  CollapseSplitterOnSmallScreen();
}

// On a work area of 800 pixels or less the panel gives its place to the table. Only sideWidth_
// becomes 0; fullSideWidth_ keeps the real width, which Layout still gives the hidden panel.
// Without a host WorkAreaWidth is 0, so an expanded splitter collapses then too.
void CGameFrame::CollapseSplitterOnSmallScreen() {
  if (splitter_ && WorkAreaWidth() <= 800 && splitter_->IsExpanded()) {
    splitter_->SetCollapsed(1);
    sideWidth_ = 0;
  }
}

void CGameFrame::CreateTableBackground() {
  const int W = GetScreenWidth();
  const int H = GetScreenHeight();
  const ImageRef pattern = GetResource("TablePatten", 0);
  // Both sizes must be positive, or the loops would never advance.
  if (pattern.width > 0 && pattern.height > 0) {
    for (int y = 0; y < H; y += pattern.height)
      for (int x = 0; x < W; x += pattern.width) DrawBackgroundImage(pattern, x, y, pattern.width, pattern.height, 0);
  }
  if (mainGame_) {
    const LmRect r = mainGame_->GetRect();
    const int l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
    // The halo is a square on the table's shorter side, centred: a table of 1000 by 700 gets one
    // of 700 by 700, starting 150 pixels in from its left.
    const int s = std::min(w, h);
    const ImageRef halo = GetResource("TableHalo", 0);
    if (HasImage(halo) && s > 0) DrawBackgroundImage(halo, l + w / 2 - s / 2, t + h / 2 - s / 2, s, s, 0);
    auto corner = [&](const char* name, bool right, bool bottom) {
      const ImageRef c = GetResource(name, 0);
      if (!HasImage(c) || c.width <= 0 || c.height <= 0) return;
      DrawBackgroundImage(c, right ? l + w - c.width : l, bottom ? t + h - c.height : t, c.width, c.height, 0);
    };
    corner("TableCornerLT", false, false);
    corner("TableCornerRT", true, false);
    corner("TableCornerLB", false, true);
    corner("TableCornerRB", true, true);
  }
  CreateTopEdge();
  CreateLeftEdge();
  CreateRightEdge();
  CreateBottomEdge();
  CreateSplitter();
}

void CGameFrame::CreateTopEdge() {
  if (!topEdge_) return;
  const int W = GetScreenWidth();
  const int T = GetTopHeight();
  if (W <= 0) return;
  topEdge_->Resize(W, T);
  topEdge_->SetSize(W, T);
  topEdge_->Clear();
  const ImageRef top = GetResource("Frame_Top", 0);
  if (top.width > 0)
    for (int x = 0; x < topEdge_->GetCanvasWidth(); x += top.width) topEdge_->DrawImage(&top, x, 0, top.width, T, 0, 1.0);
  const ImageRef left = GetResource("FramePatternLeft", 0);
  const ImageRef right = GetResource("FramePatternRight", 0);
  const ImageRef middle = GetResource("FramePatternMiddle", 0);
  if (HasImage(left)) topEdge_->DrawImage(&left, 0, 0, left.width, left.height, 0, 1.0);
  if (HasImage(right)) topEdge_->DrawImage(&right, W - right.width, 0, right.width, right.height, 0, 1.0);
  if (HasImage(middle)) topEdge_->DrawImage(&middle, W / 2 - middle.width / 2, 0, middle.width, middle.height, 0, 1.0);
  topEdge_->SetZ(kZTopEdge);
  const double centreY = (T + 1) / 2;
  topEdge_->MoveTo(W / 2.0, centreY);
  topEdge_->Show();
  topEdge_->Invalidate();

  // The buttons abut one another leftwards from the right end.
  double right_edge = W - 4.0;
  // The row starts 4 pixels from the right end, close button first. With W at 1000 and buttons 30
  // wide, the first centre is 996 - 15 = 981 and the next 966 - 15 = 951; a button that is missing
  // leaves no gap.
  for (CLmButton* b : {closeButton_, fitButton_, minimizeButton_, helpButton_, settingsButton_, shopButton_}) {
    if (!b) continue;
    const double bw = b->GetWidth();
    b->MoveTo(right_edge - bw / 2.0, centreY);
    SetDrawZ(b, kZTopEdge + 0.01);
    b->Show();
    b->Invalidate();
    right_edge -= bw;
  }

  // The title is drawn once, when its canvas is made; later calls just move the canvas back to the
  // left end. Its 200-pixel width is why the first placing adds 100, half of it, to the edge's
  // left.
  if (!titleCanvas_) {
    titleCanvas_ = NewCanvas(200, std::max(1, T), kTransparent);
    if (!titleCanvas_) return;
    CGameApp* app = GetApp();
    titleCanvas_->SetFont(12, 400, kFont);
    titleCanvas_->SetPen(app ? app->GetTitleTextColor() : 0xFFFFFF, 1.0);
    const ImageRef icon = GetResource("GameIcon", 0);
    const int iconW = std::max(0, icon.width);
    if (HasImage(icon)) titleCanvas_->DrawImage(&icon, 10, (T + 1) / 2 - icon.height / 2, icon.width, icon.height, 0, 1.0);
    const std::string title = GetRoomTitle();
    titleCanvas_->DrawText(iconW + 15, (T + 1) / 2 - 7, title.c_str());
    titleCanvas_->MoveTo(topEdge_->GetLeft() + 100.0, centreY);
    titleCanvas_->Show();
    titleCanvas_->SetZ(topEdge_->GetZ() + 0.0000001);
    topEdge_->AddChild(titleCanvas_, kTitleLink);
  } else {
    titleCanvas_->MoveTo(topEdge_->GetLeft() + titleCanvas_->GetWidth() / 2.0, centreY);
  }
  titleCanvas_->Invalidate();
}

// The image is stretched over the full height, not tiled as the top edge is, and the canvas is
// cleared first so that nothing drawn for a former size is left.
void CGameFrame::CreateLeftEdge() {
  if (!leftEdge_) return;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  const int w = GetLeftWidth();
  if (H <= 0) return;
  leftEdge_->Resize(w, H);
  leftEdge_->SetSize(w, H);
  leftEdge_->Clear();
  const ImageRef image = GetResource("Frame_Left", 0);
  if (HasImage(image)) leftEdge_->DrawImage(&image, 0, 0, w, H, 0, 1.0);
  leftEdge_->SetZ(kZSideEdges);
  leftEdge_->MoveTo(w / 2.0, H / 2.0);
  (void)W;
  leftEdge_->Show();
  leftEdge_->Invalidate();
}

void CGameFrame::CreateRightEdge() {
  if (!rightEdge_) return;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  const int w = GetRightWidth();
  if (H <= 0) return;
  rightEdge_->Resize(w, H);
  rightEdge_->SetSize(w, H);
  rightEdge_->Clear();
  const ImageRef image = GetResource("Frame_Right", 0);
  if (HasImage(image)) rightEdge_->DrawImage(&image, 0, 0, w, H, 0, 1.0);
  rightEdge_->SetZ(kZSideEdges);
  rightEdge_->MoveTo(W - w / 2.0, H / 2.0);
  rightEdge_->Show();
  rightEdge_->Invalidate();
}

void CGameFrame::CreateBottomEdge() {
  if (!bottomEdge_) return;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  const int B = GetBottomHeight();
  if (W <= 0) return;
  bottomEdge_->Resize(W, B);
  bottomEdge_->SetSize(W, B);
  bottomEdge_->Clear();
  const ImageRef bottom = GetResource("Frame_Bottom", 0);
  if (HasImage(bottom)) bottomEdge_->DrawImage(&bottom, 0, 0, W, B, 0, 1.0);
  // The side edges' images are laid over both ends of the bottom strip, so the corners match the
  // sides. They are cut to one row less than the bottom image: a height of 4 leaves 3. A height of
  // 0 gives -1, and the ends are left out.
  const int rows = bottom.height - 1;
  if (rows > 0) {
    ImageRef left = GetResource("Frame_Left", 0);
    if (HasImage(left)) {
      left.height = std::min(left.height, rows);
      bottomEdge_->DrawImage(&left, 0, 0, left.width, left.height, 0, 1.0);
    }
    ImageRef right = GetResource("Frame_Right", 0);
    if (HasImage(right)) {
      right.height = std::min(right.height, rows);
      bottomEdge_->DrawImage(&right, W - right.width, 0, right.width, right.height, 0, 1.0);
    }
  }
  bottomEdge_->SetZ(kZBottomEdge);
  bottomEdge_->MoveTo(W / 2.0, H - B / 2.0);
  bottomEdge_->Show();
  bottomEdge_->Invalidate();
}

// Stands against the table's right side, so the table's rectangle has to be current. A table from
// 25 to 695 is 670 high, which puts the centre at 25 + 335 = 360. The splitter's own Layout comes
// last, when its size and place are final.
void CGameFrame::CreateSplitter() {
  if (!splitter_) return;
  const LmRect r = MainGameRect();
  const int width = std::max(1, GetResource("左右分隔条_bg", 0).width);
  const int height = r.bottom - r.top;
  if (height <= 0) return;
  splitter_->SetSize(width, height);
  splitter_->MoveTo(r.right + width / 2.0, r.top + (height + 1) / 2);
  splitter_->Show();
  splitter_->Invalidate();
  splitter_->Layout();
}

LmRect CGameFrame::MainGameRect() { return mainGame_ ? mainGame_->GetRect() : GetRect(); }

// ---- children and layout ------------------------------------------------------------------

void CGameFrame::SetMainGame(CLmRectObject* object) {
  // Null is allowed and leaves the frame without a table, which the layout and the relays check
  // for. An object that is already registered is not registered again.
  mainGame_ = object;
  if (!object) return;
  object->SetName("MainGame");
  if (!object->IsRegistered()) RegisterObject(object);
}

void CGameFrame::SetSubSystem(CLmRectObject* object) {
  subSystem_ = object;
  if (!object) return;
  // The face page finds the receiver of its picks by this name, so the two must stay the same.
  object->SetName("SubSystem");
  if (!object->IsRegistered()) RegisterObject(object);
}

int CGameFrame::WorkAreaWidth() {
  if (!host_) return 0;
  const LmRect a = host_->GetWorkArea();
  return a.right - a.left;
}

int CGameFrame::GetSidePanelWidth() {
  // A window that is not maximised has 250. Maximised, it is 282 from a work area of 1280 up, else
  // two ninths of the work area but at least 250: 1200 gives 266, and 1024 gives 227, raised to
  // 250.
  if (!maximized_) return 250;
  const int a = WorkAreaWidth();
  if (a >= 1280) return 282;
  return std::max(250, 2 * a / 9);
}

int CGameFrame::GetMinWidth() { return WorkAreaWidth() < 1280 ? 800 : 1050; }

// Only stores the width; it takes effect at the next Layout, and fullSideWidth_ keeps its value.
void CGameFrame::SetSidePanelWidth(int width) { sideWidth_ = width; }

LmRect CGameFrame::GetRect() {
  // Until the object has an area of its own it stands for the whole screen area, starting at (0,
  // 0).
  const LmRect own = CLmRectObject::GetRect();
  if (own.right > own.left && own.bottom > own.top) return own;
  return LmRect{0, 0, std::max(0, GetScreenWidth()), std::max(0, GetScreenHeight())};
}

void CGameFrame::Layout() {
  const int W = GetScreenWidth();
  const int H = GetScreenHeight();
  if (W <= 0 || H <= 0) return;
  // With 1280 by 720, a panel of 282 and a splitter of 8, the panel starts at 994 and the table
  // ends at 986. Collapsed, the panel starts at 1280, outside the window but with its full width,
  // and the table ends at 1268.
  const bool expanded = splitter_ ? splitter_->IsExpanded() != 0 : true;
  const int sideLeft = expanded ? W - sideWidth_ - 4 : W;
  const int splitterWidth = splitter_ ? static_cast<int>(splitter_->GetWidth()) : 0;
  const int mainRight = (expanded ? sideLeft : W - 4) - splitterWidth;
  if (subSystem_) subSystem_->SetRect(LmRect{sideLeft, 25, sideLeft + fullSideWidth_, H - 4});
  if (mainGame_) mainGame_->SetRect(LmRect{4, 25, mainRight, H - 4});
  // The children's rectangles must be set by now: the halo, corners, splitter and overlays are all
  // placed from the table's.
  CreateTableBackground();
  PlaceOverlays();
  // The help or shop page keeps to the middle of the table as the window changes.
  if (pageBox_) pageBox_->FitTo(MainGameRect());
}

void CGameFrame::PlaceOverlays() {
  const LmRect r = MainGameRect();
  const double l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
  auto place = [](CLmObject* o, double x, double y) {
    if (!o) return;
    o->MoveTo(x, y);
    o->Invalidate();
  };
  place(matchAnimation_, l + w / 2, t + h / 3);
  place(waitPicture_, l + w / 2, t + h / 2);
  // The text stands 5 pixels above the wait picture, so it needs that picture placed first;
  // without one it is not moved.
  if (tablesText_ && waitPicture_)
    place(tablesText_, l + w / 2, waitPicture_->GetTop() - 5 - tablesText_->GetHeight() / 2);
  place(resultBoard_, l + w / 2, t + 3 * h / 5);
  // The card table keeps its two deck stacks about its middle, from 48 pixels plus half a small
  // card above it: the countdown and the round's number stand just above them, clear of the
  // stacks and of the wait picture in the middle.
  const int smallCard = std::max(GetIntProperty(kPropDeckCardHeight), 0);
  const double stacksTop = t + h / 2 - kDeckRise - smallCard / 2;
  for (CLmImageFont* text : {countdownText_, eliminationText_})
    if (text) place(text, l + w / 2, stacksTop - kOverlayGap - text->GetHeight() / 2);
  if (giveUpButton_)
    place(giveUpButton_, l + giveUpButton_->GetWidth() / 2, r.bottom - giveUpButton_->GetHeight() / 2);
  place(signUpButton_, l + w / 2, t + 2 * h / 3);
  PlaceAutoPlayPicture();
}

void CGameFrame::PlaceAutoPlayPicture() {
  if (!autoPlayPicture_) return;
  // The table's top right corner: at the centre the table's points, the plays and the own pass
  // mark would stand on it.
  const LmRect r = MainGameRect();
  autoPlayPicture_->MoveTo(r.right - 8 - autoPlayPicture_->GetWidth() / 2, r.top + 8 + autoPlayPicture_->GetHeight() / 2);
  autoPlayPicture_->Invalidate();
}

void CGameFrame::Refresh() {
  if (mainGame_) mainGame_->Refresh();
  if (subSystem_) subSystem_->Refresh();
  if (host_) host_->EnterGame();
}

// ---- window commands ----------------------------------------------------------------------

int CGameFrame::UpdateMaximizedFlag() {
  if (!host_) return maximized_;
  const LmRect a = host_->GetWorkArea();
  const LmRect w = host_->GetWindowRect();
  // Only the sizes are compared, so a window as large as the work area counts as maximised
  // wherever it stands. Without a host the last known value is kept.
  maximized_ = (w.right - w.left == a.right - a.left && w.bottom - w.top == a.bottom - a.top) ? 1 : 0;
  return maximized_;
}

void CGameFrame::ToggleMaximize() {
  // Panel widths and splitter are settled before the host resizes the window, so a layout set off
  // by the new size already finds them.
  if (UpdateMaximizedFlag()) {
    maximized_ = 0;
    fullSideWidth_ = sideWidth_ = 250;
    if (GetMinWidth() <= 800 && splitter_ && splitter_->IsExpanded()) {
      splitter_->SetCollapsed(1);
      sideWidth_ = 0;
    }
    if (host_) host_->SetWindowPos(restoreLeft_, restoreTop_, GetMinWidth(), GetMinHeight());
    fitState_ = 0;
    if (fitButton_) fitButton_->SetImage(GetResource("btnFrameMax", 0), false);
  } else {
    maximized_ = 1;
    // Follows maximized_ = 1, which GetSidePanelWidth reads, and comes before the collapse, whose
    // 0 it would otherwise overwrite.
    fullSideWidth_ = sideWidth_ = GetSidePanelWidth();
    CollapseSplitterOnSmallScreen();
    if (host_) {
      const LmRect a = host_->GetWorkArea();
      host_->SetWindowPos(a.left, a.top, a.right - a.left, a.bottom - a.top);
    }
    fitState_ = 1;
    if (fitButton_) fitButton_->SetImage(GetResource("btnFrameFit", 0), false);
  }
}

void CGameFrame::Minimize() {
  if (host_) host_->MinimizeWindow();
}

// x and y count from the window's corner, while the anchor is in screen coordinates: a press at
// (300, 10) in a window at (100, 50) is anchored at (400, 60).
void CGameFrame::BeginMove(int x, int y) {
  if (!host_) return;
  const LmRect w = host_->GetWindowRect();
  dragAnchorX_ = w.left + x;
  dragAnchorY_ = w.top + y;
}

void CGameFrame::OnMoveDrag() {
  if (dragAnchorX_ == -1 || dragAnchorY_ == -1 || !host_) return;
  int cx = 0, cy = 0;
  host_->GetCursorPos(cx, cy);
  const LmRect r = host_->GetWindowRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (UpdateMaximizedFlag()) {
    if (w > 0 && h > 0) {
      // Puts the restored window where the pointer keeps its share of the width: 1920 wide, with a
      // minimum of 1050 and the pointer at 960, gives 870 * 960 / 1920 = 435, so the pointer is
      // again in the middle. The product is taken in 64 bits so that it cannot overflow.
      restoreLeft_ = static_cast<int>(static_cast<long long>(w - GetMinWidth()) * cx / w);
      restoreTop_ = static_cast<int>(static_cast<long long>(h - GetScreenHeight()) * cy / h);
    }
    ToggleMaximize();
    return;
  }
  FollowPointer(cx, cy, w, h);
}

// Moves by the distance from the last anchor and then makes this point the anchor, so nothing is
// counted twice: from 400 to 410 shifts the window by 10. restoreLeft_ and restoreTop_ hold the
// result, which is also where a later restore puts the window. Callers check host_ first.
void CGameFrame::FollowPointer(int cx, int cy, int w, int h) {
  restoreLeft_ += cx - dragAnchorX_;
  restoreTop_ += cy - dragAnchorY_;
  host_->MoveWindow(restoreLeft_, restoreTop_, w, h);
  dragAnchorX_ = cx;
  dragAnchorY_ = cy;
}

void CGameFrame::EndMove() {
  // Drag events are sampled, so the release may come before the last move was seen: the window
  // still goes where the pointer is.
  if (dragAnchorX_ != -1 && dragAnchorY_ != -1 && host_ && !UpdateMaximizedFlag()) {
    int cx = 0, cy = 0;
    host_->GetCursorPos(cx, cy);
    // A click without movement leaves the window where it is.
    if (cx != dragAnchorX_ || cy != dragAnchorY_) {
      const LmRect r = host_->GetWindowRect();
      FollowPointer(cx, cy, r.right - r.left, r.bottom - r.top);
    }
  }
  // A -1 in either coordinate means that no drag is under way, which is what OnMoveDrag checks.
  dragAnchorX_ = -1;
  dragAnchorY_ = -1;
}

void CGameFrame::OnSettingsButton() {
  if (!mainGame_) return;
  EngineMessage m;
  SendNow(MakeEngineMessage(m, static_cast<int>(mainGame_->GetId()), code::kOpenSettings, 0, 0));
}

bool CGameFrame::OpenSettingsPage(const char* key, const char* title) {
  CGameApp* app = GetApp();
  if (!app) return false;
  // A false result, for no app, no address under the key or no box, lets the caller try something
  // else. The address is read at each press, while the box is made once and kept for later pages.
  const std::string url = plat::GetProfileString(app->GetGameIniPath(), "ADVERT", key, "");
  if (url.empty()) return false;
  if (!pageBox_) {
    auto* box = new CWebPageBox(app);
    RegisterObject(box);
    if (!box->IsRegistered()) {
      delete box;
      return false;
    }
    pageBox_ = box;
  }
  // The one box serves both pages, so a help page still open gives way to the shop page and the
  // other way round.
  if (pageBox_->IsOpen()) pageBox_->Close();
  return pageBox_->Open(url, title, MainGameRect());
}

// Help and shop pages show over the table when the settings name them; without a shop page the
// hall is asked to open its shop site. A press with nothing to open says so.
void CGameFrame::OnHelpButton() {
  if (OpenSettingsPage("Help", "帮助")) return;
  plat::Trace("game frame: no help page to show ([ADVERT] Help)");
  TellNoPage("没有可以打开的帮助网页。");
}

void CGameFrame::OnShopButton() {
  if (OpenSettingsPage("Shop", "商城")) return;
  const std::string shop = host_ ? host_->GetShopHost() : std::string();
  if (shop.empty()) {
    plat::Trace("game frame: no shop to open ([ADVERT] Shop, [Service] ShopHost)");
    TellNoPage("没有可以打开的商城网页。");
    return;
  }
  // shop cannot be filled without a host, so host_ needs no check here.
  host_->SendTextToHall(shop, 1);
}

// As the other boxes that say a thing cannot be done: one button, the animated sorry face.
void CGameFrame::TellNoPage(const char* text) { ShowMessageBox(text, nullptr, nullptr, 5, 0x30, "kdf抱歉"); }

void CGameFrame::ShowAutoPlay(int show) {
  // The picture is made at the first call, even one that hides it, and then kept.
  if (!autoPlayPicture_) {
    autoPlayPicture_ = NewPicture(GetResource("animation_autoplaying", 0));
    if (!autoPlayPicture_) return;
    autoPlayPicture_->SetZ(kZAnimation);
  }
  PlaceAutoPlayPicture();
  if (show) {
    ActPlayFrames(autoPlayPicture_, 0, 0, 0, 0, nullptr);
    autoPlayPicture_->Show();
  } else {
    // Showing started a frame run on this picture, so hiding cancels it too.
    CancelObjectEvents(autoPlayPicture_->GetId());
    autoPlayPicture_->Hide();
  }
  autoPlayPicture_->Invalidate();
}

// ---- relays -------------------------------------------------------------------------------

void CGameFrame::SendToChild(CLmObject* child, int messageCode, LmParam param1, LmParam param2) {
  // The child's OnMessage is called directly and has finished on return. The message is a local of
  // this call, so the child must not keep its address.
  if (!child) return;
  EngineMessage m;
  MakeEngineMessage(m, 0, messageCode, param1, param2);
  child->OnMessage(&m);
}

void CGameFrame::Relay(int messageCode, LmParam param1, LmParam param2) {
  SendToChild(mainGame_, messageCode, param1, param2);
  SendToChild(subSystem_, messageCode, param1, param2);
}

void CGameFrame::OnEnterReply1() {
  if (mainGame_ && idleLimitReader_) idleLimitReader_(mainGame_);
  Relay(code::kEnterReply1, 0);
}
void CGameFrame::OnEnterReply2() { Relay(code::kEnterReply2, 0); }
void CGameFrame::OnEnterReply3() { Relay(code::kEnterReply3, 0); }

// The record travels as a bare address; it is not copied here, so it has to outlive the relay.
static LmParam UserParam(const UserRecord* user) { return reinterpret_cast<LmParam>(user); }

void CGameFrame::OnPlayerEnter(const UserRecord* user) {
  Relay(code::kPlayerEnter, UserParam(user));
  // The rebuild goes to the panel alone and after the relay, when both children have been told of
  // the change. The five handlers below keep the same order.
  SendToChild(subSystem_, code::kRebuildUsers, 0);
}
void CGameFrame::OnLookerEnter(const UserRecord* user) {
  Relay(code::kLookerEnter, UserParam(user));
  SendToChild(subSystem_, code::kRebuildUsers, 0);
}
void CGameFrame::OnPlayerLeave(const UserRecord* user) {
  Relay(code::kPlayerLeave, UserParam(user));
  SendToChild(subSystem_, code::kRebuildUsers, 0);
}
void CGameFrame::OnLookerLeave(const UserRecord* user) {
  Relay(code::kLookerLeave, UserParam(user));
  SendToChild(subSystem_, code::kRebuildUsers, 0);
}
void CGameFrame::OnRandomTable() {
  Relay(code::kRandomTable, 0);
  SendToChild(subSystem_, code::kRebuildUsers, 0);
}
void CGameFrame::OnTableMoved() {
  Relay(code::kTableMoved, 0);
  SendToChild(subSystem_, code::kRebuildUsers, 0);
}
void CGameFrame::OnSafeBoxNotice(const std::uint8_t* record, std::size_t length) {
  Relay(code::kSafeBoxNotice, reinterpret_cast<LmParam>(record), static_cast<LmParam>(length));
}
void CGameFrame::ForwardNotice(LmParam value, LmParam length) {
  SendToChild(subSystem_, code::kForwardNotice, value, length);
  SendToChild(mainGame_, code::kForwardNotice, value, length);
}

// ---- boxes --------------------------------------------------------------------------------

// Callers holding strings pass "" for "none"; the boxes take null for that.
static const char* NoneIfEmpty(const char* name) { return name && *name ? name : nullptr; }

void CGameFrame::ShowMessageBox(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int seconds,
                                int flags, const char* face) {
  boxes_.ShowMessageBox(text, ok, cancel, seconds, flags, NoneIfEmpty(face));
}

void CGameFrame::ShowQuitMessageBox(const char* text, int seconds, int flags, const char* face) {
  boxes_.ShowQuitMessageBox(text, seconds, flags, NoneIfEmpty(face));
}

void CGameFrame::ShowUrlMessageBox(const char* text, const char* url, int urlFlag, int seconds, int flags,
                                   const char* face, const char* okImage, const char* cancelImage) {
  boxes_.ShowUrlMessageBox(text, url, urlFlag, seconds, flags, NoneIfEmpty(face), NoneIfEmpty(okImage),
                           NoneIfEmpty(cancelImage));
}

void CGameFrame::PlaceRequestBox(CLmObject* box) { boxes_.PlaceRequestBox(box); }

void CGameFrame::ShowQuitRequest(const std::uint8_t* record, std::size_t length) {
  boxes_.ShowQuitRequest(record, length);
}

std::string CGameFrame::GetRoomTitle() {
  CGameApp* app = GetApp();
  return app ? app->GetRoomTitle() : std::string();
}
std::string CGameFrame::AppendSignToUrl(const std::string& url, int signMode) {
  return host_ ? host_->AppendSignToUrl(url, signMode) : url;
}
// Box links come from the server: only web pages leave the program, never a local file or program.
bool CGameFrame::LaunchBrowser(const std::string& url) {
  // The address check comes first, so the host is never handed a refused one. False means a
  // refused address, no host, or a launch the host reports as failed.
  return frame::IsOpenableUrl(url) && host_ && host_->LaunchBrowser(url);
}
void CGameFrame::OpenWithDefault(const std::string& url) {
  if (frame::IsOpenableUrl(url) && host_) host_->OpenWithDefault(url);
}
void CGameFrame::FlashMainWindow() {
  if (host_) host_->FlashMainWindow();
}

std::optional<std::string> CGameFrame::FindUserName(std::uint32_t userId) {
  CGameApp* app = GetApp();
  const UserRecord* user = app ? app->FindUserRecord(static_cast<int>(userId)) : nullptr;
  // No value means the user is unknown, which differs from a known user with an empty name.
  if (!user) return std::nullopt;
  return user->Text(user_field::kName, user_field::kNameSize);
}

std::string CGameFrame::GetPortraitImage(std::uint32_t userId) {
  CGameApp* app = GetApp();
  const UserRecord* user = app ? app->FindUserRecord(static_cast<int>(userId)) : nullptr;
  // Goes on to the overload that takes a portrait number and a size type, with the number from the
  // user's record; an unknown user gives an empty string.
  return user ? GetPortraitImage(user->Int(user_field::kPortrait), 1) : std::string();
}

void CGameFrame::SendQuitAnswer(std::uint32_t userId, int answer) {
  if (CGameConnection* connection = GetConnection()) connection->SendQuitAnswer(static_cast<int>(userId), answer);
}

// ---- dispatch -----------------------------------------------------------------------------

int CGameFrame::OnMessage(EngineMessage* message) {
  if (!message) return CLmRectObject::OnMessage(message);
  const LmParam p1 = message->param1;
  switch (message->code) {
    case code::kSend201221:
      if (CGameConnection* connection = GetConnection()) connection->Send201221();
      return 1;
    case code::kForceQuitReason:
    case code::kForceQuitClosed:
      OnForceQuitAnswer(*message);
      return 1;
    case code::kQuitAnswer:
      boxes_.HandleMessage(*message);
      return 1;
    case code::kNextGameCheck:
      OnCountdownEvent();
      return 1;
    case code::kSequencedFinished:
    case code::kSequencedResult: {
      if (resultSequencer_) resultSequencer_->Next();
      const auto* record = reinterpret_cast<const std::uint8_t*>(p1);
      const auto length = static_cast<std::size_t>(std::max<LmParam>(0, message->param2));
      if (message->code == code::kSequencedFinished)
        OnMatchFinished(record, length);
      else
        ShowMatchResult(record, length);
      // The record block belongs to this message and is freed here once the handler is done, so
      // neither handler may keep the pointer. A negative length has been turned into 0 above.
      FreeMessageBlock(reinterpret_cast<void*>(p1));
      return 1;
    }
    case code::kSignUp:
      SignUpMatch();
      return 1;
    case code::kGiveUp:
      GiveUpMatch();
      return 1;
    case code::kClothesShop:
      OpenClothesShop(boardClothesId_);
      return 1;
    case code::kBoardCommand:
      OnBoardCommand(boardUserId_);
      return 1;
    case code::kCountdownSecond:
      UpdateMatchCountdown();
      return 1;
    case code::kPlayerClicked: {
      const InputState* in = WidgetInputOf(message);
      // The message may come without input data; then the current input state is used.
      const InputState now = in ? *in : CurrentWidgetInput(this);
      OnPlayerClicked(static_cast<int>(p1), now.x, now.y);
      return 1;
    }
    case code::kSeatLeft:
    case code::kBoardEntered:
    case code::kBoardLeft:
    case code::kBoardClose:
      OnBoardMessage(*message);
      return 1;
    case code::kSettings:
      OnSettingsButton();
      return 1;
    case code::kHelp:
      OnHelpButton();
      return 1;
    case code::kShop:
      OnShopButton();
      return 1;
    case code::kClose: {
      // The close button asks as closing the window does: the host's close goes without asking
      // again, so a player in a room's game (or a running match) is asked here first.
      CGameApp* app = GetApp();
      if (app && app->IsMatchMode()) {
        // Stage 599 still brings up the board and stops there; 600 goes on to close the window.
        const int stage = app->GetMatchStage();
        if (stage >= 500 && stage < 600) {
          ShowMatchCloseBoard();
          return 1;
        }
      } else if (app && !app->IsLookOn() && !app->IsOffline() && GetConnection()) {
        // Watchers, offline games and windows without a connection skip the question and close at
        // once.
        OnExitRequest();
        return 1;
      }
      if (host_) host_->PostCloseWindow();
      return 1;
    }
    case code::kCloseWindow: {
      // Closing a window whose match runs only shows the close board again: what closes here
      // (the board's OK among others) leaves the table first, as closing outside the match does.
      CGameApp* app = GetApp();
      if (app && app->IsMatchMode() && app->GetMatchStage() >= 500 && app->GetMatchStage() < 600) {
        if (closeBoard_) {
          closeBoard_->Hide();
          closeBoard_->Invalidate();
        }
        LeaveTable();
        return 1;
      }
      if (host_) host_->PostCloseWindow();
      return 1;
    }
    case code::kLeaveAndClose:
      LeaveTable();
      return 1;
    // Taken without any action, so that they do not reach the base class.
    case code::kAccepted1:
    case code::kAccepted2:
      return 1;
    case code::kToggleMaximize:
      ToggleMaximize();
      return 1;
    case code::kMinimize:
      Minimize();
      return 1;
    case code::kMoveDrag:
      OnMoveDrag();
      return 1;
    case code::kBeginMove: {
      const InputState* in = WidgetInputOf(message);
      const InputState now = in ? *in : CurrentWidgetInput(this);
      BeginMove(now.x, now.y);
      return 1;
    }
    case code::kEndMove:
      EndMove();
      return 1;
    case code::kAwardLink1:
      OpenAwardLink();
      return 1;
    case code::kAwardLink2:
      OpenAwardLink2();
      return 1;
    default:
      return CLmRectObject::OnMessage(message);
  }
}
