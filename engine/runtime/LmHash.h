// The three 32-bit string hashes that make a resource key. Resources are found by the key of
// their name (GBK bytes), never by the text once registered.
#pragma once

#include <cstdint>
#include <string_view>

std::uint32_t RSHash(std::string_view text);   // non-negative (31 bits)
std::uint32_t JSHash(std::string_view text);   // non-negative (31 bits)
std::uint32_t X31Hash(std::string_view text);  // all 32 bits
// The hash of a file or class extension such as ".png" or ".imge".
inline std::uint32_t TypeHash(std::string_view text) { return RSHash(text); }

struct ResourceKey {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;

  friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
};

ResourceKey MakeResourceKey(std::string_view text);
// Ordered as the unsigned triple (a, then b, then c).
bool CompareResourceKey(const ResourceKey& x, const ResourceKey& y);

struct ResourceKeyLess {
  bool operator()(const ResourceKey& x, const ResourceKey& y) const { return CompareResourceKey(x, y); }
};
