/*
 * Turns the arguments into a CommandLine in one pass, left to right. The first problem ends the
 * pass and is reported in the error field, beside whatever was parsed before it, so error has to
 * be checked before folder is used.
 */
#include "tools/skin/CommandLine.h"

namespace skin {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  auto fail = [&line](std::string why) {
    line.error = std::move(why);
    return line;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::size_t left = args.size() - i - 1;
    if (a == "--help" || a == "-h") {
      line.help = true;
    } else if (a == "--sheet" || a == "--all") {
      if (left < 1) return fail(a + " needs a file name");
      (a == "--sheet" ? line.sheets : line.all).push_back(args[++i]);
    } else if (a == "--dump") {
      if (left < 2) return fail("--dump needs an image name and a file name");
      line.dumps.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a);
    } else if (line.folder.empty()) {
      // An empty folder field means none was given yet, so an empty argument is refused here
      // instead of being stored.
      if (a.empty()) return fail("the program folder is empty");
      line.folder = a;
    } else {
      return fail("one program folder only (also given: " + a + ")");
    }
  }
  if (!line.help && line.folder.empty()) return fail("no program folder");
  return line;
}

}  // namespace skin
