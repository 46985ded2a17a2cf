// Records the hall takes from the client, and the command line as the client reads it. The first
// byte picks the reader; the readers must never read past the input, and a command line the
// client reads must come out of the hall's writer with the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "peers/hall/HallRecords.h"

using namespace zhall;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0] % 3;
  std::span<const std::uint8_t> body(data + 1, size - 1);
  std::string why;
  if (pick == 0) {
    auto status = ReadStatusRecord(body, why);
    if (!status && why.empty()) std::abort();
    if (status && body.size() != kStatusRecordSize) std::abort();
  } else if (pick == 1) {
    HallKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 17);
    auto plain = DecryptHallData(key, body);
    if (plain) {
      if (plain->size() != body.size()) std::abort();
      auto text = ReadTextRecord(*plain, why);
      if (text && text->text.size() > 255) std::abort();
    }
    auto direct = ReadTextRecord(body, why);
    if (direct && direct->text.size() > 255) std::abort();
  } else {
    std::string line(reinterpret_cast<const char*>(body.data()), body.size());
    auto cmd = ParseCommandLine(line);
    if (!cmd) return 0;
    if (cmd->host.size() > 31 || cmd->roomTitle.size() > 127) std::abort();
    auto again = ParseCommandLine(FormatCommandLine(*cmd));
    if (!again || again->userId != cmd->userId || again->hallWindow != cmd->hallWindow ||
        again->table != cmd->table || again->chair != cmd->chair || again->port != cmd->port ||
        again->extraBits != cmd->extraBits)
      std::abort();
  }
  return 0;
}
