// Driving the X desktop the client runs on, as a user and the other programs there would: real
// pointer and key input (XTest), the window manager's close, the clipboard. Coordinates are the
// screen's.
#pragma once

#include <cstdint>
#include <string>

namespace xdesk {

struct Frame {
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
};
struct Rect {
  unsigned long window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  Frame frame;  // the top-level window holding it: a window manager's frame, or itself
};

bool Open();  // the DISPLAY in force
void Close();
// The largest mapped top-level window of the class (its WM_CLASS name or class), also when a
// window manager has put it in a frame.
bool FindWindow(const std::string& className, Rect* rect);
// True when a window manager runs on the screen.
bool Managed();
// The window manager's work area (_NET_WORKAREA); false without one.
bool WorkArea(Rect* area);
// A dock along the screen's top that keeps `height` rows for itself, as a desktop panel does.
unsigned long TopPanel(int height);
// Asks the window manager to bring the window back and focus it, as a task bar does.
void Activate(unsigned long window);
// True when the window is minimised (WM_STATE iconic).
bool Iconic(unsigned long window);
// The screen's colour at a point, 0xRRGGBB.
std::uint32_t Pixel(int x, int y);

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
