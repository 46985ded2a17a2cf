// This game's application object (the third level over the frame and the card-game template) and
// its main window. The application gives the lower levels the game's identity ("zelk", port 21297,
// version 4.1), owns the connection, the notification sink and the game-data holder, keeps the five
// [GAMESET] settings and runs the program's start-up.
#pragma once

#include <array>
#include <cstdarg>
#include <functional>
#include <string>

#include "cardgame/template/CardGameApp.h"
#include "cardgame/zelk/ZelkConnection.h"
#include "cardgame/zelk/ZelkGameData.h"
#include "cardgame/zelk/ZelkNotify.h"
#include "cardgame/zelk/ZelkSettings.h"
#include "frame/app/GameFrameWnd.h"

class CZelkGameView;

constexpr char kZelkGameName[] = "zelk";
constexpr int kZelkDefaultPort = 21297;
constexpr int kZelkVersionMajor = 4;
constexpr int kZelkVersionMinor = 1;
constexpr char kZelkOfflineRoomTitle[] = "Varnu五十K";

// The main window of this game: the frame's window with an (empty) dialog bar.
class CMainFrame : public CGameFrameWnd {
 public:
  explicit CMainFrame(CGameApp& app, plat::ClockSource* ticks = nullptr) : CGameFrameWnd(app, ticks) {}
  ~CMainFrame() override = default;

  static const char* RuntimeClassName() { return "CMainFrame"; }
  void* GetDialogBar() override { return &dialogBar_; }
  int OnCreate() override;

 private:
  // The bar holds no control the program uses; it exists so the window is laid out as designed.
  struct DialogBar {
    int id = 141;
    bool created = false;
  } dialogBar_;
};

class CZelkApp : public CCardGameApp {
 public:
  // Index of each [GAMESET] key in the settings.
  enum Setting { kSoundEffect, kMusic, kRejectKanPaiAsk, kRejectPassSound, kSortType, kSettingCount };

  explicit CZelkApp(std::string programDir = {});
  ~CZelkApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  bool CreateMainWindow() override;
  CLmRectObject* CreateGameFrame() override;
  int GetChairCount() const override { return 4; }
  CGameNotify* GetNotify() override { return &notify_; }
  CGameConnection* GetConnection() override { return &connection_; }
  int GetEnterRequestWord() const override { return 0; }
  CGameData* GetGameData() override { return &gameData_; }
  int IsSoundEffectOn() const override { return settings_.soundEffect; }
  CLmObject* GetTableView() const override { return GetMainGame(); }
  bool IsRecordingEnabled() const override { return false; }
  bool IsCardMasterEnabled() const override { return CGameApp::IsCardMasterEnabled(); }
  int IsCardViewAskRejected() const override { return settings_.rejectKanPaiAsk; }
  int GetTurnSeconds() override { return gameData_.GetTurnSeconds(); }
  int GetLevelValue() override { return gameData_.GetLevelValue(); }
  int GetSeatCardSlots() const override { return 32; }
  // The enter replies also fill the game's holder.
  void OnEnterReply1() override;
  void OnEnterReply2() override;
  void OnEnterReply3() override;

  // ---- Added ----
  virtual void RearrangeTable();
  virtual int IsPassSoundRejected() const { return settings_.rejectPassSound; }

  void LoadGameSettings();
  void SaveGameSettings();
  int GetSetting(Setting which) const;
  void SetSetting(Setting which, int value);
  // The four switches as the settings board changes them; the hand order is kept beside them.
  ZelkSettings& GetSettings() { return settings_; }
  // The address of the maker's mobile site (game INI [Site] Mobile, a fixed default).
  std::string GetMobileSiteUrl() const;

  CZelkConnection& GetZelkConnection() { return connection_; }
  CZelkNotify& GetZelkNotify() { return notify_; }
  CZelkGameData& GetZelkGameData() { return gameData_; }
  CZelkGameView* GetGameView() const;
  // The table record and state of the holder as the rules' records.
  TableRecord* GetZelkTableRecord() { return gameData_.GetTableRecord(); }
  TableState* GetZelkTableState() { return gameData_.GetTableState(); }
  // The table state lives twice: the frame's buffer the server's replies land in, and the
  // holder's the game reads. Whichever is written, the other is made the same.
  void CopyTableStateToHolder();
  void CopyHolderStateToFrame();
  // The makers of the GameFrame's two children: the system bar and this game's table view.
  std::function<CLmRectObject*()> MakeSystemBar();
  std::function<CLmRectObject*()> MakeGameView();
  // The main window's clock (tests drive it); the process clock when null.
  void SetWindowClock(plat::ClockSource* ticks) { windowClock_ = ticks; }

 private:
  ZelkSettings settings_;
  int sortType_ = 1;
  CZelkConnection connection_;
  CZelkNotify notify_;
  CZelkGameData gameData_;
  plat::ClockSource* windowClock_ = nullptr;
};

// printf-style trace of the game view and the advert bar (to the debug trace, never to a file).
void TraceGameMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
