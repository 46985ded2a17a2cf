/*
 * Downloads one notice per call on a detached thread and hands it to a window by message.
 * StartNotifyFetch fills the request, NoticeFetchThread fetches and checks the text, and
 * OnNoticeReady shows it. A single heap request travels the whole way, with one owner at a time:
 * the worker, then the queued message, then the handler.
 */
#include "frame/app/NoticeFetch.h"

#include <strings.h>

#include <thread>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/inet/Http.h"
#include "platform/msg/Queue.h"

namespace frame {

bool IsNoticeText(std::string_view body) {
  return body.size() >= 8 && strncasecmp(body.data(), "<notify>", 8) == 0;
}

std::string NoticePath(int gameId) { return "/notify/game/" + std::to_string(gameId) + ".txt"; }

bool StartNotifyFetch(plat::Hwnd window, std::string_view host, int gameId) {
  if (host.empty()) return false;
  auto request = std::make_unique<NoticeFetchRequest>();
  request->window = window;
  request->host = std::string(host.substr(0, plat::GbkCutLength(host, 63)));
  request->path = NoticePath(gameId);
  try {
    std::thread(NoticeFetchThread, std::move(request)).detach();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void NoticeFetchThread(std::unique_ptr<NoticeFetchRequest> request) {
  // An exception leaving a detached thread would end the program, so a failed download is only
  // traced and still posted with done at 0.
  try {
    plat::HttpGetRequest get;
    get.host = request->host;
    // The request line keeps the historical "//notify/..." form.
    get.path = "/" + request->path;
    get.maxBytes = kNoticeMaxBytes;
    plat::HttpGetResult result = plat::HttpGet(get);
    // An error page or anything else that is not a notice is not shown.
    if (result.result == plat::InetResult::Ok && IsNoticeText(result.body)) {
      request->text = std::move(result.body);
      request->done = 1;
    }
  } catch (const std::exception& e) {
    plat::Trace(std::string("notice download: ") + e.what());
    request->done = 0;
  }
  const plat::Hwnd window = request->window;
  if (plat::PostMessage(window, kMsgNoticeReady, reinterpret_cast<plat::WParam>(request.get()), 0)) {
    // Released only after the post succeeded. From then on the receiver may already be freeing the
    // request, so nothing here may read it.
    request.release();  // now the window's
  }
}

void OnNoticeReady(plat::WParam wParam, NoticeOwner& owner) {
  // Owned before the check, so a request without a notice is freed too.
  std::unique_ptr<NoticeFetchRequest> request(reinterpret_cast<NoticeFetchRequest*>(wParam));
  if (request && request->done == 1) owner.ShowNotice(request->text);
}

}  // namespace frame
