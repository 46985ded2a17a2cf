// A virtual X server for the display tests, and a fixture that points SDL at it (the test is
// skipped when Xvfb cannot start).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace plat::test {

class XServer {
 public:
  // Starts Xvfb on the first free display number from 90; false when it does not come up.
  bool Start() {
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 250; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      struct stat st;
      if (stat(lock.c_str(), &st) == 0 || stat(sock.c_str(), &st) == 0) continue;
      const std::string name = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        int devnull = open("/dev/null", 1);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
        _exit(127);
      }
      if (pid_ < 0) return false;
      for (int i = 0; i < 100; ++i) {  // up to 5 s
        if (stat(sock.c_str(), &st) == 0) {
          display_ = name;
          return true;
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;  // it ended (no Xvfb, or the number was taken after all): try the next one
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid_ > 0) Stop();
      if (errno == ENOENT) return false;
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  ~XServer() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Every test of a fixture derived from this runs with the SDL back end on the suite's server.
class XDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer;
    if (!server_->Start()) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "Xvfb could not be started (is the xvfb package installed?)";
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("ZELK_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override { setenv("ZELK_DISPLAY", "headless", 1); }

  static inline XServer* server_ = nullptr;
};

}  // namespace plat::test
