/*
 * Makes connections directly or through a SOCKS4, SOCKS4a, SOCKS5 or HTTP CONNECT proxy.
 * Connecting or listening through a proxy opens the connection to it and records the target and
 * the operation; OnConnect then sends the first request, and OnReceive drives the exchange step by
 * step as answers arrive. While an operation is pending, the owner's Send and Receive report
 * EWOULDBLOCK, and the handshake calls the base socket instead. Success is reported through
 * OnSend, or for a bind through OnProxyBound and then OnAccept; a failed exchange closes the
 * socket and calls OnProxyError. The connect socket turns all this into one blocking call that
 * keeps the thread's messages moving.
 */
#include "pexlib/PexProxySocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pexlib/PexBase64.h"
#include "pexlib/PexLog.h"
#include "platform/core/Clock.h"
#include "platform/msg/Queue.h"
#include "platform/net/Tcp.h"

// ---- CPexProxySocket ---------------------------------------------------------------------------

namespace {

// The port is held in network order in the low 16 bits.
void PutPort(std::vector<std::uint8_t>& m, std::uint32_t portNetworkOrder) {
  // The bytes are copied as they lie in memory, so no swap is needed: port 443 in network order
  // goes out as 1, 187.
  const std::uint16_t port = static_cast<std::uint16_t>(portNetworkOrder);
  const auto* b = reinterpret_cast<const std::uint8_t*>(&port);
  m.push_back(b[0]);
  m.push_back(b[1]);
}

void PutAddress(std::vector<std::uint8_t>& m, std::uint32_t addressNetworkOrder) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&addressNetworkOrder);
  m.insert(m.end(), b, b + 4);
}

// A name the proxy may be given: printable, no space, no line break, at most 255 bytes.
bool IsSendableName(const char* host) {
  const std::size_t n = std::strlen(host);
  if (n == 0 || n > 255) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(host[i]);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

void CPexProxySocket::Close() {
  // The handshake state goes too, so a socket that is opened again does not continue an old
  // exchange.
  ClearBuffers();
  ResetHandshake();
  plat::AsyncSocket::Close();
}

long CPexProxySocket::Receive(void* buffer, std::size_t size) {
  SetLastError(0);
  // Bytes that arrive now are the proxy's answer. Handing them to the owner would take them away
  // from the handshake, so the owner is told to try again later.
  if (operation_ != kPexProxyOpNone) {
    SetLastError(EWOULDBLOCK);
    return -1;
  }
  return plat::AsyncSocket::Receive(buffer, size);
}

long CPexProxySocket::Send(const void* bytes, std::size_t count) {
  SetLastError(0);
  // Owner data sent now would land in the middle of the handshake, so it is held off until the
  // operation has ended.
  if (operation_ != kPexProxyOpNone) {
    SetLastError(EWOULDBLOCK);
    return -1;
  }
  return plat::AsyncSocket::Send(bytes, count);
}

void CPexProxySocket::SetProxyKind(std::uint32_t kind) { kind_ = kind; }

void CPexProxySocket::SetProxy(std::uint32_t kind, const char* proxyHost, std::uint32_t proxyPort) {
  kind_ = kind;
  proxyHost_ = proxyHost ? proxyHost : "";
  proxyPort_ = proxyPort;
  // Switches off a login set earlier. SetProxyLogin calls this method first and therefore has to
  // set the flag again afterwards.
  useLogin_ = 0;
}

void CPexProxySocket::SetProxyLogin(std::uint32_t kind, const char* proxyHost, std::uint32_t proxyPort,
                                    const char* user, const char* password) {
  SetProxy(kind, proxyHost, proxyPort);
  user_ = user ? user : "";
  password_ = password ? password : "";
  useLogin_ = 1;
}

// A replyExpected_ of 0 is how the receive handlers know that a new answer begins, so this has to
// run between two answers.
void CPexProxySocket::ClearBuffers() {
  httpResponse_.clear();
  reply_.clear();
  replyExpected_ = 0;
  replyReceived_ = 0;
}

void CPexProxySocket::ResetHandshake() {
  step_ = 0;
  operation_ = kPexProxyOpNone;
}

bool CPexProxySocket::StartProxyConnection() {
  sockaddr_in proxy;
  // The range is tested before the cast to 16 bits, which would otherwise turn port 65537 into
  // port 1.
  if (proxyPort_ == 0 || proxyPort_ > 65535 ||
      !plat::ResolveIpv4(proxyHost_, static_cast<std::uint16_t>(proxyPort_), &proxy)) {
    lastProxyError_ = kPexProxyErrorConnect;
    SetLastError(EINVAL);
    return false;
  }
  // Connect also returns 0 while the connection is still being made; only 0 with an error other
  // than EWOULDBLOCK is a failure.
  if (Connect(proxy) == 0 && LastError() != EWOULDBLOCK) {
    lastProxyError_ = kPexProxyErrorConnect;
    return false;
  }
  return true;
}

// Returns 1 when the connection to the proxy stands, and 0 otherwise, so the caller has to look at
// LastError to tell a pending connect from a failed one. The handshake itself is still to come in
// both good cases.
int CPexProxySocket::ConnectAddress(const sockaddr_in* address, int length) {
  lastProxyError_ = kPexProxyErrorNone;
  if (address == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(EINVAL);
    return 0;
  }
  if (kind_ == kPexProxyDirect) return Connect(*address);
  if (!StartProxyConnection()) return 0;
  targetAddress_ = address->sin_addr.s_addr;
  targetPort_ = address->sin_port;
  targetName_.clear();
  // Set only when the connection to the proxy is under way, so a failed start does not mark a
  // handshake as pending.
  operation_ = kPexProxyOpConnect;
  step_ = 0;
  return connecting_ ? 0 : 1;  // 0 with EWOULDBLOCK while the connection to the proxy goes on
}

int CPexProxySocket::ConnectHost(const char* host, std::uint16_t port) {
  lastProxyError_ = kPexProxyErrorNone;
  if (host == nullptr) {
    SetLastError(EINVAL);
    return 0;
  }
  sockaddr_in target;
  if (kind_ == kPexProxyDirect) {
    if (!plat::ResolveIpv4(host, port, &target)) {
      SetLastError(EINVAL);
      return 0;
    }
    targetName_ = host;
    return Connect(target);
  }
  if (!plat::ResolveIpv4(host, port, &target)) {
    // Not resolvable here: the proxy is given the name, which SOCKS4 cannot carry.
    if (kind_ == kPexProxySocks4 || !IsSendableName(host)) {
      lastProxyError_ = kPexProxyErrorNoName;
      SetLastError(EINVAL);
      return 0;
    }
    // A target address of 0 tells the later steps to send targetName_ instead.
    if (!StartProxyConnection()) return 0;
    targetPort_ = htons(port);
    targetAddress_ = 0;
    targetName_ = host;
    operation_ = kPexProxyOpConnect;
    step_ = 0;
    return 1;
  }
  const int result = ConnectAddress(&target, sizeof target);
  // Stored after the call because ConnectAddress clears the name. The SOCKS requests still use the
  // resolved address, while an HTTP proxy is given the name, as TargetText prefers it.
  if (result != 0 || LastError() == EWOULDBLOCK) targetName_ = host;
  return result;
}

int CPexProxySocket::AcceptConnection(plat::AsyncSocket& target) {
  if (kind_ != kPexProxyDirect) {
    // Through a proxy the connection to the proxy is the data connection.
    const int fd = Detach();
    // Runs after the descriptor has been taken out, so this object is left without a handshake and
    // the target socket owns the connection.
    ResetHandshake();
    ClearBuffers();
    return target.Attach(fd) ? 1 : 0;
  }
  return Accept(target) ? 1 : 0;
}

int CPexProxySocket::ListenThroughProxy(const sockaddr_in* address) {
  lastProxyError_ = kPexProxyErrorNone;
  if (!StartProxyConnection()) return 0;
  targetPort_ = 0;
  targetAddress_ = address ? address->sin_addr.s_addr : 0;
  targetName_.clear();
  operation_ = kPexProxyOpBind;
  step_ = 0;
  return 1;
}

int CPexProxySocket::ListenDirect() { return Listen(5) ? 1 : 0; }

void CPexProxySocket::Fail(std::uint32_t code) {
  // Saved first because Close resets operation_, and OnProxyError needs to know which operation
  // failed.
  const std::uint32_t operation = operation_;
  lastProxyError_ = code;
  // The proxy's address only: the login never goes into the log.
  PexLog("proxy handshake with %s:%u failed, code %u", proxyHost_.c_str(), proxyPort_, code);
  Close();
  OnProxyError(operation);
}

// A partly sent message counts as a failure, as nothing here keeps the rest for later. After false
// the socket has already been closed by Fail, so callers must return without setting step_ again.
bool CPexProxySocket::SendHandshake(const std::vector<std::uint8_t>& message) {
  const long sent = plat::AsyncSocket::Send(message.data(), message.size());
  if (sent < 0 || static_cast<std::size_t>(sent) != message.size()) {
    Fail(kPexProxyErrorHandshake);
    return false;
  }
  return true;
}

// Can be called again with a larger total once the start of an answer shows its length; the bytes
// already received are kept.
void CPexProxySocket::Expect(std::uint32_t bytes) {
  replyExpected_ = bytes;
  if (reply_.size() < bytes) reply_.resize(bytes);
}

// Returns 1 when the expected bytes are there, 0 to wait for the next notification and -1 on
// failure. Progress is kept between calls: if 3 of 8 bytes arrive first, the next call asks for 5
// at offset 3. It never asks for more than expected, so bytes after the answer stay in the socket.
int CPexProxySocket::Collect() {
  while (replyReceived_ < replyExpected_) {
    const long got = plat::AsyncSocket::Receive(reply_.data() + replyReceived_, replyExpected_ - replyReceived_);
    if (got < 0 && LastError() == EWOULDBLOCK) return 0;
    if (got <= 0) return -1;  // failed, or the proxy closed
    replyReceived_ += static_cast<std::uint32_t>(got);
  }
  return 1;
}

std::string CPexProxySocket::TargetText() const {
  if (!targetName_.empty()) return targetName_;
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = targetAddress_;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

void CPexProxySocket::OnConnect(int error) {
  lastProxyError_ = kPexProxyErrorNone;
  if (error != 0) {
    // The proxy could not be reached: say so (the wrapper ends its wait on it).
    if (operation_ != kPexProxyOpNone) lastProxyError_ = kPexProxyErrorConnect;
    ResetHandshake();
    return;
  }
  // Only a fresh operation starts a handshake. A direct connection has none pending and needs
  // nothing further here.
  if ((operation_ != kPexProxyOpConnect && operation_ != kPexProxyOpBind) || step_ != 0) return;
  ClearBuffers();
  std::vector<std::uint8_t> m;
  switch (kind_) {
    case kPexProxySocks4:
    case kPexProxySocks4a:
      m.push_back(4);
      m.push_back(operation_ == kPexProxyOpConnect ? 1 : 2);
      PutPort(m, targetPort_);
      PutAddress(m, targetAddress_ != 0 ? targetAddress_ : htonl(1));
      m.push_back(0);  // empty user id
      if (targetAddress_ == 0) {
        m.insert(m.end(), targetName_.begin(), targetName_.end());
        m.push_back(0);
      }
      break;
    case kPexProxySocks5:
      // Version 5, the number of methods offered, then the methods: 2 is user and password, 0 is
      // no login. Method 2 is offered only when there is a login to send.
      if (useLogin_) {
        m = {5, 2, 2, 0};
      } else {
        m = {5, 1, 0};
      }
      break;
    case kPexProxyHttp: {
      const std::string target = TargetText();
      const unsigned port = ntohs(static_cast<std::uint16_t>(targetPort_));
      // Two names of 255 bytes with five-digit ports take 549 characters, so the line fits. The
      // login is added to the string afterwards, because its length has no such limit.
      char line[600];
      std::snprintf(line, sizeof line, "CONNECT %s:%u HTTP/1.1\r\nHost: %s:%u\r\n", target.c_str(), port,
                    target.c_str(), port);
      std::string text = line;
      if (useLogin_) {
        // The byte encoder: the credentials stay on one header line whatever their length.
        const std::string login = user_ + ":" + password_;
        std::vector<std::uint8_t> encoded;
        CPexBase64().EncodeBytes(std::vector<std::uint8_t>(login.begin(), login.end()), encoded);
        const std::string b(encoded.begin(), encoded.end());
        text += "Authorization: Basic " + b + "\r\n";
        text += "Proxy-Authorization: Basic " + b + "\r\n";
      }
      text += "\r\n";
      m.assign(text.begin(), text.end());
      break;
    }
    default:
      step_ = 1;
      return;
  }
  if (!SendHandshake(m)) return;
  // Marks the first request as sent. OnReceive treats an answer that arrives at step 0 as a
  // failure, since the client speaks first in these protocols.
  step_ = 1;
}

void CPexProxySocket::OnReceive(int error) {
  plat::AsyncSocket::OnReceive(error);
  if (operation_ == kPexProxyOpNone) return;  // the data is the owner's
  if (step_ == 0) {
    Fail(kPexProxyErrorHandshake);
    return;
  }
  switch (kind_) {
    case kPexProxySocks4:
    case kPexProxySocks4a: OnSocks4Receive(); break;
    case kPexProxySocks5: OnSocks5Receive(); break;
    case kPexProxyHttp: OnHttpReceive(); break;
    default: break;
  }
}

void CPexProxySocket::OnSocks4Receive() {
  if (replyExpected_ == 0) Expect(8);
  const int got = Collect();
  if (got < 0) return Fail(kPexProxyErrorHandshake);
  if (got == 0) return;
  // A SOCKS4 answer starts with a zero byte, and 90 is its code for a granted request.
  if (reply_[0] != 0 || reply_[1] != 90) return Fail(kPexProxyErrorHandshake);
  if (step_ == 1) {
    if (operation_ == kPexProxyOpConnect) {
      ClearBuffers();
      // The operation has to end before OnSend, or the owner's first Send from inside that call
      // would still get EWOULDBLOCK.
      ResetHandshake();
      OnSend(0);
      return;
    }
    // A bind gets two answers: the first gives the address the proxy listens on, and the second,
    // handled at step 2, reports that the peer has connected.
    step_ = 2;
    std::uint16_t port;
    std::uint32_t address;
    std::memcpy(&port, &reply_[2], 2);
    std::memcpy(&address, &reply_[4], 4);
    // An address of 0 means the proxy's own host, so the address this socket is connected to is
    // reported instead.
    if (address == 0) {
      sockaddr_in peer;
      if (!GetPeerName(&peer)) return Fail(kPexProxyErrorHandshake);
      address = peer.sin_addr.s_addr;
    }
    ClearBuffers();
    OnProxyBound(address, ntohs(port));
    return;
  }
  ClearBuffers();
  ResetHandshake();
  OnAccept(0);
}

// Sends [5, command, 0, address type, address, port], with command 1 for connect and 2 for bind.
// It is used both straight after the method choice and after a login.
bool CPexProxySocket::SendSocks5Request() {
  std::vector<std::uint8_t> m = {5, static_cast<std::uint8_t>(operation_ == kPexProxyOpConnect ? 1 : 2), 0};
  if (targetAddress_ != 0) {
    m.push_back(1);
    PutAddress(m, targetAddress_);
  } else {
    // The name's length goes out as a single byte, so 255 is the most it can state.
    if (targetName_.empty() || targetName_.size() > 255) {
      Fail(kPexProxyErrorHandshake);
      return false;
    }
    m.push_back(3);
    m.push_back(static_cast<std::uint8_t>(targetName_.size()));
    m.insert(m.end(), targetName_.begin(), targetName_.end());
  }
  PutPort(m, targetPort_);
  if (!SendHandshake(m)) return false;
  ClearBuffers();
  step_ = 3;
  return true;
}

void CPexProxySocket::OnSocks5Receive() {
  switch (step_) {
    case 1: {  // method choice
      if (replyExpected_ == 0) Expect(2);
      const int got = Collect();
      if (got < 0) return Fail(kPexProxyErrorHandshake);
      if (got == 0) return;
      if (reply_[0] != 5 || reply_[1] == 0xFF) return Fail(kPexProxyErrorNoMethod);
      if (reply_[1] == 0) {
        SendSocks5Request();
        return;
      }
      if (reply_[1] != 2) return Fail(kPexProxyErrorBadMethod);
      if (!useLogin_) return Fail(kPexProxyErrorNeedLogin);
      // Each length is a single byte in the login message, so a longer user or password cannot be
      // sent. The leading 1 is the version of the login exchange, not of SOCKS.
      if (user_.size() > 255 || password_.size() > 255) return Fail(kPexProxyErrorLogin);
      std::vector<std::uint8_t> m = {1, static_cast<std::uint8_t>(user_.size())};
      m.insert(m.end(), user_.begin(), user_.end());
      m.push_back(static_cast<std::uint8_t>(password_.size()));
      m.insert(m.end(), password_.begin(), password_.end());
      if (!SendHandshake(m)) return;
      ClearBuffers();
      step_ = 2;
      return;
    }
    case 2: {  // the login's answer
      if (replyExpected_ == 0) Expect(2);
      const int got = Collect();
      if (got < 0) return Fail(kPexProxyErrorLogin);
      if (got == 0) return;
      if (reply_[1] != 0) return Fail(kPexProxyErrorLogin);
      SendSocks5Request();
      return;
    }
    case 3:
    case 4: {  // the request's answer (for a bind, the first and then the second)
      // Five bytes are the least that tell the full length, as the fifth is the length byte when
      // the answer carries a name.
      if (replyExpected_ == 0) Expect(5);
      int got = Collect();
      if (got < 0) return Fail(kPexProxyErrorHandshake);
      if (got == 0) return;
      // True only while the start of the answer is being read. If the rest comes in a later
      // notification, replyExpected_ is already 7 or more and the header is not examined again.
      if (replyExpected_ == 5) {
        if (reply_[0] != 5 || reply_[1] != 0) return Fail(kPexProxyErrorHandshake);
        // Each address type with its true length: IPv4, a name with its length byte, IPv6.
        switch (reply_[3]) {
          case 1: Expect(10); break;
          // Four header bytes, the length byte, the name and two port bytes: a name of 11 bytes
          // makes an answer of 18.
          case 3: Expect(7 + static_cast<std::uint32_t>(reply_[4])); break;
          case 4: Expect(22); break;
          default: return Fail(kPexProxyErrorHandshake);
        }
        got = Collect();
        if (got < 0) return Fail(kPexProxyErrorHandshake);
        if (got == 0) return;
      }
      if (operation_ == kPexProxyOpConnect) {
        ResetHandshake();
        ClearBuffers();
        OnSend(0);
        return;
      }
      if (step_ == 3) {
        step_ = 4;
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        if (reply_[3] == 1) {
          std::memcpy(&address, &reply_[4], 4);
          std::memcpy(&port, &reply_[8], 2);
        } else {
          // The port is always the last two bytes. The address stays 0, because a name or an IPv6
          // address does not fit in its 32 bits.
          std::memcpy(&port, &reply_[replyExpected_ - 2], 2);
        }
        ClearBuffers();
        OnProxyBound(address, ntohs(port));
        return;
      }
      ClearBuffers();
      ResetHandshake();
      OnAccept(0);
      return;
    }
    default: Fail(kPexProxyErrorHandshake); return;
  }
}

void CPexProxySocket::OnHttpReceive() {
  static const char kPrefix[] = "HTTP/";
  for (;;) {
    char c;
    // Reads one byte at a time, so nothing after the blank line is taken from the stream.
    const long got = plat::AsyncSocket::Receive(&c, 1);
    if (got < 0 && LastError() == EWOULDBLOCK) return;
    if (got <= 0) return Fail(kPexProxyErrorHandshake);
    httpResponse_.push_back(c);
    const std::size_t n = httpResponse_.size();
    // Compares as much of the prefix as has arrived, so an answer that is not HTTP fails at its
    // first wrong byte; "HTX" fails at the third.
    if (n <= 5 ? httpResponse_.compare(0, n, kPrefix, n) != 0 : false) return Fail(kPexProxyErrorHandshake);
    if (n > kMaxHttpResponse) return Fail(kPexProxyErrorHandshake);
    const std::size_t lineEnd = httpResponse_.find("\r\n");
    // True just once, when the first line break has this moment arrived. For "HTTP/1.1 200 OK" the
    // space is at 8 and the '2' at 9, while a 407 fails here without waiting for the other
    // headers.
    if (lineEnd != std::string::npos && EndsWith(httpResponse_, "\r\n") && lineEnd == n - 2) {
      // The status line is complete: "HTTP/x.y 2xx ...".
      const std::size_t space = httpResponse_.find(' ');
      if (space == std::string::npos || space >= lineEnd || space + 1 >= lineEnd || httpResponse_[space + 1] != '2') {
        return Fail(kPexProxyErrorHandshake);
      }
    }
    if (EndsWith(httpResponse_, "\r\n\r\n")) {
      // Read exactly to the end of the answer: what follows is the target's.
      ResetHandshake();
      ClearBuffers();
      OnSend(0);
      return;
    }
  }
}

// ---- CPexProxyConnectSocket --------------------------------------------------------------------

CPexProxyConnectSocket::CPexProxyConnectSocket() : done_(false, false) {}
CPexProxyConnectSocket::~CPexProxyConnectSocket() = default;

void CPexProxyConnectSocket::OnSend(int error) {
  CPexProxySocket::OnSend(error);
  ++sendNotifications_;
  // Done once the connection stands with no handshake left: the first notification after the
  // proxy's answer, or the connection's own one when there is no proxy.
  if (Operation() == kPexProxyOpNone && Handle() >= 0) done_.Set();
}

// The base class ends the handshake first; the flag set here then ends the wait in
// ConnectThroughProxy.
void CPexProxyConnectSocket::OnConnect(int error) {
  CPexProxySocket::OnConnect(error);
  if (error != 0) {
    SetLastError(error);
    failed_ = true;
  }
}

void CPexProxyConnectSocket::OnProxyError(std::uint32_t) { failed_ = true; }
void CPexProxyConnectSocket::OnProxyBound(std::uint32_t, std::uint16_t) {}

// Returns 1 with the connection ready for use, or 0 with the socket closed; a kind not listed
// returns 0 before an existing connection is touched. The limit in milliseconds is capped where
// the product would not fit in 32 bits. A timeout of 0 still handles the messages already queued
// once.
int CPexProxyConnectSocket::ConnectThroughProxy(const char* host, std::uint16_t port, std::uint32_t kind,
                                                const char* proxyHost, std::uint32_t proxyPort, const char* user,
                                                const char* password, std::uint32_t timeoutSeconds, int) {
  switch (kind) {
    case kPexProxyDirect: SetProxyKind(kind); break;
    case kPexProxySocks4:
    case kPexProxySocks4a: SetProxy(kind, proxyHost, proxyPort); break;
    case kPexProxySocks5:
    case kPexProxyHttp:
      if (user != nullptr) {
        SetProxyLogin(kind, proxyHost, proxyPort, user, password);
      } else {
        SetProxy(kind, proxyHost, proxyPort);
      }
      break;
    default: return 0;
  }
  if (Handle() >= 0) Close();
  if (!Create()) return 0;
  // Clears what an earlier connect on this object left behind, so an old result cannot end the new
  // wait.
  done_.Reset();
  sendNotifications_ = 0;
  failed_ = false;
  if (ConnectHost(host, port) == 0 && LastError() != EWOULDBLOCK) {
    Close();
    return 0;
  }
  if (Operation() == kPexProxyOpNone && !Connecting() && Handle() >= 0) return 1;  // a direct connect made at once

  // Wait with the thread's messages flowing: the socket's notifications come with them. Window
  // messages are dispatched; thread messages have no procedure to go to, so they are kept and put
  // back, in their order, when the wait ends (they may carry blocks their receiver must free).
  const std::uint32_t limit = timeoutSeconds > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFFu : timeoutSeconds * 1000;
  const std::uint32_t start = plat::TickCount();
  std::vector<plat::Msg> kept;
  bool quit = false;
  int quitCode = 0;
  int result = 0;
  while (!quit) {
    plat::Msg msg;
    while (plat::PeekMessage(&msg, 0, 0, 0, plat::kPeekRemove)) {
      if (msg.message == plat::kMsgQuit) {
        // Not ours to take: it goes back for the thread's own loop, and the connect gives up.
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        break;
      }
      if (msg.window == 0) {
        // Putting it back at once would let this same loop fetch it again and again.
        kept.push_back(msg);
      } else {
        plat::DispatchMessage(msg);
      }
      // Stops as soon as the outcome is known, leaving the remaining messages in the queue for the
      // thread's own loop.
      if (done_.IsSet() || failed_) break;
    }
    // Tested before the success check, so a quit or a failure wins even if the connection was also
    // reported as done.
    if (quit || failed_) break;
    if (done_.Wait(0)) {
      result = 1;
      break;
    }
    const std::uint32_t elapsed = plat::TickElapsed(start, plat::TickCount());
    if (elapsed >= limit) break;
    // Sleeps for at most 50 ms, and less near the end: with a limit of 10000 and 9980 elapsed it
    // waits 20.
    plat::WaitMessage(limit - elapsed < 50 ? limit - elapsed : 50);
  }
  const std::uint32_t self = plat::EnsureThreadQueue();
  for (const plat::Msg& m : kept) {
    if (!plat::PostThreadMessage(self, m.message, m.wParam, m.lParam)) {
      PexLog("proxy connect: a thread message %u could not be put back", m.message);
    }
  }
  // Posted after the kept messages have been put back. The quit also leaves the result at 0, so
  // the socket is closed below.
  if (quit) plat::PostQuitMessage(quitCode);
  if (result == 1) return 1;
  Close();
  return 0;
}
