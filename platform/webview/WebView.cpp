/*
 * Starts the page helper as a child process and talks to it in frames over a socket pair. Open
 * spawns the helper and wraps the parent's end in a view; the public commands all go through Send,
 * and the queue calls OnReadable when the helper has written something. Failures on either path
 * meet in Lost, which closes the socket and tells the client. A client may destroy the view inside
 * a callback, so code that runs after one must check `alive_` before touching a member.
 */
#include "platform/webview/WebView.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"
#include "platform/webview/WebViewWire.h"

extern char** environ;

namespace plat {

namespace {

// Guards `g_program`, which belongs to no view; HelperProgram returns a copy, so the lock is not
// held while the helper starts.
std::mutex g_programLock;
std::string g_program;  // GBK; empty: beside the program

std::string HelperProgram() {
  std::lock_guard lock(g_programLock);
  return g_program.empty() ? ProgramFolder() + "zelk-webview" : g_program;
}

// The helper gets the socket as this descriptor.
constexpr int kHelperFd = 3;

void Reap(int pid) {
  if (pid <= 0) return;
  // It has been told to go (end of file on its socket); a helper that hangs is killed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Zero means the child is still running. Its process id or an error both end the loop, so a
  // child that is already collected costs no wait.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      // Without this second wait the killed child would stay behind as a zombie.
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

struct WebView::Link {
  webwire::Reader reader;
  std::string out;  // not yet written
};

void WebView::SetHelperProgram(const std::string& path) {
  std::lock_guard lock(g_programLock);
  g_program = path;
}

std::unique_ptr<WebView> WebView::Open(Hwnd parent, WebViewClient& client) {
  if (CurrentDisplayBackend() != DisplayBackend::kSdl) {
    Trace("web view: no desktop, pages are not shown");
    return nullptr;
  }
  const std::uint64_t xid = GetNativeWindowId(parent);
  if (xid == 0) {
    Trace("web view: the window has no desktop id, pages are not shown");
    return nullptr;
  }
  int sv[2];
  // Close-on-exec keeps both ends out of other programs this process starts; a copy made by dup2
  // does not carry the flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  const std::string program = NativePath(HelperProgram());
  const std::string fdArg = std::to_string(kHelperFd), parentArg = std::to_string(xid);
  std::vector<std::string> args = {program, "--fd", fdArg, "--parent", parentArg};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The engine's compositing costs memory and draws the same under a software renderer.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view v(*e);
    // Inherited values are dropped so that the two settings added below are the only ones of their
    // name.
    if (v.starts_with("WEBKIT_DISABLE_COMPOSITING_MODE=") || v.starts_with("NO_AT_BRIDGE=")) continue;
    env.emplace_back(v);
  }
  env.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
  env.emplace_back("NO_AT_BRIDGE=1");
  // The pointers are taken only once `env` is complete, because a growing vector moves its
  // strings.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], kHelperFd);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must not keep the helper's end: while it is open here, the helper's exit would
  // never show as end of file.
  close(sv[1]);
  if (rc != 0) {
    close(sv[0]);
    Trace("web view: the page helper could not be started");
    return nullptr;
  }
  // OnReadable reads until EAGAIN and would block without this. The flag touches this end only;
  // the helper's end stays blocking, which its own Send relies on.
  fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<WebView>(new WebView(client, sv[0], pid));
}

WebView::WebView(WebViewClient& client, int fd, int pid)
    : client_(client), fd_(fd), pid_(pid), link_(std::make_unique<Link>()), alive_(std::make_shared<bool>(true)) {
  // The callback holds a plain `this`, so the watch has to be removed before the view goes.
  watch_ = WatchFd(fd_, kFdRead, [this](int, unsigned events) { OnReadable(events); });
}

WebView::~WebView() {
  *alive_ = false;
  if (watch_) UnwatchFd(watch_);
  // Closing comes before Reap, because end of file is what tells the helper to quit; the other way
  // round Reap would sit out its 2 seconds and kill it.
  if (fd_ >= 0) close(fd_);
  Reap(pid_);
}

// Returns with the whole frame written or with the link given up. It can block the calling thread
// for up to a second at each stall, and on failure OnPageGone runs before it returns.
bool WebView::Send(std::initializer_list<std::string> fields) {
  if (fd_ < 0) return false;
  link_->out += webwire::Encode(webwire::Fields(fields));
  while (!link_->out.empty()) {
    // MSG_NOSIGNAL turns a write to a helper that has gone into an error instead of a SIGPIPE that
    // would end this process.
    const ssize_t n = send(fd_, link_->out.data(), link_->out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      link_->out.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The helper is busy; commands are small, so wait for it briefly rather than queue.
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0 && !(p.revents & (POLLERR | POLLHUP))) continue;
    }
    Lost("the page helper stopped reading");
    return false;
  }
  return true;
}

bool WebView::LoadUrl(const std::string& url) { return Send({"load", GbkToUtf8(url)}); }

bool WebView::PostForm(const std::string& url, std::span<const std::uint8_t> body) {
  // The address is converted to UTF-8 but the body goes out byte for byte, since it is already
  // form-encoded.
  return Send({"post", GbkToUtf8(url), std::string(body.begin(), body.end())});
}

bool WebView::Reload() { return Send({"reload"}); }

bool WebView::Place(int x, int y, int width, int height, bool shown) {
  return Send({"place", webwire::Num(x), webwire::Num(y), webwire::Num(width), webwire::Num(height),
               shown ? "1" : "0"});
}

bool WebView::ClickLinksByText(const std::string& text) { return Send({"click", GbkToUtf8(text)}); }

void WebView::Lost(const char* why) {
  // This check is what keeps OnPageGone to one call per view.
  if (fd_ < 0) return;
  if (watch_) UnwatchFd(watch_);
  watch_ = 0;
  close(fd_);
  fd_ = -1;
  int status = 0;
  std::string how;
  // The helper may not have exited yet. Then `pid_` is kept and the destructor collects it; once
  // collected it becomes -1, so a reused process id is never signalled.
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    if (WIFSIGNALED(status)) how = " (signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (WIFEXITED(status)) how = " (exit " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  Trace(std::string("web view: ") + why + how + "; the page is not shown");
  // Must stay last, as the client may destroy the view here.
  client_.OnPageGone();
}

void WebView::OnReadable(unsigned events) {
  // A local share of the flag, which stays readable after the view itself is destroyed.
  const std::shared_ptr<bool> alive = alive_;
  char buffer[16384];
  for (;;) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      link_->reader.Feed(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file or a reset: the helper is gone. What it sent before still counts.
    events |= kFdError;
    break;
  }
  while (*alive && fd_ >= 0) {
    std::optional<webwire::Fields> f = link_->reader.Next();
    if (!f) break;
    const webwire::Fields& m = *f;
    // Next never returns an empty list, so the first field exists. The fields are copies, which
    // stay valid even if a callback destroys the view.
    const std::string& what = m[0];
    if (what == "decide" && m.size() == 4) {
      const bool use = client_.OnNavigate(Utf8ToGbk(m[2]), m[3] == "1");
      // The helper holds the navigation under this number until the answer comes, so the number is
      // sent back unchanged.
      if (*alive) Send({"answer", m[1], use ? "1" : "0"});
    } else if (what == "loaded" && m.size() == 2) {
      client_.OnLoadFinished(Utf8ToGbk(m[1]));
    } else if (what == "title" && m.size() == 2) {
      client_.OnTitleChanged(Utf8ToGbk(m[1]));
    } else if (what == "clicked" && m.size() == 2) {
      client_.OnLinksClicked(static_cast<int>(webwire::ParseNum(m[1]).value_or(-1)));
    } else if (what == "trace" && m.size() == 2) {
      Trace("web view helper: " + Utf8ToGbk(m[1]));
    }
    // Anything else is a newer helper's news and is let pass.
  }
  if (!*alive || fd_ < 0) return;
  if (link_->reader.broken()) {
    kill(pid_, SIGKILL);
    Lost("the page helper sent a broken frame");
  } else if (events & kFdError) {
    Lost("the page helper ended");
  }
}

}  // namespace plat
