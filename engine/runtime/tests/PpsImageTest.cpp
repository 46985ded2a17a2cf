// pps codec: the run-length grammar byte for byte, round trips over every method and layout, the
// XOR frame choice, and damaged blocks refused without reading outside them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/PpsImage.h"
#include "platform/core/Path.h"
#include "platform/core/Random.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bit 0 of an op tells a literal (1) from a run (0), and bit 1 marks a two-byte op, low byte
// first. The count is the op shifted right by two, so a short op reaches 63 and a long one 16383.
// A run is followed by one element, a literal by as many as it counts.
TEST(PpsRle, PacketsFollowTheGrammar) {
  const Bytes long16384(16384, 0x77);
  // One element more than a long op can count: 0xFFFE >> 2 is a run of 16383, and 0x04 is a run of
  // one for the rest.
  EXPECT_EQ(EncodePpsRle8(long16384.data(), long16384.size()), (Bytes{0xFE, 0xFF, 0x77, 0x04, 0x77}));

  // Multiples of three up to 63 * 3 = 189 never repeat, so both inputs are pure literals on either
  // side of the short limit: 0x0103 >> 2 = 64 needs the long form, 0xFD >> 2 = 63 still fits in
  // one byte.
  Bytes distinct64(64), distinct63(63);
  for (int i = 0; i < 64; ++i) distinct64[i] = std::uint8_t(i * 3);
  for (int i = 0; i < 63; ++i) distinct63[i] = std::uint8_t(i * 3);
  Bytes want64{0x03, 0x01};
  want64.insert(want64.end(), distinct64.begin(), distinct64.end());
  EXPECT_EQ(EncodePpsRle8(distinct64.data(), 64), want64);
  Bytes want63{0xFD};
  want63.insert(want63.end(), distinct63.begin(), distinct63.end());
  EXPECT_EQ(EncodePpsRle8(distinct63.data(), 63), want63);

  const Bytes aab{0x41, 0x41, 0x42};
  // 0x08 is a run of two and 0x05 a literal of one. A lone element is written as a literal, unlike
  // the remainder of an overlong run above, which stays a run.
  EXPECT_EQ(EncodePpsRle8(aab.data(), 3), (Bytes{0x08, 0x41, 0x05, 0x42}));
  const Bytes one{0x99};
  EXPECT_EQ(EncodePpsRle8(one.data(), 1), (Bytes{0x05, 0x99}));

  // Colour grammar: 3-byte elements; a run of two then a literal of one.
  const Bytes colour{1, 2, 3, 1, 2, 3, 9, 8, 7};
  // The last argument counts elements, not bytes: 3 here for nine bytes. The ops are the same as
  // for single bytes.
  EXPECT_EQ(EncodePpsRle24(colour.data(), 3), (Bytes{0x08, 1, 2, 3, 0x05, 9, 8, 7}));
}

TEST(PpsRle, DecodeStopsAtEveryLimit) {
  std::uint8_t out[8] = {};
  const Bytes run{0x08, 0x41};
  // The packet yields two bytes, and the last argument is the plane's size in bytes. A plane must
  // be filled exactly, so 2 passes while 1 and 3 fail.
  EXPECT_TRUE(DecodePpsPlane(run.data(), run.size(), 1, out, 2));
  EXPECT_FALSE(DecodePpsPlane(run.data(), run.size(), 1, out, 1));   // count past the plane
  EXPECT_FALSE(DecodePpsPlane(run.data(), run.size(), 1, out, 3));   // plane not filled
  const Bytes literal{0x0D, 1, 2};                                   // 3 elements, 2 present
  EXPECT_FALSE(DecodePpsPlane(literal.data(), literal.size(), 1, out, 3));
  const Bytes longOp{0x02};                                          // high byte missing
  EXPECT_FALSE(DecodePpsPlane(longOp.data(), longOp.size(), 1, out, 8));
  const Bytes shortColour{0x04, 1, 2};                               // element cut short
  EXPECT_FALSE(DecodePpsPlane(shortColour.data(), shortColour.size(), 3, out, 3));
}

struct Layout {
  const char* name;
  std::uint32_t flags;
  std::uint16_t frames;
};

// The same seed gives the same image, so a failure can be repeated. The buffers belong to the
// caller, who clears them with ClearImageDesc.
ImageDesc MakeImage(const Layout& l, std::uint16_t w, std::uint16_t h, std::uint64_t seed) {
  plat::SeededRandom rnd(seed);
  ImageDesc d{};
  d.width = w;
  d.height = h;
  d.frameCount = l.frames;
  d.flags = l.flags;
  // Byte pixels are keyed by a value from 0 to 255, four-byte pixels by a packed colour.
  d.colourKey = (l.flags & (kImgIndexed | kImgPpsBytes)) ? 3 : 0xFF00FF;
  d.gridColumns = 1;
  // The flags must be set by now, since the size of a pixel depends on them. An rgb image of 37 x
  // 23 with one frame takes 37 * 23 * 4 = 3404 bytes.
  d.byteSize = std::uint32_t(w) * h * l.frames * ImagePixelBytes(d);
  d.pixels = static_cast<std::uint8_t*>(AllocImageBlock(d.byteSize));
  // Runs and noise, so both run-length packet kinds and both zlib outcomes appear.
  for (std::uint32_t i = 0; i < d.byteSize; ++i) d.pixels[i] = (i / 37) % 3 == 0 ? std::uint8_t(rnd.Next32()) : std::uint8_t(i / 50);
  // The decoder fills in 0xFF where an image has no alpha, so the source needs the same bytes for
  // the round trip to compare equal.
  if (!(l.flags & kImgAlpha) && !(l.flags & (kImgIndexed | kImgPpsBytes)))
    for (std::uint32_t i = 3; i < d.byteSize; i += 4) d.pixels[i] = 0xFF;  // no alpha: opaque
  if (l.flags & kImgIndexed) {
    d.paletteCount = 256;
    d.palette = static_cast<std::uint8_t*>(AllocImageBlock(768));
    for (int i = 0; i < 768; ++i) d.palette[i] = std::uint8_t(rnd.Next32());
  }
  if (l.flags & kImgDurations) {
    d.durations = static_cast<std::uint32_t*>(AllocImageBlock(l.frames * 4u));
    for (int i = 0; i < l.frames; ++i) d.durations[i] = 40u + 10u * i;
  }
  if (l.flags & kPpsPairTrailer) {
    // A negative value and one too large for a byte, so a lost sign or a cut-off high byte would
    // show.
    d.stretchOffsetX = -7;
    d.stretchOffsetY = 300;
  }
  return d;
}

// Copies the block into a vector, which the tests can resize and damage freely, and frees the
// original. An empty result means the encoder refused.
Bytes Encode(const ImageDesc& d, int method, const std::uint8_t* ext = nullptr) {
  std::uint8_t* block = EncodePpsImage(&d, ext, method);
  if (!block) return {};
  std::uint32_t len;
  std::memcpy(&len, block + 24, 4);
  Bytes out(block, block + len);
  FreeImageBlock(block);
  return out;
}

// Reads little-endian whatever the host's byte order. Nothing checks the range: at + 3 must lie
// inside the vector.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(PpsCodec, RoundTripsEveryLayoutAndMethod) {
  const Layout layouts[] = {
      {"rgb", 0, 1},
      {"rgba", kImgAlpha, 1},
      {"rgba animated", kImgAlpha | kImgDurations | kImgTransparent, 3},
      {"rgb with pair", kPpsPairTrailer, 2},
      {"indexed", kImgIndexed | kImgTransparent, 1},
      {"indexed alpha animated", kImgIndexed | kImgAlpha | kImgDurations, 3},
      {"pps bytes", kImgPpsBytes, 2},
      {"pps bytes alpha keyed", kImgPpsBytes | kImgAlpha | kImgTransparent | kPpsPairTrailer, 1},
  };
  // These bytes matter to the kImgPpsBytes layouts, which return them in the palette field.
  // Indexed images return their own 768-byte palette.
  std::uint8_t ext[32];
  for (int i = 0; i < 32; ++i) ext[i] = std::uint8_t(0xA0 + i);
  for (const Layout& l : layouts) {
    for (int method : {1, 3, 4, 5, 6}) {
      SCOPED_TRACE(std::string(l.name) + " method " + std::to_string(method));
      ImageDesc src = MakeImage(l, 37, 23, 99);
      const Bytes file = Encode(src, method, ext);
      ASSERT_FALSE(file.empty());
      ImageDesc got{};
      ASSERT_EQ(DecodePpsImage(file.data(), file.size(), &got), src.byteSize);
      EXPECT_EQ(got.width, 37);
      EXPECT_EQ(got.height, 23);
      EXPECT_EQ(got.frameCount, l.frames);
      EXPECT_EQ(got.flags, l.flags);
      // A pps byte image comes back with key 256 unless it is flagged transparent. So "pps bytes"
      // loses its key 3, while "pps bytes alpha keyed" keeps it.
      const bool keyDropped = (l.flags & kImgPpsBytes) && !(l.flags & kImgTransparent);
      EXPECT_EQ(got.colourKey, keyDropped ? 256u : src.colourKey);
      ASSERT_EQ(got.byteSize, src.byteSize);
      EXPECT_EQ(std::memcmp(got.pixels, src.pixels, src.byteSize), 0);
      if (l.flags & kImgPpsBytes) {
        ASSERT_NE(got.palette, nullptr);
        EXPECT_EQ(std::memcmp(got.palette, ext, 32), 0);
      } else if (l.flags & kImgIndexed) {
        EXPECT_EQ(got.paletteCount, 256);
        EXPECT_EQ(std::memcmp(got.palette, src.palette, 768), 0);
      }
      if (l.flags & kImgDurations) {
        ASSERT_NE(got.durations, nullptr);
        for (int f = 0; f < l.frames; ++f) EXPECT_EQ(got.durations[f], src.durations[f]);
      }
      if (l.flags & kPpsPairTrailer) {
        EXPECT_EQ(got.stretchOffsetX, -7);
        EXPECT_EQ(got.stretchOffsetY, 300);
      }
      ClearImageDesc(&got);
      ClearImageDesc(&src);
    }
  }
}

TEST(PpsCodec, ImageWithoutAlphaHasNoAlphaPlaneAndDecodesOpaque) {
  ImageDesc src = MakeImage({"rgb", 0, 1}, 5, 4, 3);
  for (std::uint32_t i = 3; i < src.byteSize; i += 4) src.pixels[i] = 0x10;  // ignored bytes
  const Bytes file = Encode(src, 5);
  // Without a palette the first frame header follows the 32-byte file header. It takes 20 bytes:
  // flags at 0, delay at 4, the lengths of the colour and alpha planes at 8 and 12, and the
  // decoded size at 16.
  EXPECT_EQ(U32(file, 32) & kPpsFrameAlpha, 0u);
  EXPECT_EQ(U32(file, 32 + 12), 0u);  // plane-2 length
  ImageDesc got{};
  ASSERT_NE(DecodePpsImage(file.data(), file.size(), &got), 0u);
  for (std::uint32_t i = 0; i < got.byteSize; ++i)
    EXPECT_EQ(got.pixels[i], (i % 4 == 3) ? 0xFF : src.pixels[i]) << i;
  ClearImageDesc(&got);
  ClearImageDesc(&src);
}

TEST(PpsCodec, FrameChoiceAndHeaderFields) {
  // A second frame equal to the first is stored XORed: all zero, a handful of bytes.
  ImageDesc anim = MakeImage({"anim", kImgAlpha | kImgDurations, 2}, 16, 16, 5);
  // One frame is 16 * 16 * 4 = 1024 bytes, so this makes the second frame equal to the first.
  std::memcpy(anim.pixels + 1024, anim.pixels, 1024);
  const Bytes file = Encode(anim, 3);
  // The second header lies behind the first one's 20 bytes and its two planes, whose stored
  // lengths depend on the coding and must be read.
  const std::size_t f0 = 32, f1 = f0 + 20 + U32(file, f0 + 8) + U32(file, f0 + 12);
  EXPECT_EQ(U32(file, f0) & kPpsFrameXor, 0u);
  EXPECT_EQ(U32(file, f1), kPpsFrameXor | kPpsFrameAlpha);
  // XOR with an equal frame leaves zeros. By the run-length grammar 256 zero colours take 2 + 3
  // bytes and 256 zero alphas 2 + 1, eight in all.
  EXPECT_LT(U32(file, f1 + 8) + U32(file, f1 + 12), 16u);
  EXPECT_EQ(U32(file, f0 + 4), 40u);  // delays kept with several frames
  EXPECT_EQ(U32(file, f1 + 4), 50u);
  EXPECT_EQ(U32(file, 20), 2048u);    // pixel bytes
  EXPECT_EQ(U32(file, 24), file.size());

  EXPECT_EQ(Encode(anim, 0x103), file);  // only the method's low byte counts

  // Method 1 never XORs, even for equal frames.
  const Bytes raw = Encode(anim, 1);
  // Method 1 stores planes at full size, 256 * 3 + 256 = 1024 bytes, so the second header's place
  // can be worked out without reading lengths.
  EXPECT_EQ(U32(raw, 32 + 20 + 1024) & kPpsFrameXor, 0u);

  // One frame: delay 0 even though the desc carries a duration.
  ImageDesc single = MakeImage({"one", kImgDurations, 1}, 4, 4, 6);
  const Bytes one = Encode(single, 6);
  EXPECT_EQ(U32(one, 32 + 4), 0u);
  // Method 6 marks how the colour plane was coded: noise compresses worse than it run-length codes.
  EXPECT_NE(U32(one, 32) & (kPpsFrameRle | kPpsFrameZlib), 0u);
  ClearImageDesc(&anim);
  ClearImageDesc(&single);
}

TEST(PpsCodec, MethodSixPrefersRunLengthOnATieAndZlibWhenSmaller) {
  // 1 x 1 opaque pixel: run-length literal is 4 bytes, zlib is longer.
  ImageDesc tiny = MakeImage({"tiny", 0, 1}, 1, 1, 1);
  Bytes file = Encode(tiny, 6);
  EXPECT_EQ(U32(file, 32) & (kPpsFrameRle | kPpsFrameZlib), kPpsFrameRle);
  // A long noisy-but-repetitive plane: zlib wins.
  ImageDesc big{};
  big.width = 256;
  big.height = 64;
  big.frameCount = 1;
  big.byteSize = 256 * 64 * 4;
  big.pixels = static_cast<std::uint8_t*>(AllocImageBlock(big.byteSize));
  // Four bytes further on, the value has moved by 52 % 11 = 8, so neighbouring pixels differ and
  // there are no runs to code. The colours do repeat after 11 pixels, which zlib can use. The 255
  // lands on alpha bytes, which an image without the alpha flag does not store.
  for (std::uint32_t i = 0; i < big.byteSize; ++i) big.pixels[i] = std::uint8_t((i * 13) % 11 + (i % 4 == 3) * 255);
  file = Encode(big, 6);
  EXPECT_EQ(U32(file, 32) & (kPpsFrameRle | kPpsFrameZlib), kPpsFrameZlib);
  ClearImageDesc(&tiny);
  ClearImageDesc(&big);
}

TEST(PpsCodec, ByteImageWithoutKeyFlagDecodesWithKey256) {
  ImageDesc src = MakeImage({"bytes", kImgPpsBytes, 1}, 3, 3, 2);
  // The key is dropped for want of kImgTransparent. The 256 that replaces it can match no byte
  // pixel.
  src.colourKey = 17;
  const Bytes file = Encode(src, 3);
  ImageDesc got{};
  ASSERT_NE(DecodePpsImage(file.data(), file.size(), &got), 0u);
  EXPECT_EQ(got.colourKey, 256u);
  ClearImageDesc(&got);
  ClearImageDesc(&src);
}

TEST(PpsCodec, DamagedBlocksAreRefusedAndLeaveTheDescAlone) {
  ImageDesc src = MakeImage({"rgba", kImgAlpha | kImgDurations, 2}, 9, 7, 11);
  const Bytes good3 = Encode(src, 3);
  const Bytes good5 = Encode(src, 5);
  ImageDesc palImage = MakeImage({"pal", kImgIndexed, 1}, 9, 7, 12);
  const Bytes goodPal = Encode(palImage, 4);
  // These are constants, so the lambdas below can use them without a capture; with one they would
  // not convert to the plain function pointer in Damage.
  const std::size_t frame0 = 32, plane1 = frame0 + 20;

  struct Damage {
    const char* name;
    const Bytes* base;
    void (*apply)(Bytes&);
  };
  // The header offsets used here: method at 3, flags at 4, frame count at 8, width at 10, height
  // at 12, pixel total at 20, file length at 24, palette count at 28. A palette puts the first
  // frame at 32 + 768. Cases that change the size on purpose also correct the length at 24, so
  // that the check they aim at is reached. "Plane lengths wrap" relies on 0xFFFFFFF0 + 0x20 being
  // 0x10 in 32 bits.
  const Damage cases[] = {
      {"not pps", &good3, [](Bytes& b) { b[0] = 'q'; }},
      {"short header", &good3, [](Bytes& b) { b.resize(20); }},
      {"file length past the block", &good3, [](Bytes& b) { SetU32(b, 24, std::uint32_t(b.size() + 1)); }},
      {"truncated in the last plane", &good3, [](Bytes& b) { b.resize(b.size() - 3); SetU32(b, 24, std::uint32_t(b.size())); }},
      {"zero width", &good3, [](Bytes& b) { b[10] = b[11] = 0; }},
      {"zero frames", &good3, [](Bytes& b) { b[8] = b[9] = 0; }},
      {"pixel total too small", &good3, [](Bytes& b) { SetU32(b, 20, U32(b, 20) - 4); }},
      {"pixel total overflows", &good3, [](Bytes& b) { b[10] = b[11] = b[12] = b[13] = 0xFF; SetU32(b, 20, 0xFFFFFFFC); }},
      {"frame decoded size wrong", &good3, [](Bytes& b) { SetU32(b, frame0 + 16, U32(b, frame0 + 16) + 4); }},
      {"plane-1 length past the end", &good3, [](Bytes& b) { SetU32(b, frame0 + 8, 0x7FFFFFF0); }},
      {"plane lengths wrap", &good3, [](Bytes& b) { SetU32(b, frame0 + 8, 0xFFFFFFF0); SetU32(b, frame0 + 12, 0x20); }},
      {"run count past the plane", &good3, [](Bytes& b) { b[plane1] = 0xFE; b[plane1 + 1] = 0xFF; }},
      {"palette frame with an alpha plane", &goodPal, [](Bytes& b) { SetU32(b, 32 + 768, kPpsFrameBytes | kPpsFrameAlpha); }},
      {"palette frame flagged as colour", &goodPal, [](Bytes& b) { SetU32(b, 32 + 768, 0); }},
      {"palette count zero", &goodPal, [](Bytes& b) { b[28] = b[29] = 0; }},
      {"palette count too large", &goodPal, [](Bytes& b) { b[28] = 0x01; b[29] = 0x01; }},
      {"bad zlib data", &good5, [](Bytes& b) { for (int i = 2; i < 10; ++i) b[plane1 + i] ^= 0x5A; }},
      {"zlib plane short", &good5, [](Bytes& b) {
         // A valid stream of too few bytes.
         std::uint8_t small[4] = {1, 2, 3, 4};
         Bytes z(64);
         uLongf n = 64;
         compress(z.data(), &n, small, 4);
         const std::uint32_t old = U32(b, frame0 + 8);
         // Saved before the cut: the alpha plane and the second frame go back behind the new
         // stream. With the lengths corrected as well, the one thing wrong is that the plane
         // decodes to 4 bytes instead of 9 * 7 * 3 = 189.
         Bytes tail(b.begin() + std::ptrdiff_t(plane1 + old), b.end());
         b.resize(plane1);
         b.insert(b.end(), z.begin(), z.begin() + std::ptrdiff_t(n));
         b.insert(b.end(), tail.begin(), tail.end());
         SetU32(b, frame0 + 8, std::uint32_t(n));
         SetU32(b, 24, std::uint32_t(b.size()));
       }},
      {"method six without coding flag", &good5, [](Bytes& b) { b[3] = 6; }},
      {"pair trailer missing", &good3, [](Bytes& b) { SetU32(b, 4, U32(b, 4) | kPpsPairTrailer); }},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damage does not add up.
    Bytes b = *c.base;
    c.apply(b);
    ImageDesc got{};
    // A marker: a refused block must leave the desc untouched, not even reset to zero.
    got.serial = 42;
    EXPECT_EQ(DecodePpsImage(b.data(), b.size(), &got), 0u);
    EXPECT_EQ(got.serial, 42u);
    EXPECT_EQ(got.pixels, nullptr);
    EXPECT_EQ(got.width, 0);
  }
  ClearImageDesc(&src);
  ClearImageDesc(&palImage);
}

TEST(PpsCodec, SaveWritesTheWholeBlockAndRefusesOtherData) {
  ImageDesc src = MakeImage({"rgb", 0, 1}, 6, 5, 8);
  std::uint8_t* block = EncodePpsImage(&src, nullptr, 6);
  ASSERT_NE(block, nullptr);
  char tmpl[] = "/tmp/ppsXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/out.pps";
  EXPECT_EQ(SavePpsImage(block, path.c_str()), 1);
  const auto written = plat::ReadWholeFile(path);
  ASSERT_TRUE(written.has_value());
  std::uint32_t len;
  std::memcpy(&len, block + 24, 4);
  ASSERT_EQ(written->size(), len);
  EXPECT_EQ(std::memcmp(written->data(), block, len), 0);

  block[1] = 'x';
  // The signature is checked before the file is created, so no empty file is left behind.
  EXPECT_EQ(SavePpsImage(block, (std::string(tmpl) + "/no.pps").c_str()), 0);
  EXPECT_FALSE(plat::FileExists(std::string(tmpl) + "/no.pps"));
  // With the signature restored, the missing folder is the only reason left for the next save to
  // fail.
  block[1] = 'p';
  EXPECT_EQ(SavePpsImage(block, (std::string(tmpl) + "/missing/dir/x.pps").c_str()), 0);
  plat::RemoveFile(path);
  // A directory can be removed only when empty, so the file in it goes first.
  std::remove(tmpl);
  FreeImageBlock(block);
  ClearImageDesc(&src);
}

}  // namespace
