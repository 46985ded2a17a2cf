// Driving the X desktop the client runs on, as a user and the other programs there would: real
// pointer and key input (XTest), the window manager's close, the clipboard. Coordinates are the
// screen's.
#pragma once

#include <string>

namespace xdesk {

struct Rect {
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

bool Open();  // the DISPLAY in force
void Close();
// The largest mapped top-level window of the class (its WM_CLASS name or class).
bool FindWindow(const std::string& className, Rect* rect);

void MoveTo(int x, int y);
void Button(int button, bool down);
void Click(int x, int y);
// Presses at `from`, moves to `to` in `steps` and releases.
void Drag(int fromX, int fromY, int toX, int toY, int steps);
void Key(const char* keysym, bool down);
void Chord(const char* modifier, const char* keysym);  // e.g. "Control_L", "c"
void Type(const std::string& ascii);
// WM_DELETE_WINDOW, as a window manager's close button sends it.
void CloseByWindowManager(unsigned long window);

// The CLIPBOARD selection as UTF-8; false when nobody answers in time.
bool ReadClipboard(std::string* utf8, int timeoutMs);
// Takes the CLIPBOARD selection and serves `utf8` from a thread of its own.
bool WriteClipboard(const std::string& utf8);

}  // namespace xdesk
