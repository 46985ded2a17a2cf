// The two services the rules take from the utility library: its log and its random ids. The rules
// must build and run alone (client tests, the stand-in server before the library is linked), so
// each has a default here and the library installs its own functions at start-up.
#pragma once

#include <cstddef>
#include <string_view>

namespace rules {

// One formatted message (GBK), without the date prefix or line end the log adds.
using LogSink = void (*)(std::string_view message);
// Makes a random id into `id` (at least 31 bytes) when it is empty: 30 lower-case hex digits and a
// NUL; returns 1, or 0 and leaves a non-empty id alone.
using RandomIdMaker = int (*)(char* id);

// A null argument restores that service's default (plat::Trace, plat::RandomBytes).
void InstallServices(LogSink log, RandomIdMaker makeId);

// printf-style; the message is cut at 4071 bytes, as the library's own log does.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
int MakeRandomId(char* id);

}  // namespace rules
