/*
 * Fetches one http resource into memory with a fresh libcurl handle per call. libcurl passes the
 * body in pieces to a callback that collects them up to a byte limit, and the caller receives the
 * text only after the limit, libcurl's code and the HTTP status have all been checked.
 */
#include "platform/inet/Http.h"

#include <memory>

#include "platform/inet/CurlTransfer.h"

namespace plat {
namespace {

struct Sink {
  std::string* body;
  std::size_t maxBytes;
  bool tooLarge = false;
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // The body never grows past maxBytes, so this subtraction cannot wrap. With a limit of 65536 and
  // 65000 bytes held, 536 more fit and 537 do not.
  if (n > sink->maxBytes - sink->body->size()) {
    sink->tooLarge = true;
    return 0;  // abandons the transfer
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

HttpGetResult HttpGet(const HttpGetRequest& request) {
  HttpGetResult out;
  if (!IsPlainHost(request.host) || request.path.empty() || request.path[0] != '/') {
    out.result = InetResult::BadArgument;
    return out;
  }
  InetGlobalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return out;
  CURL* c = curl.get();
  const std::string url = "http://" + request.host + PercentEncodePath(request.path);
  std::string body;
  Sink sink{&body, request.maxBytes};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  SetTransferTimeouts(c, request.timeouts);
  const CURLcode code = curl_easy_perform(c);
  // Read before the checks below, so that a failure such as a 404 still carries its status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  // out.result still holds its initial TransferFailed here.
  if (sink.tooLarge) return out;
  out.result = FromCurl(code);
  if (out.result != InetResult::Ok) return out;
  if (out.status < 200 || out.status > 299) {
    out.result = InetResult::TransferFailed;
    return out;
  }
  out.body = std::move(body);
  return out;
}

}  // namespace plat
