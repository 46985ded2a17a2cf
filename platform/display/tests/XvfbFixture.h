// A virtual X server for the display tests, and a fixture that points SDL at it (the test is
// skipped when Xvfb cannot start). With ZELK_TEST_WM naming a window manager (the display tests
// run once bare and once with "openbox"), the server gets that manager too, as a desktop has.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace plat::test {

class XServer {
 public:
  // Starts Xvfb on a display number it picks itself (-displayfd); false when it does not come up
  // within five seconds.
  bool Start(const char* screen = "800x600x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its server with it
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // it ended without a display
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    const char* wm = std::getenv("ZELK_TEST_WM");
    if (wm && *wm && !StartWindowManager(wm)) {
      ADD_FAILURE() << "the window manager " << wm << " did not start on " << display_;
      Stop();
      return false;
    }
    return true;
  }
  // True when a window manager runs on the server.
  bool managed() const { return wm_ > 0; }
  void Stop() {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
    wm_ = -1;
    if (!ready_.empty()) std::filesystem::remove(ready_);
    ready_.clear();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  ~XServer() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  // The manager runs its start-up command once it manages the screen: that command marks a file.
  bool StartWindowManager(const std::string& name) {
    ready_ = (std::filesystem::temp_directory_path() /
              ("zelk-wm-" + std::to_string(getpid()) + "-" + display_.substr(1) + ".up"))
                 .string();
    std::filesystem::remove(ready_);
    const std::string startup = "touch " + ready_;
    wm_ = fork();
    if (wm_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      setenv("DISPLAY", display_.c_str(), 1);
      execlp(name.c_str(), name.c_str(), "--sm-disable", "--startup", startup.c_str(), nullptr);
      _exit(127);
    }
    if (wm_ < 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (std::filesystem::exists(ready_)) return true;
      if (waitpid(wm_, nullptr, WNOHANG) == wm_) break;  // it ended: not installed, or refused
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(wm_, nullptr, WNOHANG) == 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
    wm_ = -1;
    return false;
  }

  pid_t wm_ = -1;
  std::string ready_;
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
