// The executable's own resources: the six WAV sounds (type "sound") and the window icon (type
// "icon"), embedded in the program. The bytes are whole files: RIFF PCM and an icon directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zres {

inline constexpr int kWindowIcon = 128;
inline constexpr int kFirstSound = 29010;
inline constexpr int kLastSound = 29015;

inline constexpr std::string_view kSoundType = "sound";
inline constexpr std::string_view kIconType = "icon";

struct ResBlob {
  int id;
  const char* type;
  const std::uint8_t* data;
  std::size_t size;
};

// Null when the program has no resource with that id (and type).
const ResBlob* FindResource(int id);
const ResBlob* FindResource(int id, std::string_view type);

}  // namespace zres
