// TIFF through libtiff, from memory. The library's own buffers follow what the file claims
// (samples per pixel, strip sizes), not the image's size, so each one it asks for is capped; its
// warnings and errors on damaged files are not ours to print.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "platform/image/ImageInternal.h"

namespace plat::image {
namespace {

// Larger than any strip or tile of an image within the limits needs.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t(64) << 20;

struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

tmsize_t ReadTiff(thandle_t h, void* to, tmsize_t n) {
  auto* s = static_cast<Source*>(h);
  if (n <= 0 || s->at >= s->size) return 0;
  const std::size_t take = std::min(std::size_t(n), s->size - s->at);
  std::memcpy(to, s->data + s->at, take);
  s->at += take;
  return tmsize_t(take);
}
tmsize_t WriteTiff(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekTiff(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Source*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->at;
  if (whence == SEEK_END) base = s->size;
  const std::uint64_t to = base + offset;  // a step back comes as a wrapped offset
  s->at = std::size_t(std::min<std::uint64_t>(to, s->size));
  return to;
}
int CloseTiff(thandle_t) { return 0; }
toff_t SizeTiff(thandle_t h) { return static_cast<Source*>(h)->size; }
int MapTiff(thandle_t, void**, toff_t*) { return 0; }
void UnmapTiff(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  TIFF* tif;
  ~TiffCloser() {
    if (tif) TIFFClose(tif);
  }
};

}  // namespace

bool DecodeTiff(const std::uint8_t* d, std::size_t size, DecodedImage* out) {
  if (size < 8 || !((d[0] == 'I' && d[1] == 'I') || (d[0] == 'M' && d[1] == 'M'))) return false;
  Source source{d, size};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  // "m": no memory mapping; the data already is in memory and is read through ReadTiff only.
  TiffCloser file{TIFFClientOpenExt("image", "rm", &source, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff,
                                    MapTiff, UnmapTiff, options)};
  TIFFOpenOptionsFree(options);
  TIFF* tif = file.tif;
  if (!tif) return false;
  std::uint32_t w = 0, h = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1) return false;
  if (w == 0 || h == 0 || !SizeFits(w, h)) return false;
  char why[1024];
  if (!TIFFRGBAImageOK(tif, why)) return false;
  std::vector<std::uint32_t> raster(std::size_t(w) * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;

  std::uint16_t extra = 0;
  std::uint16_t* kinds = nullptr;
  const bool hasExtra = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds) == 1 && extra > 0 && kinds;
  const bool alpha = hasExtra && (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA);
  // The library hands unassociated alpha over multiplied into the colour; the painter wants the
  // colour as the file has it.
  const bool divide = alpha && kinds[0] == EXTRASAMPLE_UNASSALPHA;
  DecodedFrame frame;
  frame.pixels.resize(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    const std::uint32_t a = TIFFGetA(p);
    std::uint32_t c[3] = {TIFFGetB(p), TIFFGetG(p), TIFFGetR(p)};
    if (divide && a > 0 && a < 255) {
      for (std::uint32_t& v : c) v = std::min<std::uint32_t>(255, (v * 255 + a / 2) / a);
    }
    frame.pixels[i * 4] = std::uint8_t(c[0]);
    frame.pixels[i * 4 + 1] = std::uint8_t(c[1]);
    frame.pixels[i * 4 + 2] = std::uint8_t(c[2]);
    frame.pixels[i * 4 + 3] = alpha ? std::uint8_t(a) : 255;
  }
  out->width = w;
  out->height = h;
  out->alphaValid = alpha;
  out->frames.push_back(std::move(frame));
  return true;
}

}  // namespace plat::image
