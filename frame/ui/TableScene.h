// CTableScene: the frame-level base of the table view, the GameFrame's "MainGame" child. It owns
// what every game's table needs at this level: the replay recorder, the idle-kick timer of rooms
// that limit how long a seated player may wait before starting, and the start check request.
//
// The scene reaches the program around it (application, connection, GameFrame, main window)
// through one CTableHost, which the application installs and tests replace with a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/LmRectObject.h"
#include "frame/app/ReplayPlayer.h"

class CGameApp;
class CGameConnection;
class CGameData;
class CLmSequencer;
class CLmObject;

// What the frame's table levels need of the program around them beyond the application's mirror.
class CTableHost {
 public:
  virtual ~CTableHost() = default;
  virtual CGameApp* GetApp() = 0;
  virtual CGameConnection* GetConnection() = 0;
  virtual CGameData* GetGameData() = 0;
  // The application's notification sink: a block handled as if the server had sent it.
  virtual void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) = 0;
  // The GameFrame object ("GameFrame") and its message sequencer; null when there is none.
  virtual CLmObject* GetGameFrame() = 0;
  virtual CLmSequencer* GetFrameSequencer() = 0;
  // GameFrame services of the table.
  virtual void ShowAutoPlay(bool on) = 0;
  virtual void HideWaitAnimation() = 0;
  virtual void HideMatchResult() = 0;
  virtual void PlaceRequestBox(CLmObject* box) = 0;
  // Main window services.
  virtual void PostCloseMainWindow() = 0;
  virtual void FlashMainWindow() = 0;
  virtual void ShowInfoMessage(const std::string& text) = 0;
  // Hands `page` to the advert bar's page (its page command).
  virtual void RefreshAdvertPage(const char* page) = 0;
  virtual bool IsSoundEffectOn() = 0;
  // The image name of a portrait: character id and size type (1 = 32 x 32, 2 = 48 x 48,
  // 3 = 135 x 270); "" when there is none.
  virtual std::string GetPortraitImage(int character, int size);
  // Frame screens that rewinding a replay closes or shows again.
  virtual void CloseMainGameDialog() = 0;
  virtual void ShowRoundElimination() = 0;
  // The replay file to open from the player's open-file button: the player's chooser opens in
  // `folder`, and `chosen` gets his answer ("" when he cancelled) when he has given it.
  virtual void ChooseReplayFile(const std::string& folder, std::function<void(const std::string&)> chosen) = 0;
};

// The host in use (null: none; every operation that needs it does nothing).
CTableHost* GetTableHost();
void SetTableHost(CTableHost* host);

// The application's GameFrame object and that GameFrame's message sequencer (null without them).
CLmObject* GetGameFrame();
CLmSequencer* GetFrameSequencer();

// The engine message the idle delay sends the scene when it runs out.
inline constexpr int kIdleExpired = 80000094;

class CTableScene : public CLmRectObject {
 public:
  CTableScene();
  ~CTableScene() override;

  // CLmObject: every message returns 1 and none goes to the base handler.
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void OnTableArranged() {}
  virtual int CreateRecorder();
  virtual void OnTableArranged2() {}
  virtual void ClearTable() {}
  virtual void RestoreTableState() {}
  virtual void ReadIdleLimit();
  virtual void StartIdleTimer();
  virtual void StopIdleTimer();
  virtual void RequestStartCheck();

  CReplayPlayer* GetRecorder() const { return recorder_.get(); }
  std::uint64_t GetIdleDelay() const { return idleDelay_; }
  int GetIdleLimit() const { return idleLimit_; }
  // Whether the recorder's playback buttons are shown (replay mode) and their depth.
  bool IsRecorderShown() const { return recorderShown_; }
  double GetRecorderZ() const { return recorderZ_; }
  // The engine id of the recorder's playback board (0 without a recorder).
  std::uint32_t GetRecorderBoardId() const;

 // The recorder's playback board and owner.
  class RecorderOwner;

 protected:
  CGameApp* App() const;
  // Places the recorder's playback board (its centre) in view coordinates.
  void PlaceRecorder(double x, double y);

  // The recorder's playback board, and what the recorder asks of its owner (notification sink,
  // delays, sound). Registered under the scene (the registry owns it) once a recorder is made.
  RecorderOwner* recorderOwner_ = nullptr;
  std::unique_ptr<CReplayPlayer> recorder_;
  std::uint64_t idleDelay_ = 0;
  std::int32_t idleLimit_ = -1;
  bool recorderShown_ = false;
  double recorderZ_ = 0;
};
