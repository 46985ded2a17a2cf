/*
 * Runs a separate thread with its own message loop that shows status texts, takes copy data from
 * the hall and relays server messages to the main window. Other threads reach it by posting thread
 * messages, while copy data and the hide timer arrive at its hidden window. The heap blocks in
 * those messages change owner with each successful post, and whoever ends up holding one frees it.
 * Start returns once the queue and window are ready or have failed, and Stop posts a quit and
 * waits for a limited time. Both sides share one state object, which outlives whichever of them
 * ends first.
 */
#include "frame/app/GameCommThread.h"

#include <atomic>

#include "pexlib/PexMessage.h"
#include "pexlib/PexSocket.h"
#include "platform/core/Log.h"
#include "platform/msg/Queue.h"
#include "platform/msg/Remote.h"
#include "platform/msg/Timer.h"
#include "platform/msg/Window.h"

namespace frame {
namespace {

constexpr char kWindowClass[] = "CGameCommThread";
constexpr std::uintptr_t kHideTimer = 1;

// A relayed message consists of two separate blocks, and each must be freed in its own way.
void FreeRelayed(plat::WParam wParam, plat::LParam lParam) {
  delete reinterpret_cast<PexMessageInfo*>(wParam);
  PexDeleteMessage(reinterpret_cast<PexMessage*>(lParam));
}

}  // namespace

struct CGameCommThread::State {
  std::shared_ptr<CommWaitView> view;
  CommCopyDataHandler onCopyData;
  plat::Hwnd target = 0;                 // comm thread only
  // Written by the comm thread and read by others through DialogWindow, hence atomic; zero before
  // creation and after the quit.
  std::atomic<plat::Hwnd> dialog{0};
  std::atomic<std::uint32_t> threadId{0};
  plat::Event ready{true, false};
  std::atomic<bool> started{false};

  bool InitInstance();
  int ExitInstance() { return 0; }
  void OnSetMainWnd(plat::WParam wParam) { target = static_cast<plat::Hwnd>(wParam); }
  void OnRelayReply(plat::WParam wParam, plat::LParam lParam);
  void OnStatusText(plat::WParam wParam, plat::LParam lParam);
  void OnQuit();
  void Run();
};

bool CGameCommThread::State::InitInstance() {
  // One class for every comm thread of the process; its procedure reaches the state through the
  // window's user data.
  static const bool registered = plat::RegisterWindowClass(
      kWindowClass, [](plat::Hwnd window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
        auto* self = reinterpret_cast<State*>(plat::GetWindowUserData(window));
        if (self && message == plat::kMsgCopyData && lParam != 0) {
          // The data is lent for this call only. The sender gets 1 even when no handler is set.
          if (self->onCopyData) self->onCopyData(static_cast<plat::Hwnd>(wParam), *reinterpret_cast<const plat::CopyData*>(lParam));
          return plat::LResult{1};
        }
        if (self && message == plat::kMsgTimer && wParam == kHideTimer) {
          // The timer would fire again each period; killing it makes it a single shot.
          plat::KillTimer(window, kHideTimer);
          if (self->view) self->view->HideStatus();
          return plat::LResult{0};
        }
        return plat::DefWindowProc(window, message, wParam, lParam);
      });
  (void)registered;
  // Created on the comm thread itself, so that its messages arrive in the queue Run reads.
  const plat::Hwnd window = plat::CreateWindow(kWindowClass);
  if (window == 0) return false;
  // Messages that arrive before this line find no state and get the default handling.
  plat::SetWindowUserData(window, reinterpret_cast<std::uintptr_t>(this));
  // The hall answers sign requests here; from other processes copy-data only.
  if (!plat::ExposeWindow(window)) plat::Trace("comm thread: the dialog window is not reachable by the hall");
  dialog = window;
  return true;
}

void CGameCommThread::State::OnRelayReply(plat::WParam wParam, plat::LParam lParam) {
  // Ownership passes to the main window only when the post is queued.
  if (target != 0 && plat::PostMessage(target, kPexDeliveryMessage, wParam, lParam)) return;
  // No main window yet, or the post failed: the message is dropped and its blocks are freed here.
  FreeRelayed(wParam, lParam);
}

void CGameCommThread::State::OnStatusText(plat::WParam wParam, plat::LParam lParam) {
  const plat::Hwnd window = dialog;
  // The old timer goes first, or it would cut the new text short: a 5-second text replaced after 3
  // seconds would take its successor down 2 seconds later.
  if (window) plat::KillTimer(window, kHideTimer);
  if (wParam == 0) {
    if (view) view->HideStatus();
    return;
  }
  // Takes over the string that PostCommStatusText allocated, so it is freed even without a view.
  std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(wParam));
  if (view) view->ShowStatus(*text);
  const auto seconds = static_cast<std::uint32_t>(lParam);
  // Zero or a day and more sets no timer, and the text stays. Below that the product fits 32 bits:
  // 86399 gives 86399000 ms.
  if (seconds > 0 && seconds < 86400 && window) plat::SetTimer(window, kHideTimer, seconds * 1000);
}

void CGameCommThread::State::OnQuit() {
  if (view) view->HideStatus();
  // The exchange clears the shared handle before the window is destroyed, so DialogWindow no
  // longer hands it out.
  const plat::Hwnd window = dialog.exchange(0);
  if (window) plat::DestroyWindow(window);
  // Server messages still queued behind the quit would be lost with their blocks.
  plat::Msg msg;
  while (plat::PeekMessage(&msg, plat::kThreadMessagesOnly, kPexDeliveryMessage, kPexDeliveryMessage, plat::kPeekRemove)) {
    FreeRelayed(msg.wParam, msg.lParam);
  }
  while (plat::PeekMessage(&msg, plat::kThreadMessagesOnly, kMsgCommStatusText, kMsgCommStatusText, plat::kPeekRemove)) {
    // A queued hide request carries a null pointer, which delete accepts.
    delete reinterpret_cast<std::string*>(msg.wParam);
  }
}

// The queue is made before ready is set, so a message posted right after Start finds it. Ready is
// set on failure too, or Start would wait forever.
void CGameCommThread::State::Run() {
  threadId = plat::EnsureThreadQueue();
  started = InitInstance();
  ready.Set();
  if (!started) return;
  plat::Msg msg;
  while (plat::GetMessage(&msg)) {
    // Messages for a window go to its procedure; only those posted to the thread itself reach the
    // switch.
    if (msg.window != 0) {
      plat::DispatchMessage(msg);
      continue;
    }
    switch (msg.message) {
      case kMsgCommSetMainWnd: OnSetMainWnd(msg.wParam); break;
      case kPexDeliveryMessage: OnRelayReply(msg.wParam, msg.lParam); break;
      case kMsgCommStatusText: OnStatusText(msg.wParam, msg.lParam); break;
      case kMsgCommQuit:
        OnQuit();
        ExitInstance();
        plat::EndThreadQueue();
        return;
      default: break;
    }
  }
  OnQuit();
  ExitInstance();
}

CGameCommThread::CGameCommThread(std::shared_ptr<CommWaitView> view, CommCopyDataHandler onCopyData)
    : state_(std::make_shared<State>()) {
  state_->view = std::move(view);
  state_->onCopyData = std::move(onCopyData);
}

CGameCommThread::~CGameCommThread() { Stop(); }

bool CGameCommThread::Start() {
  if (thread_.Running()) return true;
  // The thread holds its own share of the state, so one left running after Stop timed out still
  // has valid data.
  std::shared_ptr<State> state = state_;
  if (!thread_.Start([state] { state->Run(); })) return false;
  // Returns only after InitInstance has finished, so started and the window handle are settled for
  // the caller.
  state_->ready.Wait(plat::kInfinite);
  return state_->started;
}

std::uint32_t CGameCommThread::ThreadId() const { return state_->started ? state_->threadId.load() : 0; }

plat::Hwnd CGameCommThread::DialogWindow() const { return state_->dialog; }

// The quit is queued behind earlier messages, which are handled first. False means the thread was
// still running when the time ran out.
bool CGameCommThread::Stop(std::uint32_t timeoutMs) {
  if (!thread_.Running()) return true;
  plat::PostThreadMessage(state_->threadId, kMsgCommQuit, 0, 0);
  if (thread_.Join(timeoutMs)) return true;
  plat::Trace("comm thread did not end in time; left to run");
  return false;
}

bool PostCommStatusText(std::uint32_t commThread, const std::string& text, std::uint32_t seconds) {
  if (text.empty()) return PostCommHideStatus(commThread);
  // The text crosses threads, so a heap copy is posted and the comm thread deletes it. If the post
  // fails, ownership stays here.
  auto* copy = new std::string(text);
  if (plat::PostThreadMessage(commThread, kMsgCommStatusText, reinterpret_cast<plat::WParam>(copy), seconds)) return true;
  delete copy;
  return false;
}

bool PostCommHideStatus(std::uint32_t commThread) {
  // A zero first parameter is what OnStatusText reads as a hide request.
  return plat::PostThreadMessage(commThread, kMsgCommStatusText, 0, 0);
}

}  // namespace frame
