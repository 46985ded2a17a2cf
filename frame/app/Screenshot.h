// Screenshots: a captured frame in DIB form (bottom-up rows, 16-bit 5-5-5 or 32-bit BGRX) becomes
// a 24-bit RGB buffer and then an upright JPEG written with libjpeg.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A captured screen as the capture source hands it over: rows bottom-up, bytesPerRow apart.
struct ScreenPixels {
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<std::uint8_t> bits;
};

// The display level installs the source (on Linux it captures the program's own window).
using ScreenCaptureSource = std::function<bool(ScreenPixels& out)>;
void SetScreenCaptureSource(ScreenCaptureSource source);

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
