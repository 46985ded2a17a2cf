// The desktop opener: posix_spawnp with an argument vector; a detached thread reaps the child.
#include "platform/shell/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <string>
#include <thread>

#include "platform/core/Gbk.h"
#include "platform/core/Log.h"

extern char** environ;

namespace plat {
namespace {

constexpr std::size_t kMaxTarget = 4096;

bool IsSafeTarget(std::string_view t) {
  if (t.empty() || t.size() > kMaxTarget || t.front() == '-') return false;
  for (unsigned char c : t) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool OpenWithDesktop(std::string_view gbkTarget) {
  if (!IsSafeTarget(gbkTarget)) {
    Trace("desktop open: target refused");
    return false;
  }
  std::string program = "xdg-open";
  std::string target = GbkToUtf8(gbkTarget);
  char* argv[] = {program.data(), target.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    Trace("desktop open: xdg-open cannot be started");
    return false;
  }
  // The opener may run the browser in the foreground: only this thread waits for it.
  std::thread([pid] {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got != pid) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      Trace("desktop open: xdg-open failed with status " + std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
      Trace("desktop open: xdg-open ended by signal " + std::to_string(WTERMSIG(status)));
    }
  }).detach();
  return true;
}

}  // namespace plat
