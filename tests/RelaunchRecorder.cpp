// Stands in for the client program when a test's client starts itself again: writes the count of
// its arguments and each argument, one a line, to the file named by ZELK_RELAUNCH_RECORD (whole,
// through a temporary file, so a reader never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* path = std::getenv("ZELK_RELAUNCH_RECORD");
  if (!path) return 2;
  const std::string part = std::string(path) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "w");
  if (!f) return 3;
  std::fprintf(f, "%d\n", argc);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return std::rename(part.c_str(), path) == 0 ? 0 : 4;
}
