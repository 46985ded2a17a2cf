// Bytes from the page helper, in pieces of any size, through the client's frame reader: it must
// never read past what it was given, and what it hands out, encoded again, is exactly the bytes
// it consumed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/webview/WebViewWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the piece size, the rest is the stream.
  const std::size_t piece = (data[0] % 31) + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  plat::webwire::Reader reader;
  std::string again;
  for (std::size_t at = 0; at < length; at += piece) {
    reader.Feed(bytes + at, std::min(piece, length - at));
    while (auto fields = reader.Next()) {
      if (fields->empty() || fields->size() > plat::webwire::kMaxFields) std::abort();
      again += plat::webwire::Encode(*fields);
    }
  }
  if (again.size() > length || again.compare(0, again.size(), bytes, again.size()) != 0) std::abort();
  return 0;
}
