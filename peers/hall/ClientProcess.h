// The client process the hall starts: a plain argument vector (never a shell), and a look at
// whether it has ended that never blocks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zhall {

class ClientProcess {
 public:
  ClientProcess() = default;
  ~ClientProcess();  // reaps an ended child; a running one is left to run
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Starts `program` (native path) with argv = {program, args...}; false with `error` set when
  // it cannot be started. With searchPath a bare name is looked up in PATH.
  bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
             bool searchPath = false);
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // True once the process has ended (reaped here); its exit status then in exitCode().
  bool Poll();
  // Polls until the process ends or timeoutMs passes.
  bool WaitFor(std::uint32_t timeoutMs);
  bool ended() const { return ended_; }
  // The exit code, or 128 + signal number for a process ended by a signal.
  int exitCode() const { return exitCode_; }
  // Asks the process to end (SIGTERM).
  void Terminate();
  // Once the process has ended: ready to start another.
  void Reset();

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = 0;
};

}  // namespace zhall
