// The CRC-32 computed on a worker thread that drives a progress bar: the bar's window gets its
// range and positions, the bar's parent the result. The transport computes in place (PexCrc32.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pexlib/PexCrc32.h"
#include "platform/msg/Message.h"

// Posted (never sent) to the progress window and to its parent.
inline constexpr std::uint32_t kPexProgressSetPos = 1026;    // wParam: 0, then the percentage done
inline constexpr std::uint32_t kPexProgressSetRange = 1030;  // lParam: 100, once at the start
inline constexpr std::uint32_t kPexCrcDone = 0xADB1;         // to the parent: wParam the tag, lParam the CRC
inline constexpr std::size_t kPexCrcPiece = 102400;

// 0 when bytes is null or count is 0. When `progressWindow` is not a live window, the CRC-32 of
// the bytes, computed at once. Otherwise a worker thread computes it over a private copy of the
// bytes and the result is a non-zero tag that the completion message carries (0 when the thread
// cannot be started). The worker frees its copy and ends by itself; each post is made only while
// the window still exists, so the window may go meanwhile.
std::uintptr_t PexCrc32(const PexCrcTable& table, const void* bytes, std::size_t count, plat::Hwnd progressWindow);
