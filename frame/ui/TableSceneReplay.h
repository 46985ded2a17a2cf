// The replay recorder's engine side, private to the table scene: the playback board with its
// buttons, progress bar, time text and hint, and the owner services the recorder calls.
#pragma once

#include <memory>
#include <string>

#include "engine/objects/LmControl.h"
#include "frame/ui/TableScene.h"

class CLmButton;
class CLmCanvas;
class CLmProgressBar;

class CTableScene::RecorderOwner : public CLmControl, public IReplayOwner {
 public:
  explicit RecorderOwner(CTableScene& scene) : scene_(scene) {}

  // CLmObject: builds the board when registered; every message goes to the recorder, after which
  // the board shows the recorder's progress and time.
  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // IReplayOwner
  void OnNotify(std::uint32_t code, const std::uint8_t* data, std::uint32_t length) override;
  std::uint64_t StartDelay(std::uint32_t ms) override;
  void CancelDelay(std::uint64_t handle) override;
  using CLmControl::SetSoundDisabled;
  void SetSoundDisabled(bool off) override;
  void CloseMainGameDialog() override;
  void ShowRoundElimination() override;
  void SaveGameIcon(const std::string& path) override;
  void OnButtonsChanged() override;
  void SetPlayButtonImage(const char* image) override;
  void ChooseReplayFile(const std::string& folder, std::function<void(const std::string&)> chosen) override;
  void ShowTooltip(std::uint32_t button, const char* text) override;
  void HideTooltip() override;

  // The board as it stands: the progress bar at the recorder's progress and the time text.
  void Redraw();

  CLmButton* GetPlayButton() const { return play_; }
  CLmButton* GetButton(std::uint32_t clickCode) const;
  CLmProgressBar* GetProgressBar() const { return bar_; }
  CLmCanvas* GetTooltip() const { return tip_; }
  const std::string& GetTimeText() const { return timeText_; }

 private:
  CLmButton* MakeButton(const char* image, std::uint32_t code, double x);

  CTableScene& scene_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  CLmCanvas* board_ = nullptr;
  CLmButton* play_ = nullptr;
  CLmButton* reset_ = nullptr;
  CLmButton* prev_ = nullptr;
  CLmButton* next_ = nullptr;
  CLmButton* open_ = nullptr;
  CLmProgressBar* bar_ = nullptr;
  CLmCanvas* tip_ = nullptr;
  std::string timeText_;
};
