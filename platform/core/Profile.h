// INI profile files with the semantics of the Windows profile functions, which every configuration
// file of the program goes through.
//
// - Section and key names compare case-insensitively (ASCII); the first matching section wins.
// - Whitespace around names and values is trimmed; a value wrapped in one pair of quotes loses them.
// - Values are kept byte for byte (GBK).
// - A missing or unreadable file reads as empty; a malformed line is skipped.
// - Writes rewrite the file (created on first write); writers in one process are serialized.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

std::string GetProfileString(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view defaultValue = {});

// The leading decimal integer of the value (optional sign); 0 when the value has none;
// `defaultValue` when the key is absent.
int GetProfileInt(std::string_view file, std::string_view section, std::string_view key, int defaultValue);

// value == nullptr deletes the key; key == nullptr deletes the whole section.
bool WriteProfileString(std::string_view file, std::string_view section, const char* key, const char* value);

std::vector<std::string> GetProfileSectionNames(std::string_view file);
std::vector<std::string> GetProfileKeys(std::string_view file, std::string_view section);

}  // namespace plat
