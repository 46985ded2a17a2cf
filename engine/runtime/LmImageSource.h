// What an engine object shows, as the registry, the painter and hit testing see it: the abstract
// interface of image views, and CLmImageView, the one view that holds an image reference. The view
// never owns the image; the image cache or a canvas does, and the serial in the reference tells
// whether the image is still the one the view was bound to.
#pragma once

#include <cstdint>

#include "engine/runtime/ImageRecords.h"

class CLmImageSource {
 public:
  virtual ~CLmImageSource() = default;
  virtual int IsHidden() = 0;
  // Opaque-pixel test at (x, y) of the shown part.
  virtual int HitTestPixel(int x, int y) = 0;
  virtual int IsValid() { return 1; }

 private:
  [[maybe_unused]] std::int32_t reserved_ = 0;
};

class CLmImageView : public CLmImageSource {
 public:
  CLmImageView() = default;

  // ---- virtual operations, in slot order ----
  ~CLmImageView() override;
  int IsHidden() override { return 0; }
  int HitTestPixel(int x, int y) override;
  int IsValid() override;
  virtual void SetImageRef(const ImageRef* ref);
  virtual ImageDesc* GetImage();
  virtual void SetImage(ImageDesc* image);  // the pointer only; serial and rectangle stay
  virtual void MarkChanged();
  virtual void ClearChanged();
  virtual std::uint32_t GetColourKey();
  virtual ImageRef* GetImageRef(ImageRef* out);
  virtual int GetSourceX();
  virtual int GetSourceY();
  virtual int GetWidth();
  virtual int GetHeight();
  virtual std::uint32_t GetFrameDuration(int frame);
  virtual std::uint32_t GetTotalDuration();
  virtual int GetFrame();
  virtual std::uint32_t GetMatteColour();
  virtual int GetStretchOffsetX();
  virtual int GetStretchOffsetY();
  // Of the current frame, frame-relative; 0 outside the frame or the pixel block.
  virtual std::uint32_t GetPixel(int x, int y);
  virtual int GetAlpha(int x, int y);
  virtual int GetFrameCount();
  virtual ResourceKey* GetKey(ResourceKey* out);
  virtual std::uint32_t GetSerial();
  virtual void SetSize(int width, int height);
  // The new frame's duration, or 0 when the image has one frame or none.
  virtual std::uint32_t SetFrame(int frame);
  virtual std::uint32_t FrameAtTime(std::uint32_t time, int startFrame);
  virtual std::uint32_t NextFrame();
  virtual void SetMatteColour(std::uint32_t colour);

  // What the image cache uses to bind a stale view again.
  void SetSerial(std::uint32_t serial) { ref_.serial = serial; }
  std::uint32_t GetLastRefresh() const { return lastRefresh_; }
  std::uint32_t LastRefresh() const { return lastRefresh_; }
  void SetLastRefresh(std::uint32_t time) { lastRefresh_ = time; }
  const ImageRef& Ref() const { return ref_; }

 private:
  // The byte offset of pixel (x, y) of `frame`, or -1 when it lies outside the frame or the block.
  long long PixelOffset(int frame, int x, int y) const;

  std::uint32_t lastRefresh_ = 0;
  ImageRef ref_{};
};
