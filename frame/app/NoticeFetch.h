// The match client's notice download: each tick of the notice timer fetches
// "/notify/game/<game id>.txt" from the room's notice host on a worker thread; a body that begins
// with "<notify>" (any case) is handed to the main window, which passes it to the system bar.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/msg/Message.h"

namespace frame {

constexpr std::uint32_t kMsgNoticeReady = 0x8617;  // wParam = NoticeFetchRequest*, owned by the receiver
constexpr std::size_t kNoticeMaxBytes = 64 * 1024;

struct NoticeFetchRequest {
  plat::Hwnd window = 0;
  std::uint32_t zero = 0;
  std::uint32_t done = 0;  // 1 when an accepted notice was read whole
  std::string host;        // the room's notice host, at most 63 bytes
  std::string path;        // "/notify/game/%d.txt"
  std::string text;        // the notice, when done
};

// The system bar's side of the notice: engine message 80000063 to "SubSystem".
class NoticeOwner {
 public:
  virtual ~NoticeOwner() = default;
  virtual void ShowNotice(const std::string& text) = 0;
};

bool IsNoticeText(std::string_view body);
std::string NoticePath(int gameId);

// Starts one fetch. The worker owns the request until its 0x8617 is queued; when the window is gone
// it frees the request itself. False when the host is empty or no thread starts.
bool StartNotifyFetch(plat::Hwnd window, std::string_view host, int gameId);
// The worker's body (blocking).
void NoticeFetchThread(std::unique_ptr<NoticeFetchRequest> request);
// The main window's handler of 0x8617: takes the request and shows an accepted notice.
void OnNoticeReady(plat::WParam wParam, NoticeOwner& owner);

}  // namespace frame
