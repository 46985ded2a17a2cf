#include "cardgame/zelk/ZelkGameFrame.h"

#include <string>
#include <utility>

#include "frame/app/GameApp.h"
#include "rules/ZelkRules.h"

namespace {

// Building a rules object installs the game's card callbacks for the whole process; this one makes
// sure they are in place wherever the frame is used.
CZelkRules g_frameRules;

}  // namespace

CZelkGameFrame::CZelkGameFrame(CGameFrameHost* host, ChildMaker makeSystemBar, ChildMaker makeGameView)
    : CGameFrame(host), makeSystemBar_(std::move(makeSystemBar)), makeGameView_(std::move(makeGameView)) {}

CZelkGameFrame::~CZelkGameFrame() = default;

int CZelkGameFrame::OnCreate() { return CGameFrame::OnCreate(); }
void CZelkGameFrame::Refresh() { CGameFrame::Refresh(); }
void CZelkGameFrame::InitMetrics() { CGameFrame::InitMetrics(); }
void CZelkGameFrame::CreateFrameButtons() { CGameFrame::CreateFrameButtons(); }

void CZelkGameFrame::LoadSkinPacks() {
  CGameApp* app = GetApp();
  const std::string dir = app ? app->GetProgramDir() : std::string();
  // Missing packs are not fatal: the objects that use their images go without them.
  AddResourceFile((dir + "skins/advertback.bmp").c_str(), nullptr);
  LoadResourcePack((dir + "skins/frame.kdr").c_str());
  LoadResourcePack((dir + "skins/common.kdr").c_str());
  if (app && app->IsCardMasterEnabled()) LoadResourcePack((dir + "skins/cardmaster.kdr").c_str());
  LoadResourcePack((dir + "skins/聊天框资源包.kdr").c_str());
  LoadResourcePack((dir + "skins/kdface_zizi.kdr").c_str());
  LoadResourcePack((dir + "skins/kdfaces_zizi.kdr").c_str());
  if (app && app->IsReplayMode()) LoadResourcePack((dir + "skins/replay.kdr").c_str());
}

void CZelkGameFrame::CreateMainGameAndSubSystem() {
  if (makeSystemBar_) SetSubSystem(makeSystemBar_());
  fullSideWidth_ = sideWidth_ = GetSidePanelWidth();
  if (makeGameView_) SetMainGame(makeGameView_());
}
