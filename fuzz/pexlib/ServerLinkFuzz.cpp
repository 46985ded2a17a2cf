// What a client sends the server: the greeting, then frames, through the server end of the link.
// The same inputs as the client-side stream program serve as seeds after a greeting.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pexlib/PexServerLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  PexLinkSettings settings;
  settings.key.assign(16, 0);
  for (std::uint8_t i = 0; i < 16; ++i) settings.key[i] = static_cast<std::uint8_t>(i + 1);
  CPexServerLink link(settings);

  // The first byte picks the read size; the greeting is offered whole before the rest unless the
  // low bit says to let the input carry its own.
  const std::size_t piece = 1 + (data[0] >> 1) % 97;
  const bool ownGreeting = data[0] & 1;
  ++data;
  --size;
  std::vector<PexRequest> requests;
  if (!ownGreeting) {
    static const char kGreeting[] = "Hello! Game Channel.";
    if (!link.Feed(reinterpret_cast<const std::uint8_t*>(kGreeting), sizeof kGreeting, requests)) return 0;
  }
  for (std::size_t pos = 0; pos < size; pos += piece) {
    std::size_t n = size - pos < piece ? size - pos : piece;
    if (!link.Feed(data + pos, static_cast<std::uint32_t>(n), requests)) break;
    requests.clear();
  }
  return 0;
}
