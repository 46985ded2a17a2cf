// FTP upload of one local file (binary, active mode) for the replay upload.
#pragma once

#include <cstdint>
#include <string>

#include "platform/inet/Inet.h"

namespace plat {

struct FtpPutRequest {
  std::string host;         // name or address, optionally ":port"
  std::uint16_t port = 21;  // used when the host carries no port
  std::string user;         // empty: anonymous
  std::string password;
  std::string localPath;    // GBK program path
  std::string remotePath;   // GBK, relative to the login folder; sent as it is, percent-encoded in the URL
  bool passive = false;
  InetTimeouts timeouts;
};

// Blocking; run it on a worker thread. Credentials go to the server only, never into a log.
InetResult FtpPutFile(const FtpPutRequest& request);

}  // namespace plat
