/*
 * Uploads one local file over FTP with libcurl, blocking until it ends. The arguments and the
 * local file are checked before libcurl is touched, so a bad request or missing file makes no
 * connection. The URL is then built from checked or percent-encoded parts, the options set on a
 * fresh handle, and libcurl's code mapped to an InetResult.
 */
#include "platform/inet/Ftp.h"

#include <cstdio>
#include <memory>

#include "platform/core/Path.h"
#include "platform/inet/CurlTransfer.h"

namespace plat {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

InetResult FtpPutFile(const FtpPutRequest& request) {
  if (!IsPlainHost(request.host) || request.remotePath.empty() || request.remotePath.back() == '/') {
    return InetResult::BadArgument;
  }
  const auto size = FileSize(request.localPath);
  // Declared before the curl handle, which keeps this pointer as its read data, so the handle is
  // cleaned up before the file closes.
  std::unique_ptr<std::FILE, FileCloser> file(size ? std::fopen(NativePath(request.localPath).c_str(), "rb") : nullptr);
  if (!file) return InetResult::LocalFileError;

  InetGlobalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return InetResult::TransferFailed;
  CURL* c = curl.get();

  // The credentials are handed over separately, never as part of the URL (which may be traced).
  std::string url = "ftp://" + request.host;
  // An IPv6 address has colons of its own, so in brackets only "]:" marks a port: "[::1]" gets
  // request.port appended, "[::1]:2121" stays as it is.
  const bool hasPort = request.host.front() == '[' ? request.host.find("]:") != std::string::npos
                                                   : request.host.find(':') != std::string::npos;
  if (!hasPort) url += ":" + std::to_string(request.port);
  url += "/" + PercentEncodePath(request.remotePath);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_READDATA, file.get());
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*size));
  if (!request.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  }
  if (request.passive) {
    curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
  } else {
    // Active mode on the address of the control connection.
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  }
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 1L);
  SetTransferTimeouts(c, request.timeouts);
  // This option takes whole seconds, so round up: 1500 ms gives 2, and 1 ms gives 1 instead of 0.
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((request.timeouts.responseMs + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(request.timeouts.responseMs));
  const CURLcode code = curl_easy_perform(c);
  // libcurl's default reader is fread, which shows a read error only as a short count, so the
  // stream's error flag is checked even after success.
  if (code == CURLE_OK && std::ferror(file.get())) return InetResult::LocalFileError;
  return FromCurl(code);
}

}  // namespace plat
