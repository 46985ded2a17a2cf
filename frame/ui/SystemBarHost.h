// The environment the panel's lists, bars and safe-box dialogs work in, when the frame gave the
// panel none: the application's connection, boxes, wait text and hall, and the GameFrame's
// details board and portraits.
#pragma once

#include "frame/ui/PanelHost.h"

class CGameApp;

class CSystemBarPanelHost : public CPanelHost {
 public:
  explicit CSystemBarPanelHost(CGameApp* app) : app_(app) {}

  CGameApp* GetApp() override { return app_; }
  CGameConnection* GetConnection() override;
  void ShowPlayerInfo(int userId, int flag) override;
  std::string GetPortraitImage(int character, int sizeType) override;
  void EchoCallPlayer(const std::uint8_t* record) override;
  void ShowMessageBox(const std::string& text, const EngineMessage* ok, int seconds, int flags,
                      const std::string& face) override;
  void ShowStatusText(const std::string& text, int on) override;
  bool SendTextToHall(const std::string& text, int value) override;
  // The GameFrame's match countdown: negative once the match has been running that long.
  int GetMatchStartValue() override;

 private:
  CGameApp* app_;
};
