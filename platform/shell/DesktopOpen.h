// Opening a web address or a folder with the desktop's own handler (xdg-open), started with an
// argument list and never through a shell, so nothing in the target is read as a command.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Starts the desktop opener on `gbkTarget` (a URL or an absolute path) and returns without waiting
// for it; its exit is collected in the background, and an opener that fails is traced. False when the target is empty, longer than
// 4 KiB, holds a control character or starts with '-' (the opener would take it for an option),
// or when the opener cannot be started. The opener is found on PATH.
bool OpenWithDesktop(std::string_view gbkTarget);

}  // namespace plat
