// A web page shown inside one of our display windows. The page runs in a helper program of ours
// ("zelk-webview"), which keeps the browser engine and its own GTK loop out of this process; the
// two talk over a socket pair, and the helper places its window as a child of ours at the given
// rectangle. Every navigation of the page is asked of the client before it happens.
//
// All calls and all client callbacks run on the thread that opened the view (its queue serves
// the socket). Text crossing this interface is GBK; the helper's side is UTF-8.
//
// When the helper ends (a crash, a kill) the page area shows what lies under it, the client gets
// OnPageGone once with a trace line, and later calls return false.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/msg/Message.h"

namespace plat {

class WebViewClient {
 public:
  virtual ~WebViewClient() = default;
  // Before the page goes to `url`; true lets it go. newWindow: the page asked for a window of its
  // own, which is never made (a yes loads the address in this view).
  virtual bool OnNavigate(const std::string& url, bool newWindow) = 0;
  virtual void OnLoadFinished(const std::string& url) = 0;
  virtual void OnTitleChanged(const std::string& title) = 0;
  // The answer to ClickLinksByText: how many links were clicked (-1: the page could not be asked).
  virtual void OnLinksClicked(int count) = 0;
  virtual void OnPageGone() = 0;
};

class WebView {
 public:
  // Starts the helper with its window inside `parent`, a display window; null headless, when the
  // desktop gives no window id, or when the helper cannot start (each with a trace line). The
  // client must outlive the view.
  static std::unique_ptr<WebView> Open(Hwnd parent, WebViewClient& client);
  // The helper program; by default "zelk-webview" in the program folder.
  static void SetHelperProgram(const std::string& path);

  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  bool LoadUrl(const std::string& url);
  // A real navigation carrying a form-encoded body ("a=1&b=2") as a POST.
  bool PostForm(const std::string& url, std::span<const std::uint8_t> body);
  bool Reload();
  // Client coordinates of the parent window.
  bool Place(int x, int y, int width, int height, bool shown);
  // Clicks every link of the page whose inner text is `text`; OnLinksClicked answers.
  bool ClickLinksByText(const std::string& text);

  bool IsAlive() const { return fd_ >= 0; }
  int HelperPid() const { return pid_; }

 private:
  WebView(WebViewClient& client, int fd, int pid);
  bool Send(std::initializer_list<std::string> fields);
  void OnReadable(unsigned events);
  void Lost(const char* why);

  struct Link;
  WebViewClient& client_;
  int fd_ = -1;
  int pid_ = -1;
  int watch_ = 0;
  std::unique_ptr<Link> link_;
  std::shared_ptr<bool> alive_;
};

}  // namespace plat
