// TCP over IPv4 for the transport: name resolution, connect with a real deadline, listening and
// accepting, sends that never raise SIGPIPE, and the connected test. Descriptors are plain fds,
// opened close-on-exec.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

constexpr std::size_t kMaxHostName = 127;

// An empty host gives the any-address, a dotted address is used as it is, anything else is looked
// up (first IPv4 address). False (errno EINVAL) when the name cannot be resolved or is too long.
bool ResolveIpv4(const std::string& host, std::uint16_t port, sockaddr_in* address);

// A new IPv4 stream socket, or -1.
int TcpSocket();
bool SetNonBlocking(int fd, bool on);

// Connects fd within timeoutMs (the connect itself does not block). True when connected; else
// *error (when given) holds the reason (ETIMEDOUT for the deadline). fd is left non-blocking.
bool TcpConnect(int fd, const std::string& host, std::uint16_t port, std::uint32_t timeoutMs, int* error = nullptr);
// TcpSocket + TcpConnect; -1 on failure (the socket is closed).
int TcpConnectTo(const std::string& host, std::uint16_t port, std::uint32_t timeoutMs, int* error = nullptr);

// A listening socket on host:port (port 0: the system picks; "" : every address), or -1.
int TcpListen(const std::string& host, std::uint16_t port, int backlog = 16);
// A socket bound to host:port that does not listen yet, or -1: it holds the port, and connections
// to it are refused until TcpStartListening.
int TcpBind(const std::string& host, std::uint16_t port);
bool TcpStartListening(int fd, int backlog = 16);
// The port a socket is bound to, or 0.
std::uint16_t LocalPort(int fd);
// Accepts one connection (non-blocking when the listener is); -1 when there is none.
int TcpAccept(int listenFd);

// One send or receive. Send never raises SIGPIPE. Results as send(2)/recv(2): -1 with errno.
long SendSome(int fd, const void* bytes, std::size_t count);
long RecvSome(int fd, void* buffer, std::size_t size);
// Sends everything, waiting up to timeoutMs in all for the socket to take it; the bytes sent.
std::size_t SendAllWithin(int fd, const void* bytes, std::size_t count, std::uint32_t timeoutMs);

// Seconds the socket has been connected, or -1 when it is not (or fd is invalid).
int ConnectTimeSeconds(int fd);
bool IsConnected(int fd);

void CloseSocket(int fd);

}  // namespace plat
