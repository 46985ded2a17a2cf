// A table reply of any content through the operations that read it: robot entries, the pair
// table, names and a repeated entry for every viewer chair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "rules/PlayerEntry.h"
#include "rules/TableBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static plat::ManualClock clock(1000);
  static plat::SeededRandom random(7);
  CTableBase table(1, 0, 1, 4, 0, 0);
  table.SetSources(&clock, &random);
  std::vector<std::uint8_t> reply(data, data + size);
  for (int viewer = -1; viewer <= 4; ++viewer) {
    table.FillSampleEntries(viewer, reply.data(), reply.size());
    table.StoreNames(reply.data(), reply.size());
  }
  for (int c = 0; c < 4; ++c) {
    if (std::strlen(table.StoredName(c)) > 51) std::abort();
    std::uint8_t entry[rules::kPlayerEntrySize] = {};
    rules::StoreLe32(entry + rules::kEntryChair, c);
    table.MakeSampleEntry(0, entry);
    if (entry[rules::kEntryName + rules::kEntryNameSize - 1] != 0) std::abort();
  }
  return 0;
}
