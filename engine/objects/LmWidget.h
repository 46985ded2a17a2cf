// CLmWidget: a general element whose content is one picture - a still picture, an endlessly
// looping animation, or a four-frame picture button that posts 80000007 with the widget's text
// when clicked. Rich text embeds widgets, and the frame's list rows derive from it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

inline constexpr int kEvContainerResized = 1050;  // param1 width, param2 height

class CLmWidget : public CLmControl {
 public:
  CLmWidget() = default;

  int OnMessage(EngineMessage* message) override;
  // Hidden and clipped widgets are invalidated at once.
  void Hide() override;
  void SetClipRect(const LmRect& clip) override;

  // ---- own virtual operations, in slot order ----
  virtual std::uint32_t CreatePicture(ImageRef image, int width, int height);
  virtual std::uint32_t CreateAnimation(const char* imageName, int width, int height);
  virtual std::uint32_t CreateButton(const char* imageName, int target, int width, int height);
  virtual void OnContainerResized(int width, int height);
  virtual void SetText(const char* text);
  // Shows and invalidates (the value is not used).
  virtual void ShowWidget(int ignored);
  virtual void SetKindLabel(const char* text);
  virtual const char* GetKindLabel();
  virtual std::uint32_t GetBodyId();
  virtual int GetWidthInt();
  virtual int GetHeightInt();
  virtual void Spare() {}

  const std::string& GetText() const { return text_; }

 private:
  CLmPicture* MakePicture(const ImageRef& image, int width, int height);
  void SetBodyFrame(int frame);

  std::string kind_ = "[未知物体]";
  std::string text_;
  int target_ = 0;
};
