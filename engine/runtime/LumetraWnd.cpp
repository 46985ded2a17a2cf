/*
 * Hosts the engine behind one platform window, from window creation to module teardown. Create
 * makes the display window, InitEngine loads the modules into the core, hangs the root object in
 * the registry and starts the timer, and each timer tick then runs the core once. Window messages
 * enter through OnMessage, which serves painting, sizing and destruction itself and hands mouse
 * and keyboard to the input module. The view size is shared state: OnSize stores it, and both
 * InitEngine and UpdateViewSize pass it to the painter and the registry.
 */
#include "engine/runtime/LumetraWnd.h"

#include <atomic>

#include "engine/runtime/GdiPaintModule.h"
#include "engine/runtime/LmUtil.h"
#include "engine/runtime/MusicModule.h"
#include "engine/runtime/ResourceModule.h"
#include "platform/display/Display.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

namespace {

// Shared by all hosts in the process, so that each InitEngine call takes its own id.
std::atomic<std::uint32_t> g_nextTimerId{19840323};
// The host whose window owns the engine's message boxes (the last one initialised).
std::atomic<plat::Hwnd> g_boxOwner{0};

// Both halves come back unsigned, 0 to 65535; a caller that needs a signed coordinate must narrow
// the result to 16 bits itself.
int LowWord(plat::LParam l) { return static_cast<int>(l & 0xFFFF); }
int HighWord(plat::LParam l) { return static_cast<int>((l >> 16) & 0xFFFF); }

}  // namespace

std::uint32_t PeekNextEngineTimerId() { return g_nextTimerId.load(); }

CLumetraWnd::CLumetraWnd(plat::ClockSource* ticks) : core_(ticks) {}

CLumetraWnd::~CLumetraWnd() {
  // The window goes first, so that its destroy handling still finds the core.
  DestroyWindowObject();
}

// Returns 1 on success and 0 on failure. No engine module exists yet at this point; InitEngine
// needs the handle made here.
int CLumetraWnd::Create(const char* windowName, std::uint32_t style, std::uint32_t exStyle, const LmRect& rect,
                        plat::Hwnd parent) {
  (void)exStyle;
  (void)parent;
  if (!CreateWindowObject()) return 0;
  plat::DisplayWindowOptions options;
  options.width = rect.right - rect.left;
  options.height = rect.bottom - rect.top;
  options.title = windowName ? windowName : "";
  // The caption style is two bits and both must be set to count. For example, 0x90000000 (popup
  // and visible) gives a borderless window, which is then resizable even without the thick frame
  // bit.
  options.visible = (style & kWsVisible) != 0;
  // A popup without a caption draws its own chrome and sizes itself (maximise, restore): fixed
  // size hints would keep the window manager from carrying that out.
  options.borderless = (style & kWsPopup) != 0 && (style & kWsCaption) != kWsCaption;
  options.resizable = (style & kWsThickFrame) != 0 || options.borderless;
  // A window object without its display window is of no use, so it is destroyed again before
  // failure is reported.
  if (!plat::AttachDisplayWindow(handle(), options)) {
    DestroyWindowObject();
    return 0;
  }
  return 1;
}

CLmModule* CLumetraWnd::CreateResourceModule() { return new ResourceModule; }
PaintModule* CLumetraWnd::CreatePaintModule() { return new GdiPaintModule; }
CLmModule* CLumetraWnd::CreateMusicModule() { return new MusicModule; }

void CLumetraWnd::InitEngine(CLmRectObject* root, ResourceModule* resourceModule) {
  CLmModule* resources = resourceModule ? resourceModule : CreateResourceModule();
  CLmModule* objects = CreateObjectModule();
  PaintModule* painter = CreatePaintModule();
  CLmModule* music = CreateMusicModule();
  CLmModule* input = CreateInputModule();
  core_.Attach(handle());
  // Resources load before music because MusicModule::Init looks the resource module up in the core
  // and refuses to load without it.
  if (resources) core_.LoadModule(resources, true, true);
  if (objects) core_.LoadModule(objects, true, false);
  if (painter) core_.LoadModule(painter, true, true);
  if (music) core_.LoadModule(music, true, false);
  if (input) core_.LoadModule(input, true, true);
  // A module whose load failed has been deleted by the core: work only with what is loaded.
  auto* paint = dynamic_cast<PaintModule*>(core_.GetModule(kLmPaintModuleId));
  LmViewRegistry* registry = Registry();
  // Without both a painter and a registry the root is not attached: root_ stays null, and later
  // size changes and copied data pass it by. The timer below starts all the same.
  if (paint && registry) {
    paint->Resize(viewWidth_, viewHeight_);
    registry->SetViewCentre(viewWidth_ / 2, viewHeight_ / 2);
    registry->SetViewSize(viewWidth_, viewHeight_);
    root_ = root;
    registry->AddObject(root, 0);
    if (root) registry->LayoutObject(root);
    registry->RedrawAll();
  }
  // The post-increment takes the current value, so the first host gets 19840323 and
  // PeekNextEngineTimerId then reports 19840324.
  timerId_ = g_nextTimerId++;
  plat::SetTimer(handle(), timerId_, 5, &CLumetraWnd::TimerProc);
  // The engine's boxes belong to the main window, which is this one.
  const plat::Hwnd owner = handle();
  g_boxOwner = owner;
  // The handler captures the handle by value, not the host, so it never touches a deleted object.
  // If the window is gone the box is shown without an owner.
  SetLmMessageBoxHandler([owner](const std::string& text, const std::string& caption, unsigned flags) {
    plat::MessageBox(plat::IsWindow(owner) ? owner : 0, text, caption, flags);
  });
}

// Works with whatever is loaded. Before InitEngine the core has no modules, so nothing happens
// here and InitEngine applies the stored size later.
void CLumetraWnd::UpdateViewSize() {
  if (auto* paint = dynamic_cast<PaintModule*>(core_.GetModule(kLmPaintModuleId))) paint->Resize(viewWidth_, viewHeight_);
  if (LmViewRegistry* registry = Registry()) {
    registry->SetViewCentre(viewWidth_ / 2, viewHeight_ / 2);
    registry->SetViewSize(viewWidth_, viewHeight_);
    if (root_) registry->LayoutObject(root_);
    registry->RedrawAll();
  }
}

void CLumetraWnd::OnTick() { core_.Run(); }

void CLumetraWnd::BeginModalState() { plat::EnableWindowInput(handle(), false); }
void CLumetraWnd::EndModalState() { plat::EnableWindowInput(handle(), true); }

// The timer passes only a handle, so the host is looked up on every tick; a handle that yields no
// CLumetraWnd is ignored.
void CLumetraWnd::TimerProc(plat::Hwnd window, std::uint32_t, std::uintptr_t, std::uint32_t) {
  if (auto* self = dynamic_cast<CLumetraWnd*>(plat::WindowObject::FromHandle(window))) self->OnTick();
}

// The module is fetched from the core on each call and not cached, so no stale pointer survives an
// unload. Null means it is not loaded or does not implement the interface.
LmInputTarget* CLumetraWnd::Input() { return dynamic_cast<LmInputTarget*>(core_.GetModule(kLmInputModuleId)); }
LmViewRegistry* CLumetraWnd::Registry() {
  return dynamic_cast<LmViewRegistry*>(core_.GetModule(kLmObjectModuleId));
}

void CLumetraWnd::OnSize(plat::WParam, int width, int height) {
  // A zero side, as when a window is minimised, keeps the last real size, so the layout is never
  // squeezed to nothing.
  if (width == 0 || height == 0) return;
  if (width == viewWidth_ && height == viewHeight_) return;
  viewWidth_ = width;
  viewHeight_ = height;
  UpdateViewSize();
}

void CLumetraWnd::OnDestroy() {
  plat::Hwnd self = handle();
  // Only the host that installed the handler last removes it. When the comparison fails, the
  // exchange overwrites self with the current owner, which is why the timer below is killed
  // through handle() instead.
  if (g_boxOwner.compare_exchange_strong(self, 0)) SetLmMessageBoxHandler(nullptr);
  core_.UnloadAll();
  root_ = nullptr;
  plat::KillTimer(handle(), timerId_);
}

plat::LResult CLumetraWnd::OnCopyData(plat::Hwnd from, const plat::CopyData* data) {
  if (root_) {
    if (LmViewRegistry* registry = Registry()) registry->CopyDataToObject(root_, data);
  }
  // The default handling runs whether or not the root received the data, and its result is the one
  // returned.
  return plat::DefWindowProc(handle(), plat::kMsgCopyData, from, reinterpret_cast<plat::LParam>(data));
}

plat::LResult CLumetraWnd::OnMessage(std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  using namespace plat;
  const Hwnd self = handle();
  switch (message) {
    case kMsgPaint:
      core_.SendModuleMessage(kLmPaintModuleId, kPaintPresent, 0, 0);
      ValidateWindow(self);
      return 0;
    case kMsgSize:
      OnSize(wParam, LowWord(lParam), HighWord(lParam));
      return 0;
    case kMsgDestroy:
      OnDestroy();
      return 0;
    case kMsgEraseBackground:
      // Reports the background as already erased, so that no fill flickers before the painter
      // presents its frame.
      return 1;
    case kMsgCopyData:
      return OnCopyData(static_cast<Hwnd>(wParam), reinterpret_cast<const CopyData*>(lParam));
    default:
      break;
  }

  // Input: nothing at all, focus and capture included, while no input module is loaded.
  const bool isInput = message == kMsgSetCursor || message == kMsgKillFocus ||
                       (message >= kMsgMouseMove && message <= kMsgMouseWheel) ||
                       (message >= kMsgKeyDown && message <= kMsgChar);
  if (!isInput) return WindowObject::OnMessage(message, wParam, lParam);
  LmInputTarget* in = Input();
  // Without an input module a focus loss still reaches the base class, while the other input
  // messages are swallowed with 0.
  if (!in) return message == kMsgKillFocus ? WindowObject::OnMessage(message, wParam, lParam) : 0;
  // The sign matters while the mouse is captured: a point left of the window arrives as 0xFFFE and
  // must become -2, not 65534.
  const int x = static_cast<std::int16_t>(LowWord(lParam));
  const int y = static_cast<std::int16_t>(HighWord(lParam));
  const auto keys = static_cast<std::uint32_t>(wParam & 0xFFFF);
  // The same lParam read as key data instead of a point: 0x001E0001 gives repeat 1 and flags 0x1E.
  // Only the keyboard cases use these two.
  const auto repeat = static_cast<std::uint32_t>(lParam & 0xFFFF);
  const auto keyFlags = static_cast<std::uint32_t>((lParam >> 16) & 0xFFFF);
  switch (message) {
    case kMsgSetCursor:
      in->ApplyCursor();
      return 0;
    case kMsgMouseMove: in->OnMouseMove(x, y, keys); break;
    case kMsgMouseWheel:
      // The point is on the screen, as the wheel message carries it.
      in->OnMouseWheel(x, y, static_cast<std::int16_t>((wParam >> 16) & 0xFFFF), keys);
      break;
    case kMsgLButtonDown:
      plat::SetFocus(self);
      // Capture keeps moves and the release coming to this window when the pointer leaves it
      // during a drag. The right button captures too but does not take the focus.
      plat::SetCapture(self);
      in->OnLButtonDown(x, y, keys);
      break;
    case kMsgLButtonUp:
      plat::ReleaseCapture();
      in->OnLButtonUp(x, y, keys);
      break;
    case kMsgLButtonDblClk: in->OnLButtonDblClk(x, y, keys); break;
    case kMsgRButtonDown:
      plat::SetCapture(self);
      in->OnRButtonDown(x, y, keys);
      break;
    case kMsgRButtonUp:
      plat::ReleaseCapture();
      in->OnRButtonUp(x, y, keys);
      break;
    case kMsgMButtonDown: in->OnMButtonDown(x, y, keys); break;
    case kMsgMButtonUp: in->OnMButtonUp(x, y, keys); break;
    case kMsgKeyDown: in->OnKeyDown(static_cast<std::uint32_t>(wParam), repeat, keyFlags); break;
    case kMsgKeyUp: in->OnKeyUp(static_cast<std::uint32_t>(wParam), repeat, keyFlags); break;
    // Only the low byte is passed on, so the input module receives text one byte at a time.
    case kMsgChar: in->OnChar(static_cast<std::uint32_t>(wParam & 0xFF), repeat, keyFlags); break;
    case kMsgKillFocus:
      in->OnKillFocus();
      // Unlike the other input messages, a focus loss goes on to the base class after the input
      // module has seen it.
      return WindowObject::OnMessage(message, wParam, lParam);
    default:
      return WindowObject::OnMessage(message, wParam, lParam);
  }
  return 0;
}
