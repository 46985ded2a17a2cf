// Internet transfers of the platform layer over libcurl: what every transfer shares (results,
// time-outs, URL encoding). FTP upload lives in Ftp.h; other protocols go beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class InetResult {
  Ok,
  BadArgument,     // empty host, a host with characters a URL cannot carry, no remote name
  CannotConnect,   // resolution or connection failed
  LoginRefused,
  TimedOut,
  LocalFileError,  // the local file is missing or unreadable
  TransferFailed,  // anything else the server or the network did
};

const char* InetResultName(InetResult result);

// Limits of one transfer. A transfer that makes no progress for stallMs is abandoned; totalMs 0
// means no limit on the whole transfer.
struct InetTimeouts {
  std::uint32_t connectMs = 30000;
  std::uint32_t responseMs = 30000;  // a server reply, and the server's data connection in active FTP
  std::uint32_t stallMs = 60000;
  std::uint32_t totalMs = 0;
};

// Percent-encodes a URL path: unreserved characters and '/' stay, every other byte (GBK bytes
// included) becomes %XX.
std::string PercentEncodePath(std::string_view path);

// True for a host name, dotted address or "[v6]" form, with an optional ":port": nothing that
// could change the meaning of the URL it is put into.
bool IsPlainHost(std::string_view host);

// Initialises libcurl once for the process; safe from any thread.
void InetGlobalInit();

}  // namespace plat
