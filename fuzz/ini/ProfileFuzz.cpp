// An INI file of any content: every section and key read back, then one write and a re-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/core/Path.h"
#include "platform/core/Profile.h"

// Each input overwrites the same temporary file; the values read in the loops are dropped, so only
// the final write and re-read is checked for its result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Runs once per process: mkstemp fills in the X's, so parallel processes get separate files.
  static const std::string file = [] {
    char name[] = "/tmp/zelk-fuzz-ini-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  if (!plat::WriteWholeFile(file, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  for (const std::string& section : plat::GetProfileSectionNames(file)) {
    for (const std::string& key : plat::GetProfileKeys(file, section)) {
      plat::GetProfileString(file, section, key, "d");
      plat::GetProfileInt(file, section, key, 7);
    }
  }
  // The input may already hold this section and key; the new value must still win.
  plat::WriteProfileString(file, "GAMESET", "Key", "value");
  if (plat::GetProfileString(file, "GAMESET", "Key", "") != "value") std::abort();
  return 0;
}
