// Test support: a private temporary folder per test, with the engine logs and a fixed local time
// pointed at it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/runtime/LmUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Path.h"

class TempFolder {
 public:
  TempFolder() {
    std::string base = std::filesystem::temp_directory_path().string() + "/zelk-core-XXXXXX";
    char* made = ::mkdtemp(base.data());
    path_ = made ? std::string(made) + "/" : std::string("./");
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Logs go to the folder and the local time reads 2026-03-05 07:08:09 while it lives.
class LogFixture {
 public:
  LogFixture() {
    plat::LocalTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 5;
    t.hour = 7;
    t.minute = 8;
    t.second = 9;
    clock_.SetLocal(t);
    plat::SetClock(&clock_);
    SetLmLogFolder(folder_.Path());
  }
  ~LogFixture() {
    SetLmLogFolder("");
    plat::SetClock(nullptr);
  }
  const TempFolder& Folder() const { return folder_; }
  std::string Read(const std::string& name) const {
    return plat::ReadWholeFile(folder_ / name).value_or("");
  }
  std::string DailyLog() const { return Read("Game20260305.log"); }
  std::string RunLog() const { return Read("GameRun.log"); }
  plat::ManualClock& Clock() { return clock_; }

 private:
  TempFolder folder_;
  plat::ManualClock clock_;
};
