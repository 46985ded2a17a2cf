// Diagnostic lines from the platform layer itself (not the program's log files): stderr, UTF-8.
#pragma once

#include <string_view>

namespace plat {

// `gbkText` is converted to UTF-8; the line goes to stderr unless ZELK_QUIET is set.
void Trace(std::string_view gbkText);

}  // namespace plat
