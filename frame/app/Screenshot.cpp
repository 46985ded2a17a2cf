// Screenshot conversion and JPEG writing.
#include "frame/app/Screenshot.h"

#include <csetjmp>
#include <cstdio>
#include <mutex>

#include <jpeglib.h>

#include "engine/runtime/LmUtil.h"
#include "platform/core/Path.h"
#include "platform/display/Display.h"

namespace {

// Held while the source runs as well as while it is replaced, so a source must not call
// SetScreenCaptureSource or HasScreenCaptureSource itself: the mutex is not recursive.
std::mutex g_sourceLock;
ScreenCaptureSource g_source;

// Widens 5 bits to 8: 1 gives 16 and 30 gives 248. 31 needs its own case, because 8 * 31 + 8 is
// 256 and would wrap to 0 in a byte.
std::uint8_t Expand5(unsigned v) { return v == 0 ? 0 : v == 31 ? 255 : static_cast<std::uint8_t>(8 * v + 8); }

// libjpeg's default error exit ends the process; ours returns to the writer instead.
struct JpegError {
  // Must stay the first member: OnJpegError casts libjpeg's pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

}  // namespace

void SetScreenCaptureSource(ScreenCaptureSource source) {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  g_source = std::move(source);
}

bool HasScreenCaptureSource() {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  return static_cast<bool>(g_source);
}

void InstallWindowCaptureSource(std::function<plat::Hwnd()> window) {
  SetScreenCaptureSource([window = std::move(window)](ScreenPixels& out) {
    plat::PresentedFrame frame;
    const plat::Hwnd w = window ? window() : 0;
    // What the player sees: the page helper's windows inside ours are no part of our own frame.
    if (w == 0 || !plat::ReadWindowScreen(w, &frame) || frame.width <= 0 || frame.height <= 0) return false;
    out.bitsPerPixel = 32;
    out.width = frame.width;
    out.height = frame.height;
    // Four bytes a pixel already end on a 4-byte boundary, so the rows need no padding.
    out.bytesPerRow = frame.width * 4;
    out.bits.resize(static_cast<std::size_t>(out.bytesPerRow) * static_cast<std::size_t>(frame.height));
    // Presented rows run top-down as 0xAARRGGBB (bytes B, G, R, A): the DIB rows run bottom-up.
    for (int y = 0; y < frame.height; ++y) {
      // With a height of 3, output rows 0, 1, 2 are read from frame rows 2, 1, 0.
      const std::uint32_t* row = frame.pixels.data() + static_cast<std::size_t>(frame.height - 1 - y) * frame.width;
      std::uint8_t* dst = out.bits.data() + static_cast<std::size_t>(y) * out.bytesPerRow;
      for (int x = 0; x < frame.width; ++x, dst += 4) {
        dst[0] = static_cast<std::uint8_t>(row[x]);
        dst[1] = static_cast<std::uint8_t>(row[x] >> 8);
        dst[2] = static_cast<std::uint8_t>(row[x] >> 16);
        dst[3] = 0;
      }
    }
    return true;
  });
}

// The checks all come before rgb is touched, so a refused input leaves the caller's buffer as it
// was.
bool ConvertDibToRgb(const ScreenPixels& dib, std::vector<std::uint8_t>& rgb) {
  if (dib.width <= 0 || dib.height <= 0) return false;
  const std::size_t bytesPerPixel = dib.bitsPerPixel == 32 ? 4 : dib.bitsPerPixel == 16 ? 2 : 0;
  if (bytesPerPixel == 0) return false;
  const auto w = static_cast<std::size_t>(dib.width), h = static_cast<std::size_t>(dib.height);
  // The order matters: a negative row size is ruled out before the cast, and the width test leaves
  // bytesPerRow above zero for the division. Dividing avoids an overflowing product: 799 bytes in
  // rows of 400 count as 1 row, too few for a height of 2.
  if (dib.bytesPerRow < 0 || static_cast<std::size_t>(dib.bytesPerRow) < w * bytesPerPixel ||
      dib.bits.size() / static_cast<std::size_t>(dib.bytesPerRow) < h) {
    return false;
  }
  rgb.assign(w * h * 3, 0);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.bits.data() + y * static_cast<std::size_t>(dib.bytesPerRow);
    std::uint8_t* out = rgb.data() + y * w * 3;
    for (std::size_t x = 0; x < w; ++x, out += 3) {
      if (bytesPerPixel == 4) {
        const std::uint8_t* p = row + x * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      } else {
        // The low byte comes first: bytes 00 7C make 0x7C00, whose bits 10 to 14 are all set,
        // giving 255, 0, 0. Bit 15 is ignored.
        const unsigned word = row[x * 2] | unsigned(row[x * 2 + 1]) << 8;
        out[0] = Expand5(word >> 10 & 31);
        out[1] = Expand5(word >> 5 & 31);
        out[2] = Expand5(word & 31);
      }
    }
  }
  return true;
}

// The lock covers only the capture, so converting and encoding do not hold up a change of source.
bool CaptureScreenToJpeg(const std::string& path, int quality) {
  ScreenPixels screen;
  {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    if (!g_source || !g_source(screen)) return false;
  }
  std::vector<std::uint8_t> rgb;
  if (!ConvertDibToRgb(screen, rgb)) return false;
  // Clearing alone would keep the capacity; the shrink asks for the memory back before encoding.
  // Width and height are still needed below.
  screen.bits.clear();
  screen.bits.shrink_to_fit();
  return SaveRgbAsJpeg(path, rgb.data(), screen.width, screen.height, quality) == 1;
}

int SaveRgbAsJpeg(const std::string& path, const std::uint8_t* pixels, int width, int height, int quality) {
  if (!pixels || width <= 0 || height <= 0) return 0;
  jpeg_compress_struct info{};
  JpegError error{};
  // jpeg_std_error fills in the default handlers, so our error_exit has to be set after it.
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnJpegError;
  jpeg_create_compress(&info);

  std::FILE* file = std::fopen(plat::NativePath(path).c_str(), "wb");
  if (!file) {
    jpeg_destroy_compress(&info);
    LmMessageBox("JpegFile :\nCan't open " + path + "\n", "", 0);
    return 0;
  }
  // Everything the jump may skip over lives outside this block.
  std::vector<JSAMPROW> rows(static_cast<std::size_t>(height));
  // Zero on the first pass; OnJpegError comes back here with 1. The half-written file is closed
  // before it is removed.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(file);
    plat::RemoveFile(path);
    return 0;
  }
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Has to follow jpeg_set_defaults, which would reset the quality; that call in turn needs
  // in_color_space to be set.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Input rows are bottom-up; the file is stored top row first.
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int j = 0; j < height; ++j) {
    rows[static_cast<std::size_t>(height - 1 - j)] =
        const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(j) * stride);
  }
  jpeg_write_scanlines(&info, rows.data(), static_cast<JDIMENSION>(height));
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // A failed close counts as a failed write, so the file goes too.
  if (std::fclose(file) != 0) {
    plat::RemoveFile(path);
    return 0;
  }
  return 1;
}

std::string MakeScreenshotPath(const std::string& tempDir, const std::string& gameName, int userId, int year,
                               int month, int day, int hour, int minute, int second) {
  char name[160];
  // Numbers are not zero-padded: 5 March 2024 at 09:05:07 gives "2024305_90507".
  std::snprintf(name, sizeof name, "%s_%d_%d%d_%d.jpg", gameName.c_str(), userId, year, month * 100 + day,
                hour * 10000 + minute * 100 + second);
  std::string dir = tempDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}
