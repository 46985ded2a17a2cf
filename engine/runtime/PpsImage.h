// The engine's own image container: frames of equal size as 32-bit pixels or palette indexes, each
// stored as a colour plane and an alpha plane, raw, run-length coded or zlib-compressed, optionally
// XORed with the frame before. Memory only; the resource layer reads the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/runtime/ImageRecords.h"

constexpr std::size_t kPpsHeaderSize = 32;
constexpr std::size_t kPpsFrameHeaderSize = 20;
constexpr std::size_t kPpsExtensionSize = 32;
// Image flag of the file only: a 4-byte pair trailer (the stretch offsets) follows the last frame.
constexpr std::uint32_t kPpsPairTrailer = 0x20;

// Frame flags.
enum : std::uint32_t {
  kPpsFrameBytes = 0x1,
  kPpsFrameAlpha = 0x4,
  kPpsFrameRle = 0x10,
  kPpsFrameZlib = 0x20,
  kPpsFrameXor = 0x40,
};

// The largest pixel block a pps file may ask for; a file is outside input.
constexpr std::uint32_t kPpsMaxPixelBytes = 512u << 20;

// A whole pps block, allocated with AllocImageBlock; its length is the header's file-length field.
// Null when the desc has no pixels for its frames.
std::uint8_t* EncodePpsImage(const ImageDesc* desc, const void* extensionBlock, int method);

// Fills `desc` from a pps block of `size` bytes. Returns the pixel-byte count, or 0 when the block
// is not pps or is damaged; `desc` is changed only on success.
std::uint32_t DecodePpsImage(const void* data, std::size_t size, ImageDesc* desc);

// Writes the block (file-length bytes) to `path`; 1 on success.
int SavePpsImage(const void* data, const char* path);

// Plane coders, also used on their own by tests and tools.
std::vector<std::uint8_t> EncodePpsRle8(const std::uint8_t* elements, std::size_t count);
std::vector<std::uint8_t> EncodePpsRle24(const std::uint8_t* elements, std::size_t count);
std::vector<std::uint8_t> CompressPpsPlane(const std::uint8_t* plane, std::size_t bytes);
// Decodes a run-length plane of `elementBytes`-byte elements into exactly `outBytes` bytes; false
// when a packet runs past the input or the output, or the output is not filled.
bool DecodePpsPlane(const std::uint8_t* in, std::size_t inBytes, std::size_t elementBytes,
                    std::uint8_t* out, std::size_t outBytes);
