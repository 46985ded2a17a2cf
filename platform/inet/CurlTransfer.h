// What the libcurl transfers of this folder share: the handle's owner, the mapping of libcurl's
// codes to InetResult and the time-out options. Only the .cpp files here include it.
#pragma once

#include <curl/curl.h>

#include "platform/inet/Inet.h"

namespace plat {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

InetResult FromCurl(CURLcode code);

// The connect, stall and whole-transfer limits every protocol honours.
void SetTransferTimeouts(CURL* curl, const InetTimeouts& timeouts);

}  // namespace plat
