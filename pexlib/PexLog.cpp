#include "pexlib/PexLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Path.h"

namespace {

// A message holds at most this many bytes, so the line with its prefix and CR LF fits 4096.
constexpr std::size_t kMaxMessage = 4071;

// Function-local statics: the lock and the settings exist from the first use on, so a line logged
// before PexLogInit (or after PexLogTerm) is safe.
struct LogState {
  std::mutex lock;
  std::string name = "PEXLog";
  std::uint32_t flags = kPexLogDefaultFlags;
  std::string folder;
};

LogState& State() {
  static LogState state;
  return state;
}

std::string PathFor(const LogState& state, const plat::LocalTime& now) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", now.year, now.month, now.day);
  std::string folder = state.folder.empty() ? plat::ProgramFolder() : state.folder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + state.name + stamp + ".log";
}

}  // namespace

void PexLogInit(const char* name, std::uint32_t flags) {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (name != nullptr) state.name.assign(name, strnlen(name, 259));
  if (flags != 0) state.flags = flags;
}

void PexLogTerm() {}

void PexLogSetFolder(const std::string& folder) {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.folder = folder;
}

std::string PexLogFilePath() {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return PathFor(state, plat::LocalNow());
}

void PexLog(const char* format, ...) {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  char message[kMaxMessage + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  PexLogWrite(message);
}

void PexLogWrite(const char* message) {
  LogState& state = State();
  const plat::LocalTime now = plat::LocalNow();
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d  %02d:%02d:%02d  ", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string line = prefix;
  line.append(message, strnlen(message, kMaxMessage));
  if (state.flags & kPexLogCrLf) line += "\r\n";
  if (!(state.flags & kPexLogToFile)) return;
  // The file is written the way a text-mode stream writes it: every LF becomes CR LF, so a line
  // ended by CR LF ends with CR CR LF on disk, as existing readers of these files expect.
  std::string bytes;
  bytes.reserve(line.size() + 8);
  for (char c : line) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  plat::AppendToFile(PathFor(state, now), bytes);
}
