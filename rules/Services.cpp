// Defaults of the rules' services and the hooks through which the utility library replaces them.
#include "rules/Services.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/core/Random.h"

namespace rules {
namespace {

void DefaultLog(std::string_view message) { plat::Trace(message); }

int DefaultMakeRandomId(char* id) {
  if (id[0] != '\0') return 0;
  unsigned char bytes[32] = {};
  if (!plat::RandomBytes(bytes, sizeof bytes)) {
    // The kernel source failing is rare; the process generator still gives a usable id.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(plat::Random().Next32());
  }
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 15; ++i) {  // 15 bytes give the 30 digits kept
    id[2 * i] = kHex[bytes[i] >> 4];
    id[2 * i + 1] = kHex[bytes[i] & 15];
  }
  id[30] = '\0';
  return 1;
}

std::atomic<LogSink> g_log{&DefaultLog};
std::atomic<RandomIdMaker> g_makeId{&DefaultMakeRandomId};

}  // namespace

void InstallServices(LogSink log, RandomIdMaker makeId) {
  g_log.store(log ? log : &DefaultLog);
  g_makeId.store(makeId ? makeId : &DefaultMakeRandomId);
}

void Log(const char* format, ...) {
  char buffer[4072];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  std::size_t len = static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1;
  g_log.load()(std::string_view(buffer, len));
}

int MakeRandomId(char* id) {
  if (id == nullptr) return 0;
  return g_makeId.load()(id);
}

}  // namespace rules
