// The replay player and the two recorders that share it. The player hands the recorded
// notifications, one after the other and with their recorded pauses (capped), to the
// notification sink as if the server had sent them; the recorders collect one game into an image
// and write it as a replay file.
//
// The board of buttons, the progress bar and the time text belong to the table scene's engine
// objects; the player reaches them, the notification sink, the engine's timed actions and the
// frame only through `IReplayOwner`, the least the player calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/app/ReplayFile.h"

class CGameApp;

class IReplayOwner {
 public:
  virtual ~IReplayOwner() = default;
  // The application's notification sink.
  virtual void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) = 0;
  // A timed action that sends kReplayDelayDone to the player after `ms`; returns its handle (not 0).
  virtual std::uint64_t StartDelay(std::uint32_t ms) = 0;
  virtual void CancelDelay(std::uint64_t handle) = 0;
  virtual void SetSoundDisabled(bool off) = 0;
  // Frame screens that a rewind closes or shows.
  virtual void CloseMainGameDialog() {}
  virtual void ShowRoundElimination() {}
  // Saves the resource image "GameIcon" as a pps image; failures are ignored.
  virtual void SaveGameIcon(const std::string& path) { (void)path; }
  // Button states and the play button's image ("Rep_btnPlay" or "Rep_btnStop").
  virtual void OnButtonsChanged() {}
  virtual void SetPlayButtonImage(const char* image) { (void)image; }
  // The player's file chooser for replays, opening in `folder`; `chosen` runs when he has
  // answered ("" when he cancelled), perhaps after this call has returned.
  virtual void ChooseReplayFile(const std::string& folder, std::function<void(const std::string&)> chosen) = 0;
  // The hint canvas beside a button (identified by its click message).
  virtual void ShowTooltip(std::uint32_t button, const char* text) { (void)button; (void)text; }
  virtual void HideTooltip() {}
};

// Engine messages the player handles.
constexpr std::uint32_t kReplayPlayPressed = 80000001;
constexpr std::uint32_t kReplayDelayDone = 80000002;
constexpr std::uint32_t kReplayResetPressed = 80000003;
constexpr std::uint32_t kReplayPrevPressed = 80000004;
constexpr std::uint32_t kReplayNextPressed = 80000005;
constexpr std::uint32_t kReplayOpenPressed = 80000006;
constexpr std::uint32_t kReplayButtonHovered = 80000007;  // the button's click message rides along
constexpr std::uint32_t kReplayHoverEnded = 80000008;

struct ReplayButtons {
  bool play = false, reset = false, prev = false, next = false, open = true;
};

class CReplayPlayer {
 public:
  CReplayPlayer(CGameApp& app, IReplayOwner& owner, ReplayLayout layout);
  virtual ~CReplayPlayer();
  CReplayPlayer(const CReplayPlayer&) = delete;
  CReplayPlayer& operator=(const CReplayPlayer&) = delete;

  virtual void TogglePlay();
  virtual void PrevStep();
  virtual void NextStep();
  virtual bool OpenFile(const std::string& path);
  virtual void OpenFileDialog();
  virtual void Reset();
  virtual void PlayStep();
  virtual void SetGapCap(std::uint32_t ms) { gapCap_ = ms; }
  virtual void BeginRecord() = 0;
  virtual void WriteTableRecord() = 0;
  virtual void WritePlayerRecord(int index) = 0;
  virtual void AddEvent(std::uint32_t code, const void* data, std::uint32_t length);
  virtual void SetSpecialRecord(const void* data, std::uint32_t length);
  // Returns whether a file was written; `outPath` is the path in either case.
  virtual bool Save(std::string& outPath, bool write);
  virtual bool Load(const std::uint8_t* data, std::size_t size);
  virtual void Rewind() = 0;
  virtual const CReplayImage& GetHeader() const { return image_; }
  virtual const std::uint8_t* GetTableRecord() const { return contents_.table; }
  virtual const std::uint8_t* GetPlayerRecord(int i) const;
  virtual std::string MakeSavePath();
  virtual const ReplayEventView* GetSpecialRecord() const;
  virtual std::size_t GetEventsOffset() const;
  virtual void SeekToEvent(int n);
  virtual void SeekToTime(std::uint32_t t);
  // Plays the event at the cursor; the time of the following one, or -1.
  virtual std::int64_t PlayNext();
  virtual void StepBack();
  virtual std::uint32_t GetCurrentTime() const { return currentTime_; }
  virtual void UpdateButtons();
  virtual void UnusedSlot() {}
  virtual std::string DrawTime() const;
  virtual void ShowTooltip(std::uint32_t button);
  virtual void Dispatch(std::uint32_t code, const std::uint8_t* data, std::uint32_t length);
  virtual bool IsRecording() const { return recording_; }
  virtual void SetStepBackEnabled(bool on);

  // Engine messages (buttons, the pending delay, the progress bar); false when not handled.
  // `position` is the progress bar's position for kEvPositionSet and the hovered
  // button's click message for kReplayButtonHovered.
  bool OnMessage(std::uint32_t code, double position = 0);

  bool IsLoaded() const { return !image_.Bytes().empty() && !recording_; }
  bool IsPlaying() const { return playing_; }
  // True while a seek plays events again: the table must settle at once, with no timed steps.
  bool IsSeeking() const { return seeking_ > 0; }
  int GetEventIndex() const { return index_; }
  int GetEventCount() const { return static_cast<int>(contents_.events.size()); }
  double GetProgress() const { return progress_; }
  std::uint32_t GetGapCap() const { return gapCap_; }
  const ReplayButtons& GetButtons() const { return buttons_; }
  static const char* TooltipText(std::uint32_t button);
  // Host of the match-replay upload: game INI [REPLAY] UploadHost; empty: no upload.
  void SetUploadHost(std::string host) { uploadHost_ = std::move(host); }

 protected:
  // The parts of a loaded image, checked against it; the cursor is an event index.
  bool ParseImage();
  void ClearPlayback();
  void BeginImage();

  CGameApp& app_;
  IReplayOwner& owner_;
  // Expires with the player, so that a chooser's late answer finds no player gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint32_t gapCap_ = 10000;
  std::uint64_t pendingDelay_ = 0;
  std::int64_t lastScheduled_ = 0;
  double progress_ = 0;
  CReplayImage image_;
  ReplayContents contents_;
  int index_ = 0;
  std::uint32_t startTick_ = 0;
  std::uint32_t currentTime_ = 0;
  bool playing_ = false;
  bool recording_ = false;
  int seeking_ = 0;
  bool stepBackDisabled_ = false;
  ReplayButtons buttons_;
  std::string uploadHost_;
};

// The table-game layout.
class CReplayRecorder : public CReplayPlayer {
 public:
  CReplayRecorder(CGameApp& app, IReplayOwner& owner) : CReplayPlayer(app, owner, ReplayLayout::Table) {}
  void BeginRecord() override;
  void WriteTableRecord() override;
  void WritePlayerRecord(int index) override;
  void Rewind() override;
  // The game-data values of the table record.
  void SetGameValues(int gameNumber, int leaderChair, int stake40, int stake36) {
    gameNumber_ = gameNumber; leader_ = leaderChair; stake40_ = stake40; stake36_ = stake36;
  }

 private:
  int gameNumber_ = 0, leader_ = 0, stake40_ = 0, stake36_ = 0;
};

// The match layout.
class CMatchReplayRecorder : public CReplayPlayer {
 public:
  CMatchReplayRecorder(CGameApp& app, IReplayOwner& owner) : CReplayPlayer(app, owner, ReplayLayout::Match) {}
  void BeginRecord() override;
  void WriteTableRecord() override;
  void WritePlayerRecord(int index) override;
  void Rewind() override;
  bool Save(std::string& outPath, bool write) override;
};
