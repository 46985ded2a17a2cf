// Small image files made in memory for tests and seed corpora: 8- and 24-bit BMP, PNG (palette,
// RGB with a transparent colour, RGBA), GIF (one or more frames with delays) and WBMP.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace imgfix {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutBe32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

// 8-bit BMP: `indexes` row by row from the top, `palette` as R, G, B triples.
inline Bytes Bmp8(int w, int h, const Bytes& indexes, const Bytes& palette) {
  const std::uint32_t colours = std::uint32_t(palette.size() / 3);
  const std::uint32_t stride = (std::uint32_t(w) + 3) & ~3u;
  const std::uint32_t offset = 14 + 40 + colours * 4;
  Bytes b{'B', 'M'};
  Put32(b, offset + stride * std::uint32_t(h));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(h));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, stride * std::uint32_t(h));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, colours);
  Put32(b, 0);
  for (std::uint32_t i = 0; i < colours; ++i) {
    b.push_back(palette[i * 3 + 2]);
    b.push_back(palette[i * 3 + 1]);
    b.push_back(palette[i * 3]);
    b.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    for (std::uint32_t x = 0; x < stride; ++x) b.push_back(x < std::uint32_t(w) ? indexes[std::size_t(y * w) + x] : 0);
  }
  return b;
}

// 24-bit BMP: `rgb` R, G, B per pixel, rows from the top.
inline Bytes Bmp24(int w, int h, const Bytes& rgb) {
  const std::uint32_t stride = (std::uint32_t(w) * 3 + 3) & ~3u;
  Bytes b{'B', 'M'};
  Put32(b, 54 + stride * std::uint32_t(h));
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(h));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t p = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
      b.push_back(rgb[p + 2]);
      b.push_back(rgb[p + 1]);
      b.push_back(rgb[p]);
    }
    for (std::uint32_t x = std::uint32_t(w) * 3; x < stride; ++x) b.push_back(0);
  }
  return b;
}

inline void PngChunk(Bytes& b, const char* type, const Bytes& data) {
  PutBe32(b, std::uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  PutBe32(b, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// PNG of 8-bit samples: colour type 2 (RGB), 3 (palette) or 6 (RGBA); `samples` row by row.
// `plte` and `trns` are written when not empty.
inline Bytes Png(std::uint32_t w, std::uint32_t h, int colourType, const Bytes& samples, const Bytes& plte = {},
                 const Bytes& trns = {}) {
  const std::uint32_t channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, w);
  PutBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, std::uint8_t(colourType), 0, 0, 0});
  PngChunk(b, "IHDR", ihdr);
  if (!plte.empty()) PngChunk(b, "PLTE", plte);
  if (!trns.empty()) PngChunk(b, "tRNS", trns);
  Bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + std::ptrdiff_t(y * w * channels),
               samples.begin() + std::ptrdiff_t((y + 1) * w * channels));
  }
  uLongf len = compressBound(uLong(raw.size()));
  Bytes z(len);
  compress(z.data(), &len, raw.data(), uLong(raw.size()));
  z.resize(len);
  PngChunk(b, "IDAT", z);
  PngChunk(b, "IEND", {});
  return b;
}

// Uncompressed little-endian TIFF in one strip: `samples` 8-bit samples a pixel (3: RGB, 4: RGB
// and an unassociated alpha), rows from the top.
inline Bytes Tiff(std::uint32_t w, std::uint32_t h, std::uint16_t samples, const Bytes& pixels) {
  Bytes b{'I', 'I', 42, 0};
  const std::uint16_t entries = samples == 4 ? 10 : 9;
  const std::uint32_t bitsAt = 8 + 2 + entries * 12u + 4;
  const std::uint32_t dataAt = bitsAt + samples * 2u;
  Put32(b, 8);
  Put16(b, entries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    Put16(b, tag);
    Put16(b, type);
    Put32(b, count);
    Put32(b, value);
  };
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, samples, bitsAt);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, dataAt);
  entry(277, 3, 1, samples);
  entry(278, 4, 1, h);
  entry(279, 4, 1, std::uint32_t(pixels.size()));
  if (samples == 4) entry(338, 3, 1, 2);
  Put32(b, 0);
  for (std::uint16_t i = 0; i < samples; ++i) Put16(b, 8);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// One frame of a GIF: its rectangle, `w*h` indexes (0..3), delay (hundredths of a second),
// transparent index (-1: none), disposal (0..3) and an optional local table of four RGB entries.
struct GifFrame {
  int left = 0, top = 0, w = 0, h = 0;
  Bytes indexes;
  int delay = 0;
  int transparent = -1;
  int disposal = 0;
  Bytes localPalette12;
};

// GIF of a screen w x h with a four-entry global table; every frame gets a control extension.
inline Bytes GifOf(int w, int h, const std::vector<GifFrame>& frames, const Bytes& palette12) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, std::uint32_t(w));
  Put16(b, std::uint32_t(h));
  b.insert(b.end(), {0x81, 0, 0});  // global table of 4 entries
  b.insert(b.end(), palette12.begin(), palette12.end());
  for (const GifFrame& f : frames) {
    b.insert(b.end(), {0x21, 0xF9, 4, std::uint8_t((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0))});
    Put16(b, std::uint32_t(f.delay));
    b.insert(b.end(), {std::uint8_t(f.transparent >= 0 ? f.transparent : 0), 0});
    b.push_back(0x2C);
    Put16(b, std::uint32_t(f.left));
    Put16(b, std::uint32_t(f.top));
    Put16(b, std::uint32_t(f.w));
    Put16(b, std::uint32_t(f.h));
    if (f.localPalette12.empty()) {
      b.push_back(0);
    } else {
      b.push_back(0x81);
      b.insert(b.end(), f.localPalette12.begin(), f.localPalette12.end());
    }
    b.push_back(2);  // LZW minimum code size
    // 3-bit codes, a clear code before every pair of pixels so the width never grows.
    std::vector<int> codes;
    for (std::size_t i = 0; i < f.indexes.size(); ++i) {
      if (i % 2 == 0) codes.push_back(4);
      codes.push_back(f.indexes[i]);
    }
    codes.push_back(5);
    Bytes packed;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= std::uint32_t(c) << bits;
      bits += 3;
      while (bits >= 8) {
        packed.push_back(std::uint8_t(acc));
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits > 0) packed.push_back(std::uint8_t(acc));
    for (std::size_t at = 0; at < packed.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
      b.push_back(std::uint8_t(n));
      b.insert(b.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + n));
    }
    b.push_back(0);
  }
  b.push_back(0x3B);
  return b;
}

// GIF of whole-screen frames w x h sharing one delay list and transparent index.
inline Bytes Gif(int w, int h, const std::vector<Bytes>& frames, const std::vector<int>& delays,
                 const Bytes& palette12, int transparent = -1) {
  std::vector<GifFrame> list;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    list.push_back(GifFrame{0, 0, w, h, frames[f], delays[f], transparent, 0, {}});
  }
  return GifOf(w, h, list, palette12);
}

// WBMP type 0 of `bits` (one 0/1 per pixel, rows from the top).
inline Bytes Wbmp(std::uint32_t w, std::uint32_t h, const Bytes& bits) {
  Bytes b{0, 0};
  auto multi = [&](std::uint32_t v) {
    Bytes tmp;
    do {
      tmp.insert(tmp.begin(), std::uint8_t((v & 0x7F) | (tmp.empty() ? 0 : 0x80)));
      v >>= 7;
    } while (v);
    b.insert(b.end(), tmp.begin(), tmp.end());
  };
  multi(w);
  multi(h);
  const std::uint32_t row = (w + 7) / 8;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < row; ++x) {
      std::uint8_t v = 0;
      for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t px = x * 8 + i;
        if (px < w && bits[y * w + px]) v |= std::uint8_t(0x80 >> i);
      }
      b.push_back(v);
    }
  }
  return b;
}

}  // namespace imgfix
