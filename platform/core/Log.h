// Diagnostic lines from the platform layer itself (not the program's log files): stderr, UTF-8.
#pragma once

#include <string_view>

namespace plat {

// `gbkText` is converted to UTF-8; the line goes to stderr unless ZELK_QUIET is set.
void Trace(std::string_view gbkText);

// Debug level: like Trace, only while ZELK_DEBUG is set (and ZELK_QUIET is not).
bool DebugTraceOn();
void DebugTrace(std::string_view gbkText);

// A start-up phase has ended: at debug level, "start-up: <phase> at <t> ms (+<d> ms)", the time
// since the process started and since the phase before. Costs nothing when debug is off.
void TraceStartupPhase(std::string_view phase);

}  // namespace plat
