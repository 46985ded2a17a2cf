/*
 * Holds what the FTP and HTTP transfers share. Callers check the host with IsPlainHost and encode
 * the path before building a URL, call InetGlobalInit before creating a handle, set the limits on
 * it, and translate libcurl's final code with FromCurl.
 */
#include "platform/inet/Inet.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

#include "platform/inet/CurlTransfer.h"

namespace plat {

const char* InetResultName(InetResult result) {
  switch (result) {
    case InetResult::Ok: return "ok";
    case InetResult::BadArgument: return "bad argument";
    case InetResult::CannotConnect: return "cannot connect";
    case InetResult::LoginRefused: return "login refused";
    case InetResult::TimedOut: return "timed out";
    case InetResult::LocalFileError: return "local file error";
    case InetResult::TransferFailed: return "transfer failed";
  }
  return "?";
}

// The bytes are read as unsigned so that the shift gives a valid table index: 0xC5 yields 12 and
// 5, hence "%C5". A '%' is encoded too, so a path must not arrive already encoded: "%20" would
// become "%2520".
std::string PercentEncodePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size() * 3);
  for (unsigned char c : path) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool IsPlainHost(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  std::string_view name = host;
  std::string_view port;
  if (host.front() == '[') {
    const auto close = host.find(']');
    // A close at index 1 is the empty address "[]".
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : host.substr(1, close - 1)) {
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
    // The bracketed address has been checked above, so the name loop below gets nothing to do.
    name = {};
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    // Splitting at the last colon leaves an earlier one in the name, where the character check
    // refuses it. An IPv6 address without brackets, such as "::1", therefore fails.
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (port.empty()) return false;
  }
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
  }
  if (host.front() != '[' && name.empty()) return false;
  // Five digits reach at most 99999, so value cannot overflow; 65536 passes here and fails the
  // range check at the end.
  if (port.size() > 5) return false;
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return port.empty() || (value > 0 && value <= 65535);
}

void InetGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

InetResult FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return InetResult::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return InetResult::CannotConnect;
    case CURLE_LOGIN_DENIED: return InetResult::LoginRefused;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT: return InetResult::TimedOut;
    case CURLE_READ_ERROR: return InetResult::LocalFileError;  // only an upload reads a local file
    default: return InetResult::TransferFailed;
  }
}

void SetTransferTimeouts(CURL* c, const InetTimeouts& timeouts) {
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectMs));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Rounded up to whole seconds, because 0 switches the stall check off: 500 ms gives 1, while
  // stallMs 0 stays 0 and means no stall limit.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeouts.stallMs + 999) / 1000));
  // A new handle has no total limit, so 0 needs no call.
  if (timeouts.totalMs != 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.totalMs));
}

}  // namespace plat
