// CZelkGameFrame: this game's root scene object. The frame does the chrome, the boxes and the
// event fan-out; this level loads the game's resource packs and makes the two big children, the
// system bar ("SubSystem") first and then the table view ("MainGame").
#pragma once

#include <functional>

#include "frame/ui/GameFrame.h"

class CZelkGameFrame : public CGameFrame {
 public:
  // Makes one of the two children (unregistered); the application supplies the game's classes.
  using ChildMaker = std::function<CLmRectObject*()>;

  explicit CZelkGameFrame(CGameFrameHost* host = nullptr, ChildMaker makeSystemBar = {},
                          ChildMaker makeGameView = {});
  ~CZelkGameFrame() override;

  int OnCreate() override;
  void Refresh() override;
  void InitMetrics() override;
  void LoadSkinPacks() override;
  void CreateFrameButtons() override;
  void CreateMainGameAndSubSystem() override;

 private:
  ChildMaker makeSystemBar_;
  ChildMaker makeGameView_;
};
