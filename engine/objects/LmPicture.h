// CLmPicture: the engine object that shows one image through its embedded view. It holds the
// reference only; the image belongs to the cache. Changing the frame does not invalidate the
// picture: whoever changes it does.
#pragma once

#include <cstdint>

#include "engine/runtime/LmImageSource.h"
#include "engine/objects/LmObject.h"

class CLmPicture : public CLmObject {
 public:
  CLmPicture() = default;

  // ---- replaced operations ----
  ~CLmPicture() override;
  int GetType() override { return 2; }
  CLmImageSource* GetImageView() override { return &view_; }
  void OnLinked(CLmObject*) override {}

  // ---- own virtual operations, in slot order ----
  // With `resize`, the object takes the reference's width and height.
  virtual void SetImage(const ImageRef* ref, bool resize);
  virtual void SetMatteColour(std::uint32_t colour);

  // ---- frames ----
  ImageRef* GetImageRef(ImageRef* out) { return view_.GetImageRef(out); }
  int GetFrameCount() { return view_.GetFrameCount(); }
  int GetFrame() { return view_.GetFrame(); }
  std::uint32_t GetTotalDuration() { return view_.GetTotalDuration(); }
  std::uint32_t GetFrameDuration(int frame) { return view_.GetFrameDuration(frame & 0xFFFF); }
  // Frames from, from + 1, ... up to but not including to, wrapping past the last frame.
  std::uint32_t GetDurationBetween(int from, int to);
  std::uint32_t SetFrame(int frame) { return view_.SetFrame(frame & 0xFFFF); }
  std::uint32_t FrameAtTime(std::uint32_t time, int startFrame) { return view_.FrameAtTime(time, startFrame & 0xFFFF); }
  std::uint32_t NextFrame() { return view_.NextFrame(); }
  CLmImageView& View() { return view_; }

 private:
  CLmImageView view_;
};
