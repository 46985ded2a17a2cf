// The desktop services the program's lower layers reach through global seams: the rich edit's
// clipboard and keys, the cursor clip, the chat link opener, the screenshot source and the replay
// file chooser. The program installs the real ones before it starts, and start-up refuses to go on
// without any of them, so a missing one is a plain error instead of a feature that quietly does
// nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/msg/Message.h"

// Installs the desktop's services; `mainWindow` names the window they work in when asked.
void InstallDesktopSeams(std::function<plat::Hwnd()> mainWindow);

// The name of the first seam left empty ("" when every one is installed).
std::string MissingDesktopSeam();
