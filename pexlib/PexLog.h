// The process-wide daily log: printf-style lines, each appended with one open, write and close to
// "<program folder><name>YYYYMMDD.log". Thread-safe; usable before PexLogInit (defaults apply).
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint32_t kPexLogCrLf = 0x8;
constexpr std::uint32_t kPexLogToFile = 0x80000;
constexpr std::uint32_t kPexLogDefaultFlags = 0x80008;

void PexLogInit(const char* name, std::uint32_t flags);
void PexLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PexLogTerm();
// Builds and writes one line; the log lock is held by the caller.
void PexLogWrite(const char* message);

// The folder the files go to; "" (the default) means the program folder. For tests and tools.
void PexLogSetFolder(const std::string& folder);
// The file a line written now would go to.
std::string PexLogFilePath();
