// Screenshots: a captured frame in DIB form (bottom-up rows, 16-bit 5-5-5 or 32-bit BGRX) becomes
// a 24-bit RGB buffer and then an upright JPEG written with libjpeg.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/msg/Message.h"

// A captured screen as the capture source hands it over: rows bottom-up, bytesPerRow apart.
struct ScreenPixels {
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<std::uint8_t> bits;
};

// The program installs the window source below and refuses to start without a source; tests
// install their own.
using ScreenCaptureSource = std::function<bool(ScreenPixels& out)>;
void SetScreenCaptureSource(ScreenCaptureSource source);  // null: none
bool HasScreenCaptureSource();
// Captures the window's client area as the screen shows it (a page inside it included; headless its
// last presented frame), as 32-bit bottom-up rows.
// `window` is asked at each capture, as the main window comes after start-up.
void InstallWindowCaptureSource(std::function<plat::Hwnd()> window);

// RGB, 3 bytes a pixel, rows in the input's order. False for a depth other than 16 or 32 bits, or
// a buffer too small for its stated size.
bool ConvertDibToRgb(const ScreenPixels& dib, std::vector<std::uint8_t>& rgb);

// Captures through the installed source and saves; true only when a file was written.
bool CaptureScreenToJpeg(const std::string& path, int quality);

// Writes width × height RGB pixels (rows bottom-up) as a JPEG, top row first. 1 when written;
// 0 when the file cannot be opened (with the message box) or the encoder fails (no file is left).
int SaveRgbAsJpeg(const std::string& path, const std::uint8_t* pixels, int width, int height, int quality);

// "<temp>/<game>_<uid>_<year><month×100+day>_<hour×10000+minute×100+second>.jpg"
std::string MakeScreenshotPath(const std::string& tempDir, const std::string& gameName, int userId, int year,
                               int month, int day, int hour, int minute, int second);
