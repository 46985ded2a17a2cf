// How a file becomes a resource name: its title followed by the class extension of its
// lower-cased extension ("Button.png" -> "Button.imge"), and the type and class hashes kept with
// each resource. Loose files and pack entries are named the same way, so they collide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/runtime/LmHash.h"

// The class extension for a lower-cased file extension (".png" -> ".imge"); any extension outside
// the table is its own class extension.
std::string ResourceClassExtension(std::string_view lowerExt);
// The class hash for a type hash; a type outside the class table is its own class.
std::uint32_t ResourceClassHash(std::uint32_t typeHash);
// title (or `title` when given) + the class extension of the path's extension.
std::string ResourceNameOf(std::string_view path, const char* title = nullptr);
// The key of a file's resource name, and the type hash of its extension.
inline ResourceKey ResourceKeyOf(std::string_view path) { return MakeResourceKey(ResourceNameOf(path)); }
std::uint32_t ResourceTypeHashOf(std::string_view path);
