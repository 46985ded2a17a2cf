// Shortening a GBK text into a fixed buffer with a ".." mark, never cutting a two-byte character.
#pragma once

#include <cstddef>

// Copies the zero-terminated GBK `source` into `target` of `size` bytes. A text shorter than size
// is copied whole; a longer one (or one exactly size long, which would leave no room for the zero)
// becomes size - 1 bytes ending in ".." or "." and its zero. Nothing but the zero is written when
// size is below 4; nothing at all when it is 0.
void ShortenText(const char* source, char* target, std::size_t size);
