// Test support for this game's table pieces: the skin images they name on top of the template's,
// this game's host with a real game-data holder, and a view whose game messages are recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cardgame/template/tests/ViewTestSupport.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkGameView.h"

// Lets table pieces run in a test without a server or main window, while noting what they ask for.
// TestZelkHost makes itself the current table host for its lifetime, answers from plain public
// fields and counts or stores some of the calls. TestZelkView keeps outgoing game messages in a
// list, and ZelkImages adds this game's pictures to the template's. The host has to exist before
// the pieces that look it up, and a test sets its fields first and inspects the records
// afterwards.
class TestZelkHost : public CZelkTableHost {
 public:
  // Fields are initialised before the body runs, so data is ready once the host is registered. The
  // app is held by reference and must outlive the host.
  explicit TestZelkHost(CGameApp& a) : app(a) { SetTableHost(this); }
  // Clears the registration before the fields are destroyed. It does so even if another host has
  // registered since, so the lifetimes of two hosts should not overlap.
  ~TestZelkHost() override { SetTableHost(nullptr); }
  CGameApp* GetApp() override { return &app; }
  CGameConnection* GetConnection() override { return nullptr; }
  CGameData* GetGameData() override { return &data; }
  // The callback is dropped, so code waiting for a chosen file never hears back.
  void ChooseReplayFile(const std::string&, std::function<void(const std::string&)>) override {}
  void OnNotify(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  CLmObject* GetGameFrame() override { return gameFrame; }
  CLmSequencer* GetFrameSequencer() override { return nullptr; }
  void ShowAutoPlay(bool) override {}
  void HideMatchResult() override {}
  void PlaceRequestBox(CLmObject*) override {}
  void PostCloseMainWindow() override {}
  void ShowInfoMessage(const std::string&) override {}
  bool IsSoundEffectOn() override { return true; }
  void HideWaitAnimation() override {}
  void CloseMainGameDialog() override {}
  void ShowRoundElimination() override {}
  CCardConnection* GetCardConnection() override { return nullptr; }
  void FlashMainWindow() override { ++flashes; }
  void SetSortTypeSetting(int value) override { sortTypeSetting = value; }
  bool HasAdvertText() override { return advert; }
  std::string GetReplayPath() override { return replayPath; }
  void RefreshAdvertPage(const char* page) override { advertPages.push_back(page); }
  ZelkSettings* GetZelkSettings() override { return nullptr; }
  int SendSurrenderAsk(std::string&) override { return 0; }
  int SendSurrenderAnswer(int, int, std::string&) override { return 0; }
  void OpenGameUrl(const std::string& url, int) override { openedUrls.push_back(url); }
  void SendTextToHall(const std::string&, int) override {}
  std::string GetMobileSiteUrl() override { return {}; }
  bool IsMainWindowMaximized() override { return true; }

  CGameApp& app;
  CZelkGameData data;
  CLmObject* gameFrame = nullptr;
  // A sortTypeSetting of -1 tells a test that no sort type has been stored yet.
  int flashes = 0, sortTypeSetting = -1;
  bool advert = false;
  std::vector<std::string> advertPages, openedUrls;
  std::string replayPath;
};

// The view with its game messages recorded instead of sent.
class TestZelkView : public CZelkGameView {
 public:
  int SendGameMessage(int id, int length, const void* payload, int wantsReply) override {
    Sent s{id, wantsReply, {}};
    // A null payload or a length of zero or less is still recorded, with empty bytes.
    if (payload != nullptr && length > 0) {
      const auto* p = static_cast<const std::uint8_t*>(payload);
      // Copies the bytes, since the caller's buffer may be gone by the time a test looks at them.
      s.bytes.assign(p, p + length);
    }
    sent.push_back(std::move(s));
    return 0;
  }
  struct Sent {
    int id, wantsReply;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Sent> sent;
};

// The images this game's pieces ask for beyond the template's.
class ZelkImages : public TestImageSet {
 public:
  // The names are the keys the pieces ask for, so they must match exactly, including the Chinese
  // ones.
  explicit ZelkImages(ImagePainter& painter)
      : TestImageSet(painter,
                     {
        {"PlayerBoardSmall", 160, 40, 4}, {"chat", 120, 80, 5},         {"slogan", 200, 40, 1},
        {"手机二维码_背景", 200, 260, 1}, {"分数", 12, 16, 10},          {"ScoreDigit", 8, 12, 10},
        {"ScoreUnite", 12, 12, 1},        {"word_fen", 12, 12, 1},       {"名次", 40, 40, 4},
        {"pass", 80, 40, 1},              {"炸弹图标", 50, 30, 1},       {"游戏结果框", 500, 320, 1},
        {"逼统", 40, 20, 2},              {"亮牌", 40, 20, 2},           {"结果框关闭按钮", 20, 20, 4},
        {"结果框确定", 60, 24, 4},        {"btn_change", 80, 30, 4},     {"btn_5TK", 24, 24, 4},
        {"btn_LastThrow", 24, 24, 4},     {"理牌", 40, 24, 4},           {"恢复", 40, 24, 4},
        {"btnbuliang", 60, 30, 4},        {"btnliang", 60, 30, 4},       {"投降", 60, 30, 4},
        {"手机二维码_按钮", 40, 40, 1},   {"手机二维码_关闭", 20, 20, 1}, {"手机二维码_前去官网", 60, 20, 1},
        {"Character5Type1", 32, 32, 1},   {"Character5Type3", 135, 270, 1}, {"animation_autoplaying", 176, 46, 1},
                     },
                     500) {}
};
