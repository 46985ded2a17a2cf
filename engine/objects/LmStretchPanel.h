// CLmStretchPanel: a control that draws a frame of any size from one small frame picture cut into
// nine regions: corners at their own size, edges stretched along their length, and the centre
// filled with a colour or covered by a second, stretched image. The cut is found in the picture
// itself, from the transparent hole in its middle. A title line and a content object ride on top.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/LmControl.h"
#include "engine/runtime/ImageRecords.h"

class CLmCanvas;

class CLmStretchPanel : public CLmControl {
 public:
  // Region indexes of the rectangle tables: the whole, then the nine regions row by row.
  enum Region { kWhole, kTopLeft, kTop, kTopRight, kLeft, kCentre, kRight, kBottomLeft, kBottom, kBottomRight };

  CLmStretchPanel() = default;
  ~CLmStretchPanel() override;
  using CLmControl::Create;

  // ---- own virtual operations, in slot order ----
  virtual void CreateFromImageRef(const ImageRef* frame, const ImageRef* centre, int w, int h);
  virtual void Create(const ImageRef* frame, std::uint32_t fillColour, int w, int h);
  virtual void SetTitle(const char* text);
  virtual void SetImage(const ImageRef* frame);
  // w, h: the size of the centre.
  virtual void Resize(int w, int h);
  virtual void SetPanelSize(int w, int h);
  virtual void DrawTitle();
  virtual void Compose();

  LmRect GetContentRect() const { return dst_[kCentre]; }
  void SetContent(CLmObject* object);
  CLmObject* GetContent();

  const LmRect& SourceRect(Region r) const { return src_[r]; }
  const LmRect& DestinationRect(Region r) const { return dst_[r]; }
  CLmCanvas* GetBodyCanvas() { return Alive(body_, bodyId_); }
  CLmCanvas* GetTitleCanvas() { return Alive(title_, titleId_); }

 private:
  void CreateParts();
  // The object when it is still the one registered under its id.
  template <class T>
  T* Alive(T* object, std::uint32_t id) {
    return object && GetObject(id) == object ? object : nullptr;
  }

  std::string titleText_;
  ImageRef frame_{};
  ImageRef centre_{};
  std::uint32_t fill_ = 0xFF00FF;
  CLmCanvas* title_ = nullptr;
  CLmCanvas* body_ = nullptr;
  CLmObject* content_ = nullptr;
  std::uint32_t titleId_ = 0, bodyId_ = 0, contentId_ = 0;
  LmRect src_[10] = {};
  LmRect dst_[10] = {};
};
