// A socket that reaches its target directly or through a SOCKS4, SOCKS4A, SOCKS5 or HTTP CONNECT
// proxy. The handshake is a state machine run inside the socket's notifications (connected, bytes
// to read, room to send), which arrive on the thread that made the socket whenever it waits for
// messages.
//
// Sections: CPexProxySocket (the handshakes, on the platform's event-driven socket) ·
// CPexProxyConnectSocket (one blocking connect through the proxy).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Sync.h"
#include "platform/net/AsyncSocket.h"

// ---- CPexProxySocket ---------------------------------------------------------------------------

constexpr std::uint32_t kPexProxyDirect = 0;
constexpr std::uint32_t kPexProxySocks4 = 1;
constexpr std::uint32_t kPexProxySocks4a = 2;
constexpr std::uint32_t kPexProxySocks5 = 3;
constexpr std::uint32_t kPexProxyHttp = 4;

constexpr std::uint32_t kPexProxyErrorNone = 0;
constexpr std::uint32_t kPexProxyErrorConnect = 1;     // the connection to the proxy could not be started
constexpr std::uint32_t kPexProxyErrorHandshake = 2;   // send/receive failed, refused, or unexpected answer
constexpr std::uint32_t kPexProxyErrorNoMethod = 3;    // SOCKS5: no offered method accepted, or not version 5
constexpr std::uint32_t kPexProxyErrorBadMethod = 4;   // SOCKS5: a method other than 0 and 2 chosen
constexpr std::uint32_t kPexProxyErrorLogin = 5;       // SOCKS5: user name and password refused
constexpr std::uint32_t kPexProxyErrorNeedLogin = 6;   // SOCKS5: login asked for and none set
constexpr std::uint32_t kPexProxyErrorNoName = 7;      // SOCKS4 cannot carry a name that does not resolve here

constexpr std::uint32_t kPexProxyOpNone = 0;
constexpr std::uint32_t kPexProxyOpConnect = 1;
constexpr std::uint32_t kPexProxyOpBind = 2;

class CPexProxySocket : public plat::AsyncSocket {
 public:
  // Bounds on what a proxy may answer before the handshake fails.
  static constexpr std::size_t kMaxHttpResponse = 8192;

  CPexProxySocket() = default;
  ~CPexProxySocket() override = default;

  void Close() override;
  long Receive(void* buffer, std::size_t size) override;
  long Send(const void* bytes, std::size_t count) override;
  void OnReceive(int error) override;
  void OnConnect(int error) override;

  virtual int ConnectAddress(const sockaddr_in* address, int length);
  virtual int ConnectHost(const char* host, std::uint16_t port);
  virtual int AcceptConnection(plat::AsyncSocket& target);
  virtual int ListenThroughProxy(const sockaddr_in* address);
  virtual int ListenDirect();
  virtual void OnProxyError(std::uint32_t operation) = 0;
  // Address in network order, port in host order.
  virtual void OnProxyBound(std::uint32_t address, std::uint16_t port) = 0;

  void SetProxyKind(std::uint32_t kind);
  void SetProxy(std::uint32_t kind, const char* proxyHost, std::uint32_t proxyPort);
  void SetProxyLogin(std::uint32_t kind, const char* proxyHost, std::uint32_t proxyPort, const char* user,
                     const char* password);
  std::uint32_t GetLastProxyError() const { return lastProxyError_; }
  std::uint32_t Operation() const { return operation_; }
  std::uint32_t Step() const { return step_; }

  void ClearBuffers();
  void ResetHandshake();

 private:
  bool StartProxyConnection();
  void Fail(std::uint32_t code);
  bool SendHandshake(const std::vector<std::uint8_t>& message);
  // 1 when the expected bytes are all there, 0 when more must come, -1 after a receive failure
  // (the socket is not failed yet: the caller picks the code).
  int Collect();
  void Expect(std::uint32_t bytes);
  bool SendSocks5Request();
  void OnSocks4Receive();
  void OnSocks5Receive();
  void OnHttpReceive();
  std::string TargetText() const;

  std::string targetName_;
  std::vector<std::uint8_t> reply_;
  std::uint32_t replyExpected_ = 0;
  std::uint32_t replyReceived_ = 0;
  std::string httpResponse_;
  std::uint32_t step_ = 0;
  std::uint32_t operation_ = kPexProxyOpNone;
  std::uint32_t targetPort_ = 0;     // network order
  std::uint32_t targetAddress_ = 0;  // network order; 0: the name goes to the proxy
  std::uint32_t lastProxyError_ = kPexProxyErrorNone;
  std::uint32_t kind_ = kPexProxyDirect;
  std::string proxyHost_;
  std::uint32_t proxyPort_ = 0;
  std::string user_;
  std::string password_;
  std::uint32_t useLogin_ = 0;
};

// ---- CPexProxyConnectSocket --------------------------------------------------------------------

class CPexProxyConnectSocket : public CPexProxySocket {
 public:
  CPexProxyConnectSocket();
  ~CPexProxyConnectSocket() override;

  void OnSend(int error) override;
  void OnConnect(int error) override;
  void OnProxyError(std::uint32_t operation) override;
  void OnProxyBound(std::uint32_t address, std::uint16_t port) override;

  // Connects to host:port through the proxy within timeoutSeconds, dispatching the calling
  // thread's messages meanwhile; 1 when the socket now carries the target's data (take it with
  // Detach), else 0 with the socket closed. A refused connection or a failed handshake ends the
  // call at once; GetLastProxyError tells which step failed. A quit message seen while waiting ends
  // the call with 0 and is put back for the thread's own loop. user == nullptr means no login (an
  // empty user is a login). `spare` is not used.
  virtual int ConnectThroughProxy(const char* host, std::uint16_t port, std::uint32_t kind, const char* proxyHost,
                                  std::uint32_t proxyPort, const char* user, const char* password,
                                  std::uint32_t timeoutSeconds, int spare);

 private:
  plat::Event done_;
  std::uint32_t sendNotifications_ = 0;
  bool failed_ = false;
};
