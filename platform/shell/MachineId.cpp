// Linux back end of the adapter list: /sys/class/net/<name>/{type,addr_len,address}.
#include "platform/shell/MachineId.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace plat {
namespace {

constexpr int kArphrdEther = 1;
constexpr std::size_t kMaxAddressBytes = 32;

// True means the file could be opened; an empty file also gives true, with an empty line for the
// caller to reject.
bool ReadLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, line);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "aa:bb:cc:dd:ee:ff" -> bytes; false on anything else.
bool ParseAddress(const std::string& text, std::vector<std::uint8_t>& bytes) {
  // The vector is reused between adapters, so bytes of the previous one must go first.
  bytes.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    // A single digit left at the end, as in "02:0", is refused here before text[i + 1] is read.
    if (i + 2 > text.size()) return false;
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    if (bytes.size() > kMaxAddressBytes) return false;
    i += 2;
    if (i == text.size()) break;
    if (text[i] != ':') return false;
    ++i;
    // A colon must be followed by another byte, so "02:00:" fails while "02:00" gives two bytes.
    if (i == text.size()) return false;
  }
  return !bytes.empty();
}

}  // namespace

// Works in two passes: collect and sort the names, then read each device's files. A device with an
// unreadable file, another type or a malformed address is skipped without failing the call. With a
// null `out` nothing is written, but the bytes are still counted against `capacity`.
int EthernetMacAddresses(std::uint8_t* out, std::size_t capacity, const std::string& deviceRoot) {
  const std::string root = deviceRoot.empty() ? std::string("/sys/class/net") : deviceRoot;
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) return -1;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // The kernel lists devices in no fixed order; sorting keeps the id stable between runs.
  std::sort(names.begin(), names.end());

  std::size_t copied = 0;
  std::vector<std::uint8_t> bytes;
  for (const std::string& name : names) {
    std::string type, address;
    if (!ReadLine(root + "/" + name + "/type", type)) continue;
    // atoi gives 0 for text that is no number, so such a type is skipped too.
    if (std::atoi(type.c_str()) != kArphrdEther) continue;
    if (!ReadLine(root + "/" + name + "/address", address)) continue;
    if (!ParseAddress(address, bytes)) continue;
    // `copied` never exceeds `capacity`, so the subtraction cannot wrap.
    if (bytes.size() > capacity - copied) break;
    if (out != nullptr) std::copy(bytes.begin(), bytes.end(), out + copied);
    copied += bytes.size();
  }
  return static_cast<int>(copied);
}

}  // namespace plat
