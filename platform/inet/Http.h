// HTTP GET of one small resource into memory, for notices and other short texts.
#pragma once

#include <cstddef>
#include <string>

#include "platform/inet/Inet.h"

namespace plat {

struct HttpGetRequest {
  std::string host;           // name or address, optionally ":port" (checked with IsPlainHost)
  std::string path;           // begins with '/'; percent-encoded into the URL
  std::size_t maxBytes = 1u << 20;  // a longer body is abandoned
  InetTimeouts timeouts{10000, 10000, 15000, 30000};
};

struct HttpGetResult {
  InetResult result = InetResult::TransferFailed;
  long status = 0;   // the HTTP status, 0 when none arrived
  std::string body;  // only for Ok: a 2xx answer of at most maxBytes
};

// Blocking; run it on a worker thread. Only plain http, no redirects followed. A status outside
// 200-299 and a body beyond maxBytes give TransferFailed.
HttpGetResult HttpGet(const HttpGetRequest& request);

}  // namespace plat
