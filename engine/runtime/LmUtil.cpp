// Engine utilities: logs, time texts, files, paths, text splitting, zlib.
#include "engine/runtime/LmUtil.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"

namespace {

// Guards g_logFolder. Readers get a copy through LogFolder, so the lock is not held during file
// writes.
std::mutex g_logMutex;
std::string g_logFolder;  // empty: the program folder

std::string LogFolder() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_logFolder.empty() ? plat::ProgramFolder() : g_logFolder;
}

// The formatted text, cut at 1023 bytes without splitting a GBK character.
std::string FormatText(const char* format, va_list args) {
  // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
  va_list again;
  va_copy(again, args);
  char small[1024];
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  // The returned length leaves out the terminator: 1023 bytes still fit the array, 1024 take the
  // second pass. A negative result, a formatting error, leaves the text empty.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    // Formatted in full, so that the cut can see whether a character straddles it.
    text.resize(static_cast<std::size_t>(n) + 1);
    // The extra byte in the string receives the terminator; the resize after this drops it again.
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  text.resize(plat::GbkCutLength(text, 1023));
  return text;
}

// The caller passes the gap because the two logs differ: six spaces in the daily log, five in the
// run log.
std::string Stamp(const plat::LocalTime& t, const char* gap) {
  char line[64];
  std::snprintf(line, sizeof line, "%02d/%02d/%02d     %02d:%02d:%02d%s", t.year, t.month, t.day,
                t.hour, t.minute, t.second, gap);
  return line;
}

std::string RunLogLine(const std::string& text) {
  return Stamp(plat::LocalNow(), "     ") + text + "\r\n";
}

std::mutex g_boxMutex;
LmMessageBoxHandler g_boxHandler;

}  // namespace

// ---- Logs -------------------------------------------------------------------------------------

void SetLmLogFolder(std::string_view folder) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logFolder = folder.empty() ? std::string() : plat::NormalizeSlashes(folder);
  // File names are appended directly to the folder, so it must end in a slash: "logs" is stored as
  // "logs/".
  if (!g_logFolder.empty() && g_logFolder.back() != '/') g_logFolder += '/';
}

std::string GetLmLogFolder() { return LogFolder(); }

std::string DailyLogPath() {
  plat::LocalTime t = plat::LocalNow();
  char name[40];
  std::snprintf(name, sizeof name, "Game%d%02d%02d.log", t.year, t.month, t.day);
  return LogFolder() + name;
}

std::string RunLogPath() { return LogFolder() + "GameRun.log"; }

void WriteDailyLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  // One clock reading serves both the file name and the stamp, so a line written around midnight
  // lands in the file of its own date.
  plat::LocalTime t = plat::LocalNow();
  char name[40];
  std::snprintf(name, sizeof name, "Game%d%02d%02d.log", t.year, t.month, t.day);
  // A line that cannot be written is lost; nothing is reported.
  plat::AppendToFile(LogFolder() + name, Stamp(t, "      ") + text + "\r\n");
}

void StartRunLog() {
  std::string path = RunLogPath();
  // Opening with "w+" empties the file, so the run log starts afresh here; WriteRunLog only
  // appends. If the open fails, the start line is skipped silently.
  if (std::FILE* f = std::fopen(plat::NativePath(path).c_str(), "w+")) {
    std::string line = RunLogLine("GameCore Start");
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

void WriteRunLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  plat::AppendToFile(RunLogPath(), RunLogLine(text));
}

std::string FormatPlayTime(std::uint32_t ms) {
  char text[32];
  // Exactly one hour still uses the short form: 3600000 gives "60:00", 3600001 gives "01:00:00".
  // Fractions of a second are dropped, so 125999 gives "02:05".
  if (ms <= 3600000u) {
    std::snprintf(text, sizeof text, "%02u:%02u", ms / 60000u, (ms / 1000u) % 60u);
  } else {
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", ms / 3600000u, (ms / 60000u) % 60u,
                  (ms / 1000u) % 60u);
  }
  return text;
}

// ---- Message boxes ----------------------------------------------------------------------------

void SetLmMessageBoxHandler(LmMessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_boxHandler = std::move(handler);
}

void LmMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  LmMessageBoxHandler handler;
  {
    // The handler is copied under the lock but called after its release, so a handler may show
    // another box or replace itself without deadlocking on this mutex.
    std::lock_guard<std::mutex> lock(g_boxMutex);
    handler = g_boxHandler;
  }
  if (handler) {
    handler(text, caption, flags);
  } else {
    plat::Trace(caption.empty() ? text : caption + ": " + text);
  }
}

void ShowLastErrorBox(const char* what) {
  // errno is read before other calls can change it. For the same reason, callers must come here
  // straight after the failing call.
  const char* system = std::strerror(errno);
  char text[1024];
  std::snprintf(text, sizeof text, "%s 由于以下错误而失败: %s", what ? what : "", system);
  LmMessageBox(text, "错误", 0x10);
}

// ---- Files and paths --------------------------------------------------------------------------

std::string GetExeDir() { return plat::ProgramFolder(); }

std::string GetAppPath(std::string_view relative) {
  return plat::ProgramFolder() + plat::NormalizeSlashes(relative);
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  // An empty path fails quietly, while a file that cannot be read also leaves a line in the daily
  // log.
  if (path.empty()) return std::nullopt;
  std::optional<std::string> data = plat::ReadWholeFile(path);
  if (!data) WriteDailyLog("文件%s 打开失败!", std::string(path).c_str());
  return data;
}

int WriteWholeFile(std::string_view path, const void* data, std::size_t length) {
  // Null data is accepted only with length 0, which writes empty contents.
  if (path.empty() || (length && !data)) return 0;
  return plat::WriteWholeFile(path, std::string_view(static_cast<const char*>(data), length)) ? 1 : 0;
}

bool FileExists(std::string_view path) {
  // Folders count as existing too; BuildDirectory relies on this to pass over levels already
  // there.
  return !path.empty() && (plat::FileExists(path) || plat::FolderExists(path));
}

bool AppFileExists(std::string_view relative) { return FileExists(GetAppPath(relative)); }

void LowerCaseAscii(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c & 0x80) {
      // A GBK trail byte can have the value of a capital letter, as in 0x81 0x41. Lowering it
      // would turn the character into a different one, so it is stepped over.
      ++i;  // the trail byte of a double-byte character
    } else if (c >= 'A' && c <= 'Z') {
      text[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
}

std::string GetLowerExt(std::string_view path) {
  std::string ext = plat::SplitPath(path).ext;
  LowerCaseAscii(ext);
  return ext;
}

std::string GetFileTitle(std::string_view path) { return plat::SplitPath(path).title; }

std::string GetFileNameLowerExt(std::string_view path) {
  plat::PathParts parts = plat::SplitPath(path);
  // Only the extension is lowered; the title keeps its case.
  LowerCaseAscii(parts.ext);
  return parts.title + parts.ext;
}

bool BuildDirectory(std::string_view path, bool create) {
  // Either separator; runs of separators collapse to one.
  // '/' is never a GBK trail byte, so after the conversion a byte scan is safe.
  std::string p;
  for (char c : plat::NormalizeSlashes(path)) {
    if (c == '/' && !p.empty() && p.back() == '/') continue;
    p += c;
  }
  // Counts the parts between slashes, ignoring a trailing one: "a/b/c" and "a/b/c/" both give 3.
  // With fewer than two there is nothing to create, and the return below also guarantees that the
  // search for the first slash succeeds.
  int pieces = p.empty() ? 0 : 1;
  for (std::size_t i = 0; i + 1 < p.size(); ++i)
    if (p[i] == '/') ++pieces;
  if (pieces < 2) return true;

  std::vector<std::string> prefixes;
  std::size_t first = p.find('/');
  // Collects each level to create, parents before children, since mkdir makes one level at a time.
  // The part before the first slash is left out, being a drive, the root or a folder that must
  // already exist: "a/b/c" gives "a/b", then "a/b/c".
  for (std::size_t i = first + 1; i < p.size(); ++i)
    if (p[i] == '/') prefixes.push_back(p.substr(0, i));
  if (p.back() != '/') prefixes.push_back(p);

  int done = 0;
  for (const std::string& prefix : prefixes) {
    if (done >= pieces - 1) break;
    ++done;
    if (FileExists(prefix)) continue;
    if (!create) return false;
    // A failed mkdir still counts as success when the folder is there afterwards, for instance
    // because another process made it in between.
    if (::mkdir(plat::NativePath(prefix).c_str(), 0777) != 0 && !plat::FolderExists(prefix)) {
      LmMessageBox("Build   Directory" + prefix + "   Fail!", "", 0);
      return false;
    }
  }
  return true;
}

// ---- Text helpers -----------------------------------------------------------------------------

std::string StripQuotes(std::string_view text) {
  std::size_t first = text.find('"');
  std::size_t last = text.rfind('"');
  // With no quote or just one, the text comes back unchanged. Otherwise, whatever lies outside the
  // outermost pair is dropped and inner quotes stay.
  if (first == std::string_view::npos || first == last) return std::string(text);
  return std::string(text.substr(first + 1, last - first - 1));
}

int SplitCommaList(std::string_view text, std::vector<std::string>& list) {
  std::size_t start = 0;
  // Empty pieces between commas are kept, but a trailing comma adds none: "a,,b" gives three
  // pieces, "a," gives one, and empty text gives none.
  while (start < text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      list.emplace_back(text.substr(start));
      break;
    }
    list.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  // Pieces are appended, so the result also counts entries the list held before the call.
  return static_cast<int>(list.size());
}

int SplitTokens(std::string_view text, std::vector<StringToken>& list) {
  std::vector<std::string> pieces;
  SplitCommaList(text, pieces);
  for (std::string& piece : pieces) list.push_back(StringToken{std::move(piece), 5, 0});
  return static_cast<int>(list.size());
}

std::string CopyCString(std::string_view text) { return std::string(text); }

// Reads the leading number and ignores what follows: "12px" gives 12, and text without one gives
// 0.
int CStringToInt(const std::string& text) { return std::atoi(text.c_str()); }

int ParseBool(const std::string& text) {
  // The two words match in capitals only. Other text is read as a number, so "2" gives 2 and
  // "true" gives 0.
  if (text == "TRUE") return 1;
  if (text == "FALSE") return 0;
  return std::atoi(text.c_str());
}

// ---- Compression ------------------------------------------------------------------------------

std::vector<std::uint8_t> ZCompress(const void* data, std::size_t length) {
  // compressBound gives the worst-case size, so the output cannot run out of room; compress then
  // sets size to the bytes really used. Even empty input compresses to a few bytes, so an empty
  // result means failure.
  uLongf size = compressBound(static_cast<uLong>(length));
  std::vector<std::uint8_t> out(size);
  if (compress(out.data(), &size, static_cast<const Bytef*>(data), static_cast<uLong>(length)) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

std::optional<std::vector<std::uint8_t>> ZUncompress(const void* data, std::size_t length,
                                                     std::size_t expected) {
  // The limit is checked before allocating, so a wild expected size cannot claim a huge buffer.
  if (expected > kZUncompressMax || (length && !data)) return std::nullopt;
  std::vector<std::uint8_t> out(expected);
  uLongf size = static_cast<uLongf>(expected);
  // uncompress wants a non-null destination even for an empty result.
  Bytef dummy = 0;
  int rc = uncompress(expected ? out.data() : &dummy, &size, static_cast<const Bytef*>(data),
                      static_cast<uLong>(length));
  // Expected acts as a ceiling: data that unpacks to more fails here, while a shorter result is
  // trimmed to its real size below.
  if (rc != Z_OK) return std::nullopt;
  out.resize(size);
  return out;
}
