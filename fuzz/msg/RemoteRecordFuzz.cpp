// Bytes from another process, in pieces of any size, through the endpoint's record reader: it
// must never store past its block, accept a block above the limit, or accept a bad header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/msg/RemoteRecord.h"

using plat::detail::RequestReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kWindow = 65537;
  constexpr std::uint32_t kMax = 4096;  // small, so the fuzzer reaches complete records
  if (size < 1) return 0;
  // The first byte picks the piece size, the rest is the stream.
  std::size_t piece = (data[0] % 31) + 1;
  ++data;
  --size;
  RequestReader reader(kWindow, kMax);
  std::size_t at = 0;
  while (at < size && reader.state() == RequestReader::State::kNeedMore) {
    auto space = reader.Space();
    if (space.empty()) std::abort();
    std::size_t n = std::min<std::size_t>({piece, space.size(), size - at});
    std::memcpy(space.data(), data + at, n);
    at += n;
    reader.Took(n);
  }
  if (reader.state() == RequestReader::State::kComplete) {
    const auto& r = reader.record();
    if (r.magic != plat::detail::kRemoteMagic || r.target != kWindow) std::abort();
    if (r.kind < plat::detail::kKindCopyData || r.kind > plat::detail::kKindAlive) std::abort();
    std::size_t expected = r.kind == plat::detail::kKindCopyData ? r.c : 0;
    if (expected > kMax || reader.block().size() != expected) std::abort();
    auto again = plat::detail::EncodeRecord(r);
    auto back = plat::detail::DecodeRecord(again.data());
    if (std::memcmp(&back, &r, sizeof r) != 0) std::abort();
  }
  return 0;
}
