/*
 * Offers the library's small services, partly as thin covers over the platform layer and partly as
 * code of its own. Yes-or-no platform results for random bytes and address lookup are turned into
 * 1 and 0. The random id is built from two of the other functions: bytes are drawn, spelled as hex
 * and cut to the id's length.
 */
#include "pexlib/PexUtil.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/core/Path.h"
#include "platform/core/Random.h"
#include "platform/net/Tcp.h"
#include "platform/shell/MachineId.h"

int PexSplitPath(const std::string& path, int mask, std::string& result) {
  result.clear();
  if (path.size() >= 260) return 0;
  const plat::PathParts parts = plat::SplitPath(path);
  if (mask & kPexPathDrive) result += parts.drive;
  if (mask & kPexPathFolder) result += parts.folder;
  if (mask & kPexPathName) result += parts.title;
  if (mask & kPexPathExtension) result += parts.ext;
  return 1;
}

int PexGetProgramFolder(std::string& result) {
  result = plat::ProgramFolder();
  return 1;
}

bool PexPathExists(const std::string& path, int wantFolder) {
  if (path.empty()) return false;
  const std::string native = plat::NativePath(path);
  glob_t found{};
  // GLOB_NOSORT leaves the matches unordered and just the first is examined, so a pattern that
  // fits both files and folders is decided by whichever entry comes first.
  const int rc = glob(native.c_str(), GLOB_NOSORT, nullptr, &found);
  bool result = false;
  if (rc == 0 && found.gl_pathc > 0) {
    struct stat info{};
    if (stat(found.gl_pathv[0], &info) == 0) result = S_ISDIR(info.st_mode) == (wantFolder != 0);
  }
  globfree(&found);
  return result;
}

// Halves until 1 is left: 10 goes 5, 2, 1 and gives 3. For 1, 0 or a negative number the answer is
// 0.
int PexFloorLog2(int n) {
  int halvings = 0;
  while (n > 1) {
    n /= 2;
    ++halvings;
  }
  return halvings;
}

std::uint32_t PexPow2(int n) {
  if (n <= 0) return 1;
  // Shifting a 32-bit value by 32 or more is undefined, hence the early answer.
  if (n >= 32) return 0;
  return 1u << n;
}

// Appends to text without clearing it, so successive calls build one string.
void PexBytesToHex(const void* bytes, int count, std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (int i = 0; i < count; ++i) {
    text += kDigits[p[i] >> 4];
    text += kDigits[p[i] & 0xF];
  }
}

int PexRandomBytes(void* target, std::size_t count) { return plat::RandomBytes(target, count) ? 1 : 0; }

int PexMakeRandomId(char* id, std::size_t idSize) {
  // The first byte at id is read here, so the caller must have set it to zero before the call.
  if (id == nullptr || idSize < kPexRandomIdLength + 1 || id[0] != '\0') return 0;
  std::uint8_t bytes[32];
  if (!PexRandomBytes(bytes, sizeof bytes)) return 0;
  std::string hex;
  PexBytesToHex(bytes, sizeof bytes, hex);
  std::memcpy(id, hex.data(), kPexRandomIdLength);
  id[kPexRandomIdLength] = '\0';
  return 1;
}

int PexGetEthernetMacAddresses(std::uint8_t* target, std::size_t capacity) {
  return plat::EthernetMacAddresses(target, capacity);
}

int PexResolveAddress(const char* host, std::uint16_t port, sockaddr_in* address) {
  if (address == nullptr) return 0;
  return plat::ResolveIpv4(host ? host : "", port, address) ? 1 : 0;
}

int PexGetConnectTime(int socket) { return plat::ConnectTimeSeconds(socket); }

bool PexIsSocketConnected(int socket) { return PexGetConnectTime(socket) != -1; }
