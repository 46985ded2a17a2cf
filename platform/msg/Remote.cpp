// Windows between processes: the runtime folder, handle numbers unique across the user's
// processes, the endpoint service thread and the calling side.
//
// Sections: wire record; runtime folder; handles; service (receiving side); calls (sending side).

#include "platform/msg/Remote.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Sync.h"
#include "platform/msg/MsgInternal.h"
#include "platform/msg/Queue.h"
#include "platform/msg/RemoteRecord.h"
#include "platform/msg/Window.h"

namespace plat {
namespace {

// ---- Wire record ---------------------------------------------------------------------------------

using detail::kAnswerBit;
using detail::kKindAlive;
using detail::kKindCopyData;
using detail::kKindPost;
using detail::kRecordSize;
using detail::kStatusDone;
using detail::kStatusNoWindow;
using detail::kStatusRefused;
using Record = detail::RemoteRecord;
constexpr std::uint32_t kMagic = detail::kRemoteMagic;
constexpr std::uint32_t kPostAckMs = 2000;
constexpr std::uint32_t kAliveMs = 1000;
constexpr std::size_t kMaxConnections = 64;

std::array<std::uint8_t, kRecordSize> Encode(const Record& r) { return detail::EncodeRecord(r); }
Record Decode(const std::uint8_t* p) { return detail::DecodeRecord(p); }

std::string EndpointPath(Hwnd window) {
  const std::string& folder = RuntimeFolder();
  if (folder.empty()) return {};
  std::string path = folder + "/w" + std::to_string(window);
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
  return path;
}

sockaddr_un EndpointAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid();
}

// ---- Runtime folder ------------------------------------------------------------------------------

std::string MakeRuntimeFolder() {
  std::string path;
  if (const char* own = std::getenv("ZELK_RUNTIME_DIR"); own && *own) {
    path = own;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    path = std::string(xdg) + "/zelk";
  } else {
    path = "/tmp/zelk-" + std::to_string(geteuid());
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    Trace("msg: cannot make the runtime folder " + path + ": " + std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Trace("msg: runtime folder refused (not a folder): " + path);
    return {};
  }
  if (st.st_uid != geteuid()) {
    Trace("msg: runtime folder refused (owned by another user): " + path);
    return {};
  }
  if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    Trace("msg: runtime folder refused (cannot set mode 0700): " + path);
    return {};
  }
  return path;
}

// ---- Handles -------------------------------------------------------------------------------------

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Handles come in blocks reserved under a file lock in the runtime folder, so no two processes of
// the user hold the same number. They stay below 2^30, so a handle survives a signed 32-bit read.
constexpr std::uint32_t kFirstHandle = 0x10000;
constexpr std::uint32_t kLastHandle = 0x3FFFFFFF;
constexpr std::uint32_t kHandleBlock = 64;

struct HandleBlocks {
  std::mutex m;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
  std::uint32_t fallback = 0;
};

bool ReserveBlock(HandleBlocks& h) {
  const std::string& folder = RuntimeFolder();
  if (folder.empty()) return false;
  std::string path = folder + "/handles";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = false;
  if (flock(fd, LOCK_EX) == 0) {
    std::uint8_t buf[4] = {};
    std::uint32_t value = kFirstHandle;
    if (pread(fd, buf, 4, 0) == 4) value = GetU32(buf);
    if (value < kFirstHandle || value > kLastHandle - kHandleBlock) value = kFirstHandle;
    PutU32(buf, value + kHandleBlock);
    if (pwrite(fd, buf, 4, 0) == 4) {
      h.next = value;
      h.end = value + kHandleBlock;
      ok = true;
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  return ok;
}

// ---- Service (receiving side) ---------------------------------------------------------------------

struct Connection {
  std::mutex m;  // guards fd against the answer written from the receiving thread
  int fd = -1;
  Hwnd window = 0;
  std::vector<std::uint32_t> acceptedPosts;
  detail::RequestReader reader{0, kMaxRemoteBlock};
  bool awaiting = false;  // the request was handed over; only the peer's close may follow
  std::weak_ptr<detail::SendRecord> pending;

  void Close() {
    std::lock_guard lock(m);
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void Answer(std::uint32_t kind, std::uint32_t status, LResult result) {
    Record r{kMagic, kind | kAnswerBit, window, status, static_cast<std::uint32_t>(result),
             static_cast<std::uint32_t>(static_cast<std::uint64_t>(result) >> 32)};
    auto bytes = Encode(r);
    std::lock_guard lock(m);
    if (fd < 0) return;
    // The answer is the only write on this connection and the socket buffer is empty.
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)n;
  }
};

class Service {
 public:
  static Service& Get() {
    static Service* service = new Service;  // never destroyed: its thread runs until exit
    return *service;
  }

  bool Add(Hwnd window, std::vector<std::uint32_t> accepted) {
    std::lock_guard lock(m_);
    for (auto& l : listeners_) {
      if (l.window == window && !l.removed) {
        l.acceptedPosts = std::move(accepted);
        return true;
      }
    }
    std::string path = EndpointPath(window);
    if (path.empty()) return false;
    if (!started_) SweepDeadEndpoints();
    // Bound under a name of its own and renamed into place once it listens, so a file named
    // after a handle always has a listener while its process lives (which makes the sweep safe).
    std::string temp = path + "." + std::to_string(getpid());
    if (temp.size() >= sizeof(sockaddr_un{}.sun_path)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    unlink(temp.c_str());
    sockaddr_un addr = EndpointAddress(temp);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
        rename(temp.c_str(), path.c_str()) != 0) {
      // Handles are unique per user, so a file that was already there was a dead process's.
      Trace("msg: cannot listen on " + path + ": " + std::strerror(errno));
      unlink(temp.c_str());
      close(fd);
      return false;
    }
    listeners_.push_back(Listener{window, fd, path, std::move(accepted), false});
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
      std::atexit([] { Service::Get().UnlinkAll(); });
    }
    Wake();
    return true;
  }

  // Endpoints of processes that ended without clean-up: nobody listens on them any more.
  static void SweepDeadEndpoints() {
    const std::string& folder = RuntimeFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() < 2 || name[0] != 'w') continue;
      std::size_t dot = name.find('.');
      std::string digits = name.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string path = folder + "/" + name;
      if (dot != std::string::npos) {
        // A name not yet renamed into place: stale when its process is gone.
        std::string pid = name.substr(dot + 1);
        if (!pid.empty() && pid.size() <= 9 && pid.find_first_not_of("0123456789") == std::string::npos &&
            kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) {
          unlink(path.c_str());
        }
        continue;
      }
      if (path.size() >= sizeof(sockaddr_un{}.sun_path)) continue;
      int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (probe < 0) break;
      sockaddr_un addr = EndpointAddress(path);
      if (connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED) {
        unlink(path.c_str());
      }
      close(probe);
    }
    closedir(dir);
  }

  void Remove(Hwnd window) {
    std::lock_guard lock(m_);
    for (auto& l : listeners_) {
      if (l.window == window && !l.removed) {
        // Unlinked at once, so nobody connects after the window is gone; the service thread
        // closes the socket.
        unlink(l.path.c_str());
        l.removed = true;
        Wake();
      }
    }
  }

  bool Has(Hwnd window) {
    std::lock_guard lock(m_);
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [&](const Listener& l) { return l.window == window && !l.removed; });
  }

 private:
  struct Listener {
    Hwnd window;
    int fd;
    std::string path;
    std::vector<std::uint32_t> acceptedPosts;
    bool removed;
  };

  Service() { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

  void Wake() {
    std::uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;
  }

  void UnlinkAll() {
    std::lock_guard lock(m_);
    for (auto& l : listeners_) {
      if (!l.removed) unlink(l.path.c_str());
    }
  }

  void Run() {
    std::vector<std::shared_ptr<Connection>> conns;
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<Listener> live;
      fds.push_back({wakeFd_, POLLIN, 0});
      {
        std::lock_guard lock(m_);
        for (auto it = listeners_.begin(); it != listeners_.end();) {
          if (it->removed) {
            close(it->fd);
            it = listeners_.erase(it);
          } else {
            live.push_back(*it);
            fds.push_back({it->fd, POLLIN, 0});
            ++it;
          }
        }
      }
      for (auto& c : conns) fds.push_back({c->fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        Trace("msg: the endpoint service stopped: poll failed");
        return;
      }
      if (fds[0].revents) {
        std::uint64_t count;
        ssize_t n = read(wakeFd_, &count, sizeof count);
        (void)n;
      }
      for (std::size_t i = 0; i < live.size(); ++i) {
        if (fds[1 + i].revents) Accept(live[i], conns);
      }
      std::size_t base = 1 + live.size();
      std::size_t existing = fds.size() - base;
      for (std::size_t i = 0; i < existing; ++i) {
        if (fds[base + i].revents) OnReadable(conns[i]);
      }
      std::erase_if(conns, [](const std::shared_ptr<Connection>& c) { return c->fd < 0; });
    }
  }

  void Accept(const Listener& l, std::vector<std::shared_ptr<Connection>>& conns) {
    for (;;) {
      int fd = accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      if (!PeerIsSameUser(fd)) {
        Trace("msg: refused a connection from another user to window " + std::to_string(l.window));
        close(fd);
        continue;
      }
      if (conns.size() >= kMaxConnections) {
        Trace("msg: too many connections; one refused");
        close(fd);
        continue;
      }
      auto c = std::make_shared<Connection>();
      c->fd = fd;
      c->window = l.window;
      c->acceptedPosts = l.acceptedPosts;
      c->reader = detail::RequestReader(l.window, kMaxRemoteBlock);
      conns.push_back(std::move(c));
    }
  }

  static void Refuse(Connection& c, const std::string& why) {
    Trace("msg: record for window " + std::to_string(c.window) + " refused: " + why);
    c.Close();
  }

  // Reads what the socket holds; handles the record once it is complete.
  void OnReadable(const std::shared_ptr<Connection>& conn) {
    Connection& c = *conn;
    for (;;) {
      if (c.awaiting) {
        std::uint8_t extra;
        ssize_t n = recv(c.fd, &extra, 1, 0);
        if (n > 0) {
          Refuse(c, "bytes after the record");
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          // The caller gave up or got its answer: withdraw a send not yet started.
          if (auto s = c.pending.lock()) {
            int expected = detail::SendRecord::kPending;
            s->state.compare_exchange_strong(expected, detail::SendRecord::kCancelled);
          }
          c.Close();
        }
        return;
      }
      std::span<std::uint8_t> space = c.reader.Space();
      ssize_t n = recv(c.fd, space.data(), space.size(), 0);
      if (n == 0) {
        if (c.reader.started()) Trace("msg: record for window " + std::to_string(c.window) + " cut short");
        c.Close();
        return;
      }
      if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) c.Close();
        return;
      }
      switch (c.reader.Took(static_cast<std::size_t>(n))) {
        case detail::RequestReader::State::kNeedMore:
          continue;
        case detail::RequestReader::State::kRefused:
          if (c.reader.answerRefusal()) c.Answer(c.reader.record().kind, kStatusRefused, 0);
          return Refuse(c, c.reader.why());
        case detail::RequestReader::State::kComplete:
          return Handle(conn);
      }
    }
  }

  void Handle(const std::shared_ptr<Connection>& conn) {
    Connection& c = *conn;
    const Record& r = c.reader.record();
    switch (r.kind) {
      case kKindAlive:
        c.Answer(r.kind, IsLocalWindow(c.window) && Has(c.window) ? kStatusDone : kStatusNoWindow, 0);
        c.Close();
        return;
      case kKindPost: {
        // System numbers never cross: their parameters may be addresses in the receiver.
        if (r.a < kMsgUser || r.a > kMsgLast ||
            std::find(c.acceptedPosts.begin(), c.acceptedPosts.end(), r.a) == c.acceptedPosts.end()) {
          Trace("msg: posted message " + std::to_string(r.a) + " for window " + std::to_string(c.window) +
                " is not accepted from other processes");
          c.Answer(r.kind, kStatusRefused, 0);
        } else if (!IsLocalWindow(c.window)) {
          c.Answer(r.kind, kStatusNoWindow, 0);
        } else {
          // Answered before it is queued: once queued, the window may quit the process at once,
          // and the caller must still learn that its message arrived. A window destroyed in
          // between loses the message, as it would one already queued.
          c.Answer(r.kind, kStatusDone, 0);
          PostMessage(c.window, r.a, static_cast<WParam>(r.b), static_cast<LParam>(static_cast<std::int32_t>(r.c)));
        }
        c.Close();
        return;
      }
      case kKindCopyData: {
        auto record = std::make_shared<detail::SendRecord>();
        record->block = std::move(c.reader.block());
        record->copy = CopyData{r.b, static_cast<std::uint32_t>(record->block.size()), record->block.data()};
        record->msg = Msg{c.window, kMsgCopyData, static_cast<WParam>(r.a), reinterpret_cast<LParam>(&record->copy),
                          TickCount()};
        // The connection outlives the record's trip through the receiving thread's queue.
        std::weak_ptr<Connection> weak = conn;
        record->onDone = [weak](bool handled, LResult result) {
          if (auto conn = weak.lock()) conn->Answer(kKindCopyData, handled ? kStatusDone : kStatusNoWindow, result);
        };
        c.pending = record;
        c.awaiting = true;
        if (!detail::QueueSend(c.window, record)) {
          c.Answer(r.kind, kStatusNoWindow, 0);
          c.Close();
        }
        return;
      }
      default:
        return;
    }
  }

  std::mutex m_;
  int wakeFd_ = -1;
  bool started_ = false;
  std::vector<Listener> listeners_;
};

// ---- Calls (sending side) -------------------------------------------------------------------------

class Call {
 public:
  ~Call() {
    if (fd_ >= 0) close(fd_);
  }

  // Connects to the window's endpoint; false when it has none (the process or window is gone).
  bool Connect(Hwnd target, std::uint32_t timeoutMs) {
    std::string path = EndpointPath(target);
    if (path.empty()) return false;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_un addr = EndpointAddress(path);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    if (!PeerIsSameUser(fd_)) {
      Trace("msg: endpoint of window " + std::to_string(target) + " belongs to another user");
      return false;
    }
    return fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK) == 0;
  }

  // Writes the record and the block, then reads the answer, all within the time-out.
  std::optional<Record> Exchange(const Record& request, std::span<const std::uint8_t> block,
                                 std::uint32_t timeoutMs, bool handleSends) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto head = Encode(request);
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), block.begin(), block.end());
    std::size_t sent = 0;
    while (sent < out.size()) {
      ssize_t n = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
      if (!WaitFor(POLLOUT, end, handleSends)) return std::nullopt;
    }
    std::uint8_t answer[kRecordSize];
    std::size_t have = 0;
    while (have < kRecordSize) {
      ssize_t n = recv(fd_, answer + have, kRecordSize - have, 0);
      if (n > 0) {
        have += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) return std::nullopt;
      if (!WaitFor(POLLIN, end, handleSends)) return std::nullopt;
    }
    Record r = Decode(answer);
    if (r.magic != kMagic || r.kind != (request.kind | kAnswerBit) || r.target != request.target) {
      Trace("msg: malformed answer from window " + std::to_string(request.target));
      return std::nullopt;
    }
    return r;
  }

  // True when the last Exchange failed because the time ran out (not because the peer left).
  bool timedOut() const { return timedOut_; }

 private:
  bool WaitFor(short events, std::chrono::steady_clock::time_point end, bool handleSends) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    bool ready = false;
    if (left > 0) {
      std::uint32_t ms = static_cast<std::uint32_t>(std::min<long long>(left, 0x7FFFFFFF));
      if (handleSends) {
        ready = detail::WaitFdHandlingSends(fd_, events, ms) != 0;
      } else {
        pollfd p{fd_, events, 0};
        ready = poll(&p, 1, static_cast<int>(ms)) > 0;
      }
    }
    timedOut_ = !ready;
    return ready;
  }

  int fd_ = -1;
  bool timedOut_ = false;
};

bool FitsIn32(WParam w) { return w <= 0xFFFFFFFFu; }
bool FitsIn32(LParam l) { return l >= INT32_MIN && l <= static_cast<LParam>(UINT32_MAX); }

}  // namespace

const std::string& RuntimeFolder() {
  static const std::string folder = MakeRuntimeFolder();
  return folder;
}

namespace detail {

Hwnd AllocateHandle() {
  static HandleBlocks* blocks = new HandleBlocks;
  std::lock_guard lock(blocks->m);
  if (blocks->next == blocks->end && !ReserveBlock(*blocks)) {
    // No runtime folder: numbers unique within the process only, in a range of their own.
    if (blocks->fallback == 0) blocks->fallback = 0x40000000u | ((static_cast<std::uint32_t>(getpid()) & 0x3FFF) << 16);
    Hwnd h = blocks->fallback++;
    if ((blocks->fallback & 0xFFFF) == 0) blocks->fallback -= 0x10000;  // stay in this process's range
    return h == 0 ? blocks->fallback++ : h;
  }
  return blocks->next++;
}

void UnexposeWindow(Hwnd window) { Service::Get().Remove(window); }

}  // namespace detail

bool ExposeWindow(Hwnd window, std::initializer_list<std::uint32_t> acceptedPosts) {
  return ExposeWindow(window, std::span<const std::uint32_t>(acceptedPosts.begin(), acceptedPosts.size()));
}

bool ExposeWindow(Hwnd window, std::span<const std::uint32_t> acceptedPosts) {
  if (!IsLocalWindow(window) || WindowThreadId(window) != CurrentThreadId()) return false;
  return Service::Get().Add(window, std::vector<std::uint32_t>(acceptedPosts.begin(), acceptedPosts.end()));
}

bool IsWindowExposed(Hwnd window) { return Service::Get().Has(window); }

bool SendCopyData(Hwnd target, Hwnd from, std::uintptr_t code, std::span<const std::uint8_t> block,
                  std::uint32_t timeoutMs, LResult* result) {
  if (block.size() > kMaxRemoteBlock) {
    Trace("msg: copy-data block of " + std::to_string(block.size()) + " bytes is too large");
    return false;
  }
  CopyData cd{code, static_cast<std::uint32_t>(block.size()), block.data()};
  return SendMessageTimeout(target, kMsgCopyData, from, reinterpret_cast<LParam>(&cd), timeoutMs, result);
}

bool RemoteSendCopyData(Hwnd target, Hwnd from, const CopyData& data, std::uint32_t timeoutMs, LResult* result) {
  if (data.size > kMaxRemoteBlock || (data.size && !data.data) || data.code > 0xFFFFFFFFu) return false;
  Call call;
  if (!call.Connect(target, timeoutMs == kInfinite ? 0 : timeoutMs)) return false;
  Record request{kMagic, kKindCopyData, target, from, static_cast<std::uint32_t>(data.code), data.size};
  std::span<const std::uint8_t> block(static_cast<const std::uint8_t*>(data.data), data.size);
  auto answer = call.Exchange(request, block, timeoutMs == kInfinite ? 0x7FFFFFFF : timeoutMs, true);
  if (!answer || answer->a != kStatusDone) return false;
  if (result) *result = static_cast<LResult>(static_cast<std::uint64_t>(answer->b) | static_cast<std::uint64_t>(answer->c) << 32);
  return true;
}

bool RemotePost(Hwnd target, std::uint32_t message, WParam wParam, LParam lParam) {
  Call call;
  // Connected first: a post to a window that is simply gone fails quietly.
  if (!call.Connect(target, kPostAckMs)) return false;
  if (!FitsIn32(wParam) || !FitsIn32(lParam)) {
    Trace("msg: a parameter of message " + std::to_string(message) + " does not fit another process");
    return false;
  }
  Record request{kMagic, kKindPost, target, message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)};
  auto answer = call.Exchange(request, {}, kPostAckMs, false);
  return answer && answer->a == kStatusDone;
}

bool RemoteIsAlive(Hwnd target) {
  Call call;
  // A live process listens on the endpoint until the window is destroyed, which unlinks it; a
  // process that has ended refuses the connection.
  if (!call.Connect(target, kAliveMs)) return false;
  auto answer = call.Exchange(Record{kMagic, kKindAlive, target, 0, 0, 0}, {}, kAliveMs, false);
  // A process too busy (or stopped) to answer in time is still alive, as a hung window is.
  if (!answer) return call.timedOut();
  return answer->a == kStatusDone;
}

}  // namespace plat
