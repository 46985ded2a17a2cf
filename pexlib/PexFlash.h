// The main window flash: once, and only while the program is in the background.
#pragma once

#include "platform/msg/Message.h"

// The application's main window (0 when it has none); the frame sets it when it makes the window.
void PexSetMainWindow(plat::Hwnd window);
plat::Hwnd PexGetMainWindow();

// Flashes the main window's caption and task-bar entry once, unless it is the foreground window.
void FlashMainWindow();
