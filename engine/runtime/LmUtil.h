// Engine utilities shared by the engine and the program: the daily log and the run log, time
// formatting, whole files, path helpers, text splitters and thin zlib wrappers. All text is GBK;
// paths may use '\' or '/'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Logs -------------------------------------------------------------------------------------

// Appends one line to "Game%d%02d%02d.log" (local date) in the log folder:
// "%02d/%02d/%02d     %02d:%02d:%02d      %s\r\n"; the text is cut at 1023 bytes.
void WriteDailyLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Recreates "GameRun.log" in the log folder with the line "GameCore Start".
void StartRunLog();
// Appends one line to "GameRun.log": "%02d/%02d/%02d     %02d:%02d:%02d     %s\r\n".
void WriteRunLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The folder both logs are written to: the program folder unless set (tests point it elsewhere).
// An empty text restores the program folder.
void SetLmLogFolder(std::string_view folder);
std::string GetLmLogFolder();
std::string DailyLogPath();  // today's daily log file
std::string RunLogPath();

// "%02d:%02d" (minutes, seconds) up to one hour, "%02d:%02d:%02d" above.
std::string FormatPlayTime(std::uint32_t milliseconds);

// ---- Message boxes ----------------------------------------------------------------------------

// The engine shows its few message boxes through a handler that the display layer installs;
// without one the text goes to the platform trace. Flags: 0 OK, 0x10 error icon.
using LmMessageBoxHandler = std::function<void(const std::string& text, const std::string& caption,
                                               unsigned flags)>;
void SetLmMessageBoxHandler(LmMessageBoxHandler handler);
void LmMessageBox(const std::string& text, const std::string& caption, unsigned flags);

// "%s 由于以下错误而失败: %s" (what, the system's text for errno) in a box captioned "错误".
void ShowLastErrorBox(const char* what);

// ---- Files and paths --------------------------------------------------------------------------

std::string GetExeDir();                       // program folder, with its trailing '/'
std::string GetAppPath(std::string_view relative);  // program folder + relative
// The whole file, or nullopt (an empty path silently; an unopenable file with the daily-log line
// "文件%s 打开失败!").
std::optional<std::string> ReadWholeFile(std::string_view path);
int WriteWholeFile(std::string_view path, const void* data, std::size_t length);
bool FileExists(std::string_view path);  // a file or a directory
bool AppFileExists(std::string_view relative);

std::string GetLowerExt(std::string_view path);          // ".png"
std::string GetFileTitle(std::string_view path);         // name without folder and extension
std::string GetFileNameLowerExt(std::string_view path);  // name with its extension lower-cased
// Lower-cases A..Z in place; a GBK character (lead byte and trail byte) is left alone.
void LowerCaseAscii(std::string& text);
// Creates the missing folders of a path level by level; the first piece (the drive, or the root
// of an absolute path) is never created.
bool BuildDirectory(std::string_view path, bool create);

// ---- Text helpers -----------------------------------------------------------------------------

struct StringToken {
  std::string text;
  std::uint8_t kind = 5;
  std::uint8_t flag = 0;
};

std::string StripQuotes(std::string_view text);
int SplitCommaList(std::string_view text, std::vector<std::string>& list);
int SplitTokens(std::string_view text, std::vector<StringToken>& list);
std::string CopyCString(std::string_view text);
int CStringToInt(const std::string& text);
int ParseBool(const std::string& text);

// ---- Compression ------------------------------------------------------------------------------

std::vector<std::uint8_t> ZCompress(const void* data, std::size_t length);
// Inflates into at most `expected` bytes (which must not exceed kZUncompressMax). nullopt on any
// zlib error, including data that does not fit; otherwise the bytes, sized to what was produced.
inline constexpr std::size_t kZUncompressMax = std::size_t(256) << 20;
std::optional<std::vector<std::uint8_t>> ZUncompress(const void* data, std::size_t length,
                                                     std::size_t expected);
