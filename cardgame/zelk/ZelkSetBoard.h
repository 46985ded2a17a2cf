// CZelkSetBoard: the draggable settings panel. The boxes change only the board until OK copies
// them into the application's settings and tells the table view to apply them.
#pragma once

#include "cardgame/zelk/ZelkSettings.h"
#include "engine/objects/LmControl.h"

class CLmCheckBox;
class CLmCanvas;
class CLmPicture;

class CZelkSetBoard : public CLmControl {
 public:
  explicit CZelkSetBoard(ZelkSettings* settings) : settings_(settings) {}

  ~CZelkSetBoard() override;
  int OnCreate() override;
  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  virtual void Apply();

  CLmCheckBox* GetSoundBox() const { return sound_; }
  CLmCheckBox* GetMusicBox() const { return music_; }
  CLmCheckBox* GetPassSoundBox() const { return passSound_; }
  CLmCheckBox* GetCardViewBox() const { return cardView_; }
  CLmCanvas* GetLabel(int row) const { return row >= 0 && row < 4 ? labels_[row] : nullptr; }

 private:
  void Revert();

  ZelkSettings* settings_;
  CLmPicture* background_ = nullptr;
  CLmCheckBox* sound_ = nullptr;
  CLmCheckBox* music_ = nullptr;
  CLmCheckBox* passSound_ = nullptr;
  CLmCheckBox* cardView_ = nullptr;
  CLmCanvas* labels_[4] = {};
};
