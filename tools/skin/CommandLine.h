// The command line of zelk-skin: the program folder and the optional looks at the skin. Anything
// else (an unknown option, a missing value, a second folder) is an error, so that a word meant as
// an option never becomes a folder the whole skin is written into.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace skin {

struct CommandLine {
  bool help = false;
  std::string folder;                                      // UTF-8, as given
  std::vector<std::pair<std::string, std::string>> dumps;  // --dump <image name> <file.png>
  std::vector<std::string> all;                            // --all <file prefix>
  std::vector<std::string> sheets;                         // --sheet <file.png>
  std::string error;                                       // empty when the line is good
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

inline constexpr const char* kUsage =
    "usage: zelk-skin <program folder> [--sheet <file.png>] [--all <prefix>] [--dump <image> <file.png>]\n"
    "       zelk-skin --help\n"
    "Draws the skin (images, fonts, sounds, packs) and writes it into the program folder.\n";

}  // namespace skin
