// Test support for the table levels: an application whose modes and chair count a test sets, a
// game-data holder and a host that hands them out and records what the table asks of the frame.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/app/GameApp.h"
#include "frame/app/GameData.h"
#include "frame/ui/TableScene.h"

class TestTableApp : public CGameApp {
 public:
  explicit TestTableApp(const std::string& dir) : CGameApp("zelk", 21297, dir) {}
  int GetChairCount() const override { return chairs; }
  bool IsRecordingEnabled() const override { return recording; }
  void ShowQuitMessageBox(const std::string& text, int seconds, int flags, const std::string& face) override {
    quitBoxes.push_back({text, seconds, flags, face});
  }
  void AddChatText(const std::string& text) override { chat.push_back(text); }

  // user|table|chair|lookon|field9 and the room kind, through the hall's command line.
  void Seat(int user, int chair, int lookOn = 0, int kind = 0, int field9 = 0) {
    char line[160];
    std::snprintf(line, sizeof line, "1|127.0.0.1|0|0|0|%d|3|%d|%d|%d|room|21297|0|%d|0", user, chair, lookOn, field9,
                  kind);
    SetCommandLineGbk(line);
    ParseCommandLine();
  }
  void AddPlayer(int chair, int user, const char* name) {
    UserRecord u;
    u.SetInt(user_field::kUserId, user);
    u.SetInt(user_field::kChair, chair);
    u.SetText(user_field::kName, user_field::kNameSize, name);
    SetSeatUser(chair, u);
  }

  struct QuitBox {
    std::string text;
    int seconds, flags;
    std::string face;
  };
  int chairs = 4;
  bool recording = false;
  std::vector<QuitBox> quitBoxes;
  std::vector<std::string> chat;
};

class TestGameData : public CGameData {
 public:
  int IsPlaying() override { return playing; }
  int GetStateWord48() override { return 0; }
  int IsChairReady(int chair) override { return chair >= 0 && chair < 8 ? ready[chair] : 0; }
  int GetStatus() override { return status; }
  void SetStatus(int value) override { status = value; }
  int GetGameNumber() override { return gameNumber; }
  int GetStakeUnit36() override { return 0; }
  int GetStakeUnit40() override { return baseScore; }
  int GetCurrentChair() override { return current; }
  int GetLeaderChair() override { return 0; }
  void ClearTableState() override { ++clears; }
  void SetCurrentChair(int chair) override { current = chair; }
  void SetChairReady(const std::uint8_t*, std::size_t) override {}

  int playing = 0, status = 0, gameNumber = 1, baseScore = 0, current = -1, clears = 0;
  int ready[8] = {};
};

// A folder of its own for the application's INI files, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/zelk-table-XXXXXX";
    path = mkdtemp(name) ? std::string(name) + "/" : std::string("/tmp/");
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void Write(const std::string& file, const std::string& text) const {
    if (FILE* f = std::fopen((path + file).c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  std::string path;
};
