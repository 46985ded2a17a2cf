/*
 * Wraps the IPv4 socket calls so that callers get deadlines, retries after signals and a
 * connection age. Sockets that TcpConnect or TcpAccept brings up are entered with their tick in
 * one table, shared by all threads under g_connectLock. ConnectTimeSeconds reads that table after
 * asking the kernel for the TCP state, and CloseSocket removes the entry. Connected descriptors
 * should therefore be closed through CloseSocket, or the old tick stays behind under that number.
 */
#include "platform/net/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/core/Clock.h"

namespace plat {
namespace {

// When each connected socket was connected, for ConnectTimeSeconds.
std::mutex g_connectLock;
// Callers hold g_connectLock for as long as they use the returned map or an iterator into it.
std::unordered_map<int, std::uint32_t>& ConnectTicks() {
  static std::unordered_map<int, std::uint32_t> ticks;
  return ticks;
}
void NoteConnected(int fd) {
  std::lock_guard<std::mutex> hold(g_connectLock);
  ConnectTicks()[fd] = TickCount();
}
void ForgetConnected(int fd) {
  std::lock_guard<std::mutex> hold(g_connectLock);
  ConnectTicks().erase(fd);
}

// Stops at 0 instead of wrapping around. With a timeout of 2000, 500 ms elapsed leave 1500, while
// 2300 ms elapsed leave 0 and not a huge unsigned number.
std::uint32_t Remaining(std::uint32_t start, std::uint32_t timeoutMs) {
  const std::uint32_t elapsed = TickElapsed(start, TickCount());
  return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

}  // namespace

bool ResolveIpv4(const std::string& host, std::uint16_t port, sockaddr_in* address) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_port = htons(port);
  if (host.empty()) {
    address->sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  // An embedded null would end the name early in c_str(), and a different, shorter host would be
  // looked up.
  if (host.size() > kMaxHostName || host.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  if (inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    errno = EINVAL;
    return false;
  }
  // The cast holds because the hints ask for AF_INET results only.
  address->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

int TcpSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool SetNonBlocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

bool TcpConnect(int fd, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs, int* error) {
  int dummy;
  // Binding to the dummy lets each path below set err without testing whether the caller passed a
  // pointer.
  int& err = error ? *error : dummy;
  err = 0;
  sockaddr_in address;
  if (fd < 0 || !ResolveIpv4(host, port, &address)) {
    err = EINVAL;
    return false;
  }
  if (!SetNonBlocking(fd, true)) {
    err = errno;
    return false;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    NoteConnected(fd);
    return true;
  }
  if (errno != EINPROGRESS) {
    err = errno;
    return false;
  }
  const std::uint32_t start = TickCount();
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    // poll takes a signed timeout and waits without end on a negative one. Uncapped, 0xFFFFFFFF
    // would become -1.
    const int rc = poll(&p, 1, static_cast<int>(std::min<std::uint32_t>(Remaining(start, timeoutMs), 0x7FFFFFFF)));
    // After a signal the remaining time is worked out anew from start, so interruptions do not
    // extend the deadline.
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) {
      err = ETIMEDOUT;
      return false;
    }
    if (rc < 0) {
      err = errno;
      return false;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    // A failed connect makes the socket ready as well, so SO_ERROR decides between success and
    // failure.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    if (soError != 0) {
      err = soError;
      return false;
    }
    NoteConnected(fd);
    return true;
  }
}

int TcpConnectTo(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs, int* error) {
  const int fd = TcpSocket();
  if (fd < 0) {
    if (error) *error = errno;
    return -1;
  }
  if (!TcpConnect(fd, host, port, timeoutMs, error)) {
    CloseSocket(fd);
    return -1;
  }
  return fd;
}

int TcpBind(const std::string& host, std::uint16_t port) {
  sockaddr_in address;
  if (!ResolveIpv4(host, port, &address)) return -1;
  const int fd = TcpSocket();
  if (fd < 0) return -1;
  const int one = 1;
  // Allows binding the port again while connections of an earlier listener linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Plain close is enough, since this socket was never entered in the connect table.
    close(fd);
    return -1;
  }
  return fd;
}

bool TcpStartListening(int fd, int backlog) { return listen(fd, backlog) == 0; }

int TcpListen(const std::string& host, std::uint16_t port, int backlog) {
  const int fd = TcpBind(host, port);
  if (fd < 0) return -1;
  if (!TcpStartListening(fd, backlog)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t len = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) return 0;
  return ntohs(address.sin_port);
}

int TcpAccept(int listenFd) {
  // On Linux the accepted socket does not inherit non-blocking mode from the listener; a caller
  // that needs it sets it, as AsyncSocket::Attach does.
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    NoteConnected(fd);
  }
  return fd;
}

long SendSome(int fd, const void* bytes, std::size_t count) {
  for (;;) {
    const long n = send(fd, bytes, count, MSG_NOSIGNAL);
    // send reports EINTR only when no byte was taken, so repeating the call duplicates nothing.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long RecvSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const long n = recv(fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// One deadline covers all rounds. If 6000 of 10000 bytes go at once, the other 4000 get only the
// time still left. A result below count means a timeout or an error. The fd has to be non-blocking
// for timeoutMs to bound the wait, as a blocking send waits inside the call.
std::size_t SendAllWithin(int fd, const void* bytes, std::size_t count, std::uint32_t timeoutMs) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::size_t sent = 0;
  const std::uint32_t start = TickCount();
  while (sent < count) {
    const long n = SendSome(fd, p + sent, count - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    const std::uint32_t left = Remaining(start, timeoutMs);
    if (left == 0) break;
    pollfd pfd{fd, POLLOUT, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(std::min<std::uint32_t>(left, 0x7FFFFFFF)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
  return sent;
}

int ConnectTimeSeconds(int fd) {
  if (fd <= 0) return -1;
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
  // In TCP_CLOSE_WAIT the peer has finished sending but can still receive, so the socket counts as
  // connected.
  if (info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_CLOSE_WAIT) return -1;
  std::lock_guard<std::mutex> hold(g_connectLock);
  auto it = ConnectTicks().find(fd);
  if (it == ConnectTicks().end()) return 0;  // connected elsewhere (handed over): time unknown
  // Whole seconds, rounded down: 1999 ms give 1.
  return static_cast<int>(TickElapsed(it->second, TickCount()) / 1000);
}

// Compares with -1 because 0 is a valid age, for a fresh connection as well as one of unknown age.
bool IsConnected(int fd) { return ConnectTimeSeconds(fd) != -1; }

void CloseSocket(int fd) {
  if (fd < 0) return;
  // The entry must go before the close. Once closed, the number can be given to a new connection
  // on another thread, and erasing then would drop that connection's tick.
  ForgetConnected(fd);
  close(fd);
}

}  // namespace plat
