/*
 * Starts one child process with posix_spawn and looks after it with waitpid. The pid and the ended
 * flag decide what each method may do: Start sets them, Poll reaps the child and keeps its exit
 * code, and WaitFor, Reset and the destructor go through Poll. An ended child still counts as
 * started, so Reset must come before a second Start.
 */
#include "peers/hall/ClientProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>

extern char** environ;

namespace zhall {

ClientProcess::~ClientProcess() {
  if (started() && !ended_) Poll();
}

bool ClientProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
                          bool searchPath) {
  if (started()) {
    error = "the client is already running";
    return false;
  }
  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  // These pointers point into argvText, so it must be complete before this and stay alive until
  // the spawn call returns.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child starts with no blocked signals and the usual handling of those the hall changes.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno. pid_ is still unset here, so
  // Start may be tried again.
  if (rc != 0) {
    error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  ended_ = false;
  return true;
}

bool ClientProcess::Poll() {
  if (!started()) return false;
  if (ended_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r < 0) {
    // Not our child any more (reaped elsewhere): it has ended all the same.
    ended_ = true;
    exitCode_ = -1;
    return true;
  }
  ended_ = true;
  // An exit with code 3 gives 3; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return true;
}

bool ClientProcess::WaitFor(std::uint32_t timeoutMs) {
  // Real time, whatever clock the program runs on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Poll comes before the deadline check, so a timeout of 0 still looks once.
  while (!Poll()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void ClientProcess::Terminate() {
  // A reaped pid may by now belong to another process, so no signal goes out once ended_ is set.
  if (started() && !ended_) kill(pid_, SIGTERM);
}

void ClientProcess::Reset() {
  if (started() && !Poll()) return;
  pid_ = -1;
  ended_ = false;
  exitCode_ = 0;
}

}  // namespace zhall
