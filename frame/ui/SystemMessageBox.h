// CSystemMessageBox: the frame's in-window message box - a skinned nine-grid panel with the room
// title, a text with colour markup, an optional face picture, OK (and Cancel) buttons, a close
// button and an optional countdown that picks a button by itself. It sends the message its
// creator gave for the choice, once, and then deletes itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmStretchPanel.h"

class CLmButton;
class CLmCanvas;
class CLmPicture;

// What a box needs from the program around it: the room title and the way out to a browser.
class CSystemBoxHost {
 public:
  virtual ~CSystemBoxHost() = default;
  virtual std::string GetRoomTitle() = 0;
  virtual std::string AppendSignToUrl(const std::string& url, int signMode) = 0;
  // The browser; false when it could not be started.
  virtual bool LaunchBrowser(const std::string& url) = 0;
  // The shell's default handler for the URL.
  virtual void OpenWithDefault(const std::string& url) = 0;
};

// Sets the drawing order an object reports: a control answers its body's z, which sits apart from
// its own, so a plain SetZ would land elsewhere.
inline void SetDrawZ(CLmObject* object, double z) { object->AddZ(z - object->GetZ()); }

inline constexpr int kEvBoxTick = 80000001;
inline constexpr int kEvBoxOK = 80000002;
inline constexpr int kEvBoxCancel = 80000003;

// Box flags.
inline constexpr int kBoxTwoButtons = 0x01;
inline constexpr int kBoxCountdownCancels = 0x04;
inline constexpr int kBoxFace = 0x10;
inline constexpr int kBoxFaceLoop = 0x20;

// Server texts are cut to this many bytes (on a character boundary) before they are drawn.
inline constexpr std::size_t kBoxTextLimit = 2048;
// The centre of every frame dialog (the template's hole): a light, opaque colour, so that the
// black text stands on it and nothing of the table shows through (0x00BBGGRR).
inline constexpr std::uint32_t kDialogCentreColour = 0xF0F8F0;

class CSystemMessageBox : public CLmStretchPanel {
 public:
  CSystemMessageBox() = default;
  using CLmStretchPanel::Show;

  int OnMessage(EngineMessage* message) override;

  // ---- own virtual operations, in slot order ----
  // Null messages send nothing; null image names take the default button images.
  virtual void Show(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int seconds, int flags,
                    const char* faceImage, const char* okImage, const char* cancelImage);
  virtual void CreateButtons(const EngineMessage* ok, const EngineMessage* cancel, const char* okImage,
                             const char* cancelImage);
  virtual CLmButton* CreateOkButton(const char* image);
  virtual CLmButton* CreateCancelButton(const char* image);
  virtual CLmButton* CreateCloseButton();
  virtual void StartCountdown(int seconds);
  virtual void PlaceFace(const char* image);
  // Non-zero when it has set the text width and height itself.
  virtual int MeasureText(CLmCanvas* canvas, const char* text, int fs);
  virtual void DrawText(CLmCanvas* canvas, const char* text);
  virtual int GetOkButtonHeight();
  virtual int GetTextHeight();
  virtual int GetTextWidth();
  virtual int GetColumns();
  virtual int GetRows();
  virtual int GetFaceWidth();
  virtual int Hook();
  virtual int GetFontSize();
  virtual int GetInset();
  virtual int GetMargin();
  virtual const char* GetTemplateName();
  virtual std::string GetTitle();
  virtual void OnCountdownTick();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void SetUrl(const char* url, int signMode);

  void SetHost(CSystemBoxHost* host) { host_ = host; }
  int GetCountdown() const { return countdown_; }
  int GetBoxFlags() const { return flags_; }
  bool IsClosing() const { return closing_; }
  CLmButton* GetOkButton() { return ok_; }
  CLmButton* GetCancelButton() { return cancel_; }
  CLmButton* GetCloseButton() { return close_; }
  CLmCanvas* GetDigits() { return digits_; }
  CLmPicture* GetFacePicture() { return face_; }
  CLmCanvas* GetTextCanvas() { return text_; }
  const std::string& GetUrl() const { return url_; }

 protected:
  // Cancels the timed actions, sends `message` and deletes the box after this handling.
  void Finish(const EngineMessage& message);
  CLmButton* MakeButton(const char* image, int code);
  void DrawDigits();

  int countdown_ = 0;
  CLmCanvas* digits_ = nullptr;
  CLmButton* ok_ = nullptr;
  CLmButton* cancel_ = nullptr;
  CLmPicture* face_ = nullptr;
  int flags_ = 0;
  int textWidth_ = 0;
  int textHeight_ = 0;
  EngineMessage okMessage_{};
  EngineMessage cancelMessage_{};
  std::string url_;
  int signMode_ = 0;

  CLmButton* close_ = nullptr;
  CLmCanvas* text_ = nullptr;
  CSystemBoxHost* host_ = nullptr;
  std::uint64_t repeat_ = 0;
  bool closing_ = false;
};
