// pps codec. Sections: byte helpers; plane coders (run-length, zlib, best of both); frame coder and
// encoder; plane and frame decoders and the checked decoder; the file writer.
// A pps block is outside input: the decoder checks every header field, length and packet against
// the block and the plane it fills before it touches memory, and refuses the whole image otherwise.
#include "engine/runtime/PpsImage.h"

#include <zlib.h>

#include <cstring>
#include <string_view>

#include "engine/runtime/LmUtil.h"

namespace {

// Writes the low 16 bits, lowest byte first: 0x1234 becomes 34 12. Higher bits are dropped, which
// Put32 relies on.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
std::uint32_t Get16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// A packet length has 14 bits, 6 in the first byte and 8 in an optional second one, hence 2^14 -
// 1.
constexpr std::size_t kMaxPacket = 16383;

// Packs `n` elements of `eb` bytes into runs and literal stretches. The bytes 5 5 5 7 8 get the
// marks 6 6 6 0 0, which makes a run of 3 and a literal of 2, written as 0C 05 09 07 08.
std::vector<std::uint8_t> EncodeRle(const std::uint8_t* e, std::size_t n, std::size_t eb) {
  std::vector<std::uint8_t> out;
  if (n == 0) return out;
  // A non-zero mark says the element equals a neighbour, and which value it has.
  std::vector<std::uint32_t> mark(n, 0);
  for (std::size_t k = 1; k < n; ++k) {
    if (std::memcmp(e + (k - 1) * eb, e + k * eb, eb) != 0) continue;
    const std::uint8_t* p = e + k * eb;
    // The added 1, or the bit above the 24 colour bits, keeps the mark of a zero-valued element
    // from being 0, which stands for no equal neighbour.
    const std::uint32_t v = eb == 1 ? std::uint32_t(p[0]) + 1
                                    : (p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16) | 0x1000000u;
    mark[k - 1] = mark[k] = v;
  }
  struct Segment {
    std::size_t start, length;
    bool run;
  };
  std::vector<Segment> segments;
  std::size_t start = 0, length = 1;
  for (std::size_t k = 1; k < n; ++k) {
    // Neighbouring elements with the same mark belong together: equal values form a run and
    // unmatched ones form a literal. A stretch beyond the packet limit continues in a new segment.
    if (mark[k] == mark[k - 1] && length < kMaxPacket) {
      ++length;
    } else {
      segments.push_back({start, length, mark[start] != 0});
      start = k;
      length = 1;
    }
  }
  segments.push_back({start, length, mark[start] != 0});
  std::size_t total = 0;
  // Has to count exactly what the loop below writes, since that loop stores through a bare
  // pointer.
  for (const Segment& s : segments) total += (s.length < 64 ? 1 : 2) + (s.run ? eb : s.length * eb);
  out.resize(total);
  std::uint8_t* w = out.data();
  for (const Segment& s : segments) {
    // Bit 0 marks a literal and bit 1 a second length byte. A run of 100 is written as 0x92 0x01:
    // 100 & 63 is 36, shifted to 144, plus 2, followed by 100 >> 6.
    const std::uint32_t op = (s.run ? 0 : 1) | (s.length < 64 ? 0 : 2);
    *w++ = std::uint8_t(((s.length & 63) << 2) | op);
    if (s.length >= 64) *w++ = std::uint8_t(s.length >> 6);
    const std::size_t bytes = s.run ? eb : s.length * eb;
    std::memcpy(w, e + s.start * eb, bytes);
    w += bytes;
  }
  return out;
}

// The stream must expand to exactly `outBytes`; a shorter result is refused as well as a longer
// one.
bool Inflate(const std::uint8_t* in, std::size_t inBytes, std::uint8_t* out, std::size_t outBytes) {
  uLongf got = uLongf(outBytes);
  if (uncompress(out, &got, in, uLong(inBytes)) != Z_OK) return false;
  return got == outBytes;
}

// `decoded` is the size of the frame before coding. plane1 holds the colours or the raw frame,
// plane2 only alpha, and Coded() is what the encoder compares between candidates.
struct CodedFrame {
  std::uint32_t flags = 0;
  std::uint32_t delay = 0;
  std::uint32_t decoded = 0;
  std::vector<std::uint8_t> plane1, plane2;
  std::size_t Coded() const { return plane1.size() + plane2.size(); }
};

// Codes one frame of `decoded` bytes; `previous` non-null means the XOR candidate.
CodedFrame CodeFrame(const std::uint8_t* frame, const std::uint8_t* previous, std::uint32_t decoded,
                     std::size_t pixelCount, std::uint32_t imageFlags, int method) {
  const bool bytesImage = imageFlags & (kImgPpsBytes | kImgIndexed);
  const bool alpha = imageFlags & kImgAlpha;
  CodedFrame f;
  f.decoded = decoded;
  f.flags = bytesImage ? std::uint32_t(kPpsFrameBytes) : 0u;
  std::vector<std::uint8_t> xored;
  if (previous) {
    xored.assign(frame, frame + decoded);
    for (std::size_t i = 0; i < decoded; ++i) xored[i] ^= previous[i];
    // From here on the code reads the XORed copy, which is why `xored` is declared outside this
    // block.
    frame = xored.data();
    f.flags |= kPpsFrameXor;
  }
  if (alpha) f.flags |= kPpsFrameAlpha;
  if (method == 1) {
    f.plane1.assign(frame, frame + decoded);
    return f;
  }
  // Other methods yield a frame without planes, and DecodeFrame accepts such a frame without
  // reading pixels.
  if (method < 3 || method > 6) return f;

  std::vector<std::uint8_t> colour, alphaPlane;
  // Colour and alpha are split so that each plane is coded by itself: four-byte pixels give three
  // colour bytes, pairs give one index byte.
  if (!bytesImage) {
    colour.resize(pixelCount * 3);
    if (alpha) alphaPlane.resize(pixelCount);
    for (std::size_t i = 0; i < pixelCount; ++i) {
      std::memcpy(&colour[i * 3], frame + i * 4, 3);
      if (alpha) alphaPlane[i] = frame[i * 4 + 3];
    }
  } else if (alpha) {
    colour.resize(pixelCount);
    alphaPlane.resize(pixelCount);
    for (std::size_t i = 0; i < pixelCount; ++i) {
      colour[i] = frame[i * 2];
      alphaPlane[i] = frame[i * 2 + 1];
    }
  } else {
    colour.assign(frame, frame + pixelCount);
  }
  const std::size_t eb = bytesImage ? 1 : 3;
  // Methods 3 and 4 run-length code the colours, 5 uses zlib, and 6 tries both and notes the
  // smaller one in the frame flags. For equal sizes method 6 takes run-length.
  if (method == 3 || method == 4) {
    f.plane1 = EncodeRle(colour.data(), pixelCount, eb);
  } else if (method == 5) {
    f.plane1 = CompressPpsPlane(colour.data(), colour.size());
  } else {
    std::vector<std::uint8_t> rle = EncodeRle(colour.data(), pixelCount, eb);
    std::vector<std::uint8_t> z = CompressPpsPlane(colour.data(), colour.size());
    if (z.size() < rle.size()) {
      f.plane1 = std::move(z);
      f.flags |= kPpsFrameZlib;
    } else {
      f.plane1 = std::move(rle);
      f.flags |= kPpsFrameRle;
    }
  }
  if (alpha) {
    // Only method 3 run-length codes alpha; 4, 5 and 6 use zlib, and DecodeFrame makes the same
    // choice.
    f.plane2 = method == 3 ? EncodeRle(alphaPlane.data(), pixelCount, 1)
                           : CompressPpsPlane(alphaPlane.data(), alphaPlane.size());
  }
  return f;
}

// Decodes one frame's planes into `out` (`decoded` bytes, zero-filled by the caller).
bool DecodeFrame(const std::uint8_t* in, std::uint32_t frameFlags, std::size_t len1, std::size_t len2,
                 std::uint32_t imageFlags, int method, std::size_t pixelCount, std::uint8_t* out,
                 std::size_t decoded) {
  if (method == 1) {
    // A raw frame must fill the output exactly, as the copy below takes `decoded` bytes from the
    // input.
    if (len1 != decoded) return false;
    std::memcpy(out, in, decoded);
    return true;
  }
  if (method < 3 || method > 6) return true;  // such methods carry no pixels
  const bool bytesImage = imageFlags & (kImgPpsBytes | kImgIndexed);
  const bool frameBytes = frameFlags & kPpsFrameBytes;
  const bool alphaPlane = frameFlags & kPpsFrameAlpha;
  // The element size is taken from the image flags, so a frame that claims the other kind is
  // refused.
  if (frameBytes != bytesImage) return false;
  // The frame flag decides whether pairs are written, while the image flag decided how large `out`
  // is. If they differed, the pairs could run past the frame.
  if (bytesImage && alphaPlane != bool(imageFlags & kImgAlpha)) return false;
  bool colourZlib = method == 5;
  if (method == 6) {
    const std::uint32_t coding = frameFlags & (kPpsFrameRle | kPpsFrameZlib);
    // Method 6 needs exactly one of the two coding bits; none or both leaves the coding undecided.
    if (coding != kPpsFrameRle && coding != kPpsFrameZlib) return false;
    colourZlib = coding == kPpsFrameZlib;
  }
  const std::size_t eb = bytesImage ? 1 : 3;
  auto decodeColour = [&](std::uint8_t* to) {
    return colourZlib ? Inflate(in, len1, to, pixelCount * eb) : DecodePpsPlane(in, len1, eb, to, pixelCount * eb);
  };
  // Plain index bytes already have their final layout and can go straight to `out`. The other
  // layouts are decoded to separate planes first and then interleaved.
  if (bytesImage && !alphaPlane) return decodeColour(out);

  std::vector<std::uint8_t> colour(pixelCount * eb);
  std::vector<std::uint8_t> alpha;
  if (!decodeColour(colour.data())) return false;
  if (alphaPlane) {
    alpha.resize(pixelCount);
    // The alpha plane follows the colour plane directly; the caller has checked that both lengths
    // fit in the block.
    const std::uint8_t* a = in + len1;
    const bool ok = method == 3 ? DecodePpsPlane(a, len2, 1, alpha.data(), pixelCount)
                                : Inflate(a, len2, alpha.data(), pixelCount);
    if (!ok) return false;
  }
  if (bytesImage) {
    for (std::size_t i = 0; i < pixelCount; ++i) {
      out[i * 2] = colour[i];
      out[i * 2 + 1] = alpha[i];
    }
  } else {
    for (std::size_t i = 0; i < pixelCount; ++i) {
      std::memcpy(out + i * 4, &colour[i * 3], 3);
      // Without an alpha plane the fourth byte is filled in as opaque here, before the caller
      // undoes any XOR.
      out[i * 4 + 3] = alphaPlane ? alpha[i] : 0xFF;
    }
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePpsRle8(const std::uint8_t* elements, std::size_t count) {
  return EncodeRle(elements, count, 1);
}

// `count` is in elements of three bytes, so `elements` must hold 3 * count bytes.
std::vector<std::uint8_t> EncodePpsRle24(const std::uint8_t* elements, std::size_t count) {
  return EncodeRle(elements, count, 3);
}

std::vector<std::uint8_t> CompressPpsPlane(const std::uint8_t* plane, std::size_t bytes) {
  // compressBound gives the largest size zlib can need; the buffer is cut to the real size
  // afterwards.
  std::vector<std::uint8_t> out(compressBound(uLong(bytes)));
  uLongf got = uLongf(out.size());
  if (compress(out.data(), &got, plane, uLong(bytes)) != Z_OK) return {};
  out.resize(got);
  return out;
}

// Reverses EncodeRle. 0x92 0x01 05 with one-byte elements gives 100 fives: 0x92 >> 2 is 36, and
// the second byte adds 1 << 6.
bool DecodePpsPlane(const std::uint8_t* in, std::size_t inBytes, std::size_t eb, std::uint8_t* out,
                    std::size_t outBytes) {
  std::size_t r = 0, w = 0;
  while (r < inBytes) {
    const std::uint32_t c = in[r++];
    std::size_t n = c >> 2;
    if (c & 2) {
      if (r >= inBytes) return false;
      n |= std::size_t(in[r++]) << 6;
    }
    // `w` does not pass `outBytes` and `r` does not pass `inBytes`, so these subtractions cannot
    // wrap. Comparing against the space left must come before each copy.
    if (n * eb > outBytes - w) return false;
    if (c & 1) {
      if (n * eb > inBytes - r) return false;
      std::memcpy(out + w, in + r, n * eb);
      r += n * eb;
      w += n * eb;
    } else {
      // A run stores its element once, whatever its length, so only one element has to be left in
      // the input.
      if (eb > inBytes - r) return false;
      for (std::size_t i = 0; i < n; ++i, w += eb) std::memcpy(out + w, in + r, eb);
      r += eb;
    }
  }
  // Input that ends early leaves the plane partly filled, which counts as a failure.
  return w == outBytes;
}

// Codes the frames first, because the total size is needed for both the allocation and the header,
// and then writes the block. The caller owns the result, which comes from AllocImageBlock; null
// means an unusable descriptor, a size beyond 32 bits or no memory.
std::uint8_t* EncodePpsImage(const ImageDesc* desc, const void* extensionBlock, int method) {
  if (!desc || !desc->pixels || desc->width == 0 || desc->height == 0 || desc->frameCount == 0) return nullptr;
  method &= 0xFF;  // only the low byte is stored, so only it may decide the coding
  const std::size_t pixelCount = std::size_t(desc->width) * desc->height;
  const std::uint32_t decoded = std::uint32_t(pixelCount * ImagePixelBytes(*desc));
  if (desc->byteSize < decoded) return nullptr;
  const std::uint32_t flags = desc->flags;

  // This sum has to follow the writing code below step by step: header, extension or palette, then
  // each frame header with its planes, then the trailer.
  std::size_t size = kPpsHeaderSize;
  if (flags & kImgPpsBytes)
    size += kPpsExtensionSize;
  else if (flags & kImgIndexed)
    size += std::size_t(desc->paletteCount) * 3;

  std::vector<CodedFrame> frames;
  frames.reserve(desc->frameCount);
  const std::uint8_t* cursor = desc->pixels;
  const std::uint8_t* previous = nullptr;
  std::uint64_t pixelBytes = 0;
  for (std::uint32_t i = 0; i < desc->frameCount; ++i) {
    size += kPpsFrameHeaderSize;
    CodedFrame a = CodeFrame(cursor, nullptr, decoded, pixelCount, flags, method);
    // With no previous frame, or with method 1, the XOR candidate is never smaller.
    if (previous && method != 1) {
      CodedFrame b = CodeFrame(cursor, previous, decoded, pixelCount, flags, method);
      // The XOR form must be strictly smaller to win, so a tie keeps the frame that decodes
      // without its predecessor.
      if (b.Coded() < a.Coded()) a = std::move(b);
    }
    if (desc->frameCount > 1 && (flags & kImgDurations) && desc->durations) a.delay = desc->durations[i];
    pixelBytes += decoded;
    // Move on only while the next frame lies inside the pixel block.
    if (pixelBytes + decoded <= desc->byteSize) {
      previous = cursor;
      cursor += decoded;
    }
    size += a.Coded();
    frames.push_back(std::move(a));
  }
  if (flags & kPpsPairTrailer) size += 4;
  // The header stores both sizes in 32-bit fields.
  if (size > 0xFFFFFFFFu || pixelBytes > 0xFFFFFFFFu) return nullptr;

  auto* block = static_cast<std::uint8_t*>(AllocImageBlock(size));
  if (!block) return nullptr;
  std::uint8_t* p = block;
  std::memcpy(p, "pps", 3);
  p[3] = std::uint8_t(method);
  Put32(p + 4, flags);
  Put16(p + 8, desc->frameCount);
  Put16(p + 10, desc->width);
  Put16(p + 12, desc->height);
  Put32(p + 16, desc->colourKey);
  Put32(p + 20, std::uint32_t(pixelBytes));
  Put32(p + 24, std::uint32_t(size));
  Put16(p + 28, desc->paletteCount);
  p += kPpsHeaderSize;
  // The extension block takes precedence over a palette when both flags are set, as it does in the
  // size sum and in the decoder.
  if (flags & kImgPpsBytes) {
    if (extensionBlock) std::memcpy(p, extensionBlock, kPpsExtensionSize);
    p += kPpsExtensionSize;
  } else if (flags & kImgIndexed) {
    const std::size_t bytes = std::size_t(desc->paletteCount) * 3;
    if (desc->palette) std::memcpy(p, desc->palette, bytes);
    p += bytes;
  }
  for (const CodedFrame& f : frames) {
    // Five 32-bit words, in the order DecodePpsImage reads them: flags, delay, both plane lengths
    // and the decoded size.
    Put32(p, f.flags);
    Put32(p + 4, f.delay);
    Put32(p + 8, std::uint32_t(f.plane1.size()));
    Put32(p + 12, std::uint32_t(f.plane2.size()));
    Put32(p + 16, f.decoded);
    p += kPpsFrameHeaderSize;
    if (!f.plane1.empty()) std::memcpy(p, f.plane1.data(), f.plane1.size());
    p += f.plane1.size();
    if (!f.plane2.empty()) std::memcpy(p, f.plane2.data(), f.plane2.size());
    p += f.plane2.size();
  }
  if (flags & kPpsPairTrailer) {
    // X goes in the upper half and Y in the lower. The casts to 16 bits keep a negative Y from
    // spilling its sign into X: -1 and 2 give 0xFFFF0002.
    Put32(p, std::uint32_t(std::uint16_t(desc->stretchOffsetX)) << 16 | std::uint16_t(desc->stretchOffsetY));
  }
  return block;
}

// Returns the number of pixel bytes, or 0 on failure. `desc` is written only after the whole block
// has been accepted, and its buffers then belong to the caller.
std::uint32_t DecodePpsImage(const void* data, std::size_t size, ImageDesc* desc) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  if (!b || !desc || size < kPpsHeaderSize || std::memcmp(b, "pps", 3) != 0) return 0;
  const int method = b[3];
  const std::uint32_t flags = Get32(b + 4);
  const std::uint32_t frameCount = Get16(b + 8);
  const std::uint32_t width = Get16(b + 10);
  const std::uint32_t height = Get16(b + 12);
  std::uint32_t colourKey = Get32(b + 16);
  const std::uint32_t pixelBytes = Get32(b + 20);
  const std::uint32_t fileLength = Get32(b + 24);
  const std::uint32_t paletteCount = Get16(b + 28);
  // The input may be longer than the block says; reading stops at `fileLength` and the rest is
  // ignored.
  if (fileLength < kPpsHeaderSize || fileLength > size) return 0;
  if (width == 0 || height == 0 || frameCount == 0) return 0;
  const bool bytesImage = flags & (kImgPpsBytes | kImgIndexed);
  const std::uint64_t pixelCount = std::uint64_t(width) * height;
  // Worked out in 64 bits: three 16-bit factors and 4 bytes per pixel stay below 2^50, so the
  // comparison with the stored size cannot be fooled by a wrap.
  const std::uint64_t decoded = pixelCount * (bytesImage ? ((flags & kImgAlpha) ? 2 : 1) : 4);
  if (std::uint64_t(pixelBytes) != decoded * frameCount || pixelBytes > kPpsMaxPixelBytes) return 0;

  std::size_t at = kPpsHeaderSize;
  const std::size_t end = fileLength;
  std::size_t paletteBytes = 0;
  if (flags & kImgPpsBytes) {
    paletteBytes = kPpsExtensionSize;
  } else if (flags & kImgIndexed) {
    if (paletteCount == 0 || paletteCount > 256) return 0;
    paletteBytes = std::size_t(paletteCount) * 3;
  }
  // `at` stays at or below `end` throughout, which keeps each `end - at` from wrapping.
  if (paletteBytes > end - at) return 0;
  const std::uint8_t* paletteAt = b + at;
  at += paletteBytes;

  auto* pixels = static_cast<std::uint8_t*>(AllocImageBlock(pixelBytes));
  std::uint8_t* palette = paletteBytes ? static_cast<std::uint8_t*>(AllocImageBlock(paletteBytes)) : nullptr;
  std::uint32_t* durations =
      (flags & kImgDurations) ? static_cast<std::uint32_t*>(AllocImageBlock(std::size_t(frameCount) * 4)) : nullptr;
  // Releases whatever was allocated so far; each later refusal has to leave through here or the
  // buffers leak.
  auto fail = [&]() -> std::uint32_t {
    FreeImageBlock(pixels);
    FreeImageBlock(palette);
    FreeImageBlock(durations);
    return 0;
  };
  if (!pixels || (paletteBytes && !palette) || ((flags & kImgDurations) && !durations)) return fail();
  if (palette) std::memcpy(palette, paletteAt, paletteBytes);

  std::uint8_t* out = pixels;
  const std::uint8_t* previous = nullptr;
  for (std::uint32_t i = 0; i < frameCount; ++i) {
    if (kPpsFrameHeaderSize > end - at) return fail();
    const std::uint8_t* fh = b + at;
    const std::uint32_t frameFlags = Get32(fh);
    const std::uint32_t delay = Get32(fh + 4);
    // The lengths are held in 64 bits so that their sum cannot wrap: 0xFFFFFFFF + 1 would be 0 in
    // 32 bits and pass the check below.
    const std::uint64_t len1 = Get32(fh + 8), len2 = Get32(fh + 12);
    // Each frame must state the size worked out from the header, because `out` advances by that
    // amount.
    if (Get32(fh + 16) != decoded) return fail();
    at += kPpsFrameHeaderSize;
    if (len1 + len2 > end - at) return fail();
    if (!DecodeFrame(b + at, frameFlags, std::size_t(len1), std::size_t(len2), flags, method,
                     std::size_t(pixelCount), out, std::size_t(decoded)))
      return fail();
    // Undoes the XOR against the previous frame, which is already restored at this point, so
    // frames have to be decoded in order. The flag has no effect on the first frame.
    if (previous && (frameFlags & kPpsFrameXor)) {
      for (std::size_t k = 0; k < decoded; ++k) out[k] ^= previous[k];
    }
    if (durations) durations[i] = delay;
    at += std::size_t(len1 + len2);
    previous = out;
    out += decoded;
  }
  std::int16_t pairX = 0, pairY = 0;
  if (flags & kPpsPairTrailer) {
    if (4 > end - at) return fail();
    const std::uint32_t pair = Get32(b + at);
    // The casts through 16 bits bring the sign back: an upper half of 0xFFFF becomes -1.
    pairX = std::int16_t(std::uint16_t(pair >> 16));
    pairY = std::int16_t(std::uint16_t(pair));
  }
  if ((flags & kImgPpsBytes) && !(flags & kImgTransparent)) colourKey = kNoColourKeyIndex;

  desc->width = std::uint16_t(width);
  desc->height = std::uint16_t(height);
  desc->pixels = pixels;
  desc->byteSize = pixelBytes;
  desc->colourKey = colourKey;
  desc->frameCount = std::uint16_t(frameCount);
  desc->flags = flags;
  desc->palette = palette;
  desc->paletteCount = std::uint16_t(paletteCount);
  // Durations and stretch offsets are written only when the block carries them. Otherwise `desc`
  // keeps its former values, so pass a freshly cleared one.
  if (durations) desc->durations = durations;
  if (flags & kPpsPairTrailer) {
    desc->stretchOffsetX = pairX;
    desc->stretchOffsetY = pairY;
  }
  return pixelBytes;
}

// No size is passed in: the length comes from the block's own header, so `data` must point at a
// complete block such as EncodePpsImage returns.
int SavePpsImage(const void* data, const char* path) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  if (!b || !path || std::memcmp(b, "pps", 3) != 0) return 0;
  const std::uint32_t length = Get32(b + 24);
  if (length < kPpsHeaderSize) return 0;
  return WriteWholeFile(path, b, length) ? 1 : 0;
}
