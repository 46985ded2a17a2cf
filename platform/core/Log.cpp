#include "platform/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/core/Gbk.h"

namespace plat {

void Trace(std::string_view gbkText) {
  static const bool quiet = std::getenv("ZELK_QUIET") != nullptr;
  if (quiet) return;
  std::string line = GbkToUtf8(gbkText);
  line.push_back('\n');
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace plat
