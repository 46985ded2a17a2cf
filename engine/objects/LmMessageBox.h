// CLmMessageBox: the engine's own box - a board the caller draws on, up to two text buttons (OK
// and Cancel) and an optional countdown of up to 99 seconds that ends in a Cancel. It posts the
// caller's OK or Cancel message once, then fades out and deletes itself. The board drags the box.
//
// ShowMessageBox and ShowSystemDetails build boxes for any scene object: a text box sized to its
// text, and a snapshot of the engine's counts.
#pragma once

#include <cstdint>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmControl.h"

class CLmCanvas;
class CLmTextButton;


class CLmMessageBox : public CLmControl {
 public:
  CLmMessageBox() = default;

  int OnMessage(EngineMessage* message) override;

  using CLmControl::Create;
  // ---- own virtual operations, in slot order ----
  // Null messages leave their buttons out; seconds above 0 start a countdown.
  virtual CLmCanvas* Create(int width, int height, const EngineMessage* ok, const EngineMessage* cancel,
                            int seconds);
  virtual CLmCanvas* GetBoard();
  virtual CLmTextButton* GetOkButton();
  virtual CLmTextButton* GetCancelButton();
  virtual CLmObject* GetSpareObject();
  virtual CLmCanvas* GetCountdown();
  virtual void DrawCountdown();
  virtual void Close();

  int GetSecondsLeft() const { return seconds_; }
  bool IsClosing() const { return closing_; }

 private:
  CLmCanvas* board_ = nullptr;
  CLmTextButton* ok_ = nullptr;
  CLmTextButton* cancel_ = nullptr;
  CLmObject* spare_ = nullptr;
  CLmCanvas* countdown_ = nullptr;
  int seconds_ = 0;
  EngineMessage okMessage_;
  EngineMessage cancelMessage_;
  std::uint64_t tick_ = 0;  // the pending one-second delay
  bool closing_ = false;
};

// A box registered by `owner`, sized to `text` (lines split at "\n"), centred on the screen and
// faded in; the serial of the fade.
std::uint64_t ShowMessageBox(CLmSceneObject* owner, const char* text, const EngineMessage* ok,
                             const EngineMessage* cancel, int seconds);
// The developer overlay with the object and event counts, the pools' bytes and the frame rate.
std::uint64_t ShowSystemDetails(CLmSceneObject* owner);
