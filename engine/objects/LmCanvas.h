// CLmCanvas: an engine object that owns a 32-bit pixel board (0xAARRGGBB) and shows it through its
// view like any picture. Widgets draw faces, captions and boxes into canvases. Colours come in as
// 0x00BBGGRR; the image's colour key (0xff00ff) draws transparent pixels. The font state's colour
// doubles as the pen of the drawing primitives. The image goes back to the painter on destruction.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runtime/LmImageSource.h"
#include "engine/objects/LmObject.h"
#include "engine/runtime/FontState.h"
#include "engine/runtime/TextRenderer.h"

class CLmCanvas : public CLmObject {
 public:
  CLmCanvas() = default;

  // ---- replaced operations ----
  ~CLmCanvas() override;
  int GetType() override { return 3; }
  CLmImageSource* GetImageView() override { return &view_; }
  void OnLinked(CLmObject*) override {}
  using CLmObject::Create;

  // ---- own virtual operations, in slot order ----
  virtual void Create(int width, int height, std::uint32_t clearColour, CLmTextRenderer* renderer);
  virtual std::uint32_t ColourToPixel(std::uint32_t colour, std::uint32_t key);
  virtual void FillRect(int left, int top, int right, int bottom);
  virtual void Clear();
  virtual void SetPixel(int x, int y, std::uint32_t colour);
  virtual void SetPixelAlpha(int x, int y, double alpha);
  virtual void DrawBorder(std::uint32_t colour, int thickness);
  virtual void DrawDottedBorder(std::uint32_t colour);
  virtual void DrawLine(int x1, int y1, int x2, int y2);
  virtual void DrawRect(int x1, int y1, int x2, int y2, bool filled, int unused = 0);
  virtual void DrawDottedRect(int x1, int y1, int x2, int y2);
  virtual void DrawImage(const ImageRef* ref, int x, int y, int width, int height, double angle, double alpha);
  virtual void DrawThreeImages(const ImageRef* top, const ImageRef* middle, const ImageRef* bottom);
  virtual void DrawVStretch(ImageRef ref);
  virtual void DrawHStretch(ImageRef ref);
  virtual void InvertRect(int x1, int y1, int x2, int y2);
  virtual void FitToText(const char* text, int width);
  virtual void Resize(int width, int height);
  virtual void KeyToTransparent();
  virtual void Tint(std::uint32_t colour, double amount);
  virtual void MaskAlpha(const ImageRef* ref);
  virtual void Darken();
  virtual void SetClearColour(std::uint32_t colour) { clearColour_ = colour; }
  virtual void SetMatteColour(std::uint32_t colour) { view_.SetMatteColour(colour); }
  virtual void SetImageColourKey(std::uint32_t key);
  virtual void SetPen(std::uint32_t colour, double alpha);
  virtual void SetFont(int size, int weight, const char* face);
  virtual void SetSpacing(int characterSpacing, int lineSpacing);
  virtual void SetItalic(bool italic) { font_.italic = italic; }
  virtual void SetUnderline(bool underline) { font_.underline = underline; }
  virtual void SetMargins(int left, int right);
  virtual void SetFontState(const FontState* state);
  virtual void DrawText(int x, int y, const char* text);
  virtual void DrawTextCentred(int x, int y, const char* text);
  virtual void DrawTextWrapped(const char* text, int top);
  virtual void DrawFittedText(const char* text, int fontSize, int hMargin, int vMargin);
  virtual std::uint32_t GetPenColour() { return font_.colour; }
  virtual int MeasureText(const char* text, int width);
  // Width of one line of `text` in the current font, as DrawText lays it out (a one-byte
  // character half the size, a two-byte one the size, the pitch around each).
  int TextWidth(const char* text) const;
  // `text` cut after a whole character so that it stays within `width` pixels, ".." marking
  // the cut; the text itself when it fits.
  std::string FitText(const char* text, int width) const;
  virtual std::uint32_t GetColourKey() { return view_.GetColourKey(); }
  virtual std::uint32_t GetClearColour() { return clearColour_; }
  virtual std::uint32_t GetMatteColour() { return view_.GetMatteColour(); }
  // 0 outside the canvas.
  virtual std::uint32_t GetPixel(int x, int y);
  virtual int GetPixelAlpha(int x, int y);
  // The pixel size (the object's own width and height are CLmObject's).
  virtual int GetCanvasWidth() { return view_.GetWidth(); }
  virtual int GetCanvasHeight() { return view_.GetHeight(); }
  virtual ImageRef* GetImageRef(ImageRef* out) { return view_.GetImageRef(out); }
  // Callers may write into the block directly and then mark the canvas changed.
  virtual std::uint32_t* GetPixels() { return pixels_; }
  // FillRect in a colour of the caller's (right and bottom exclusive), not the clear colour.
  void FillRectWith(int left, int top, int right, int bottom, std::uint32_t colour);
  virtual FontState* GetFontState(FontState* out);

  void MarkChanged() { view_.MarkChanged(); }
  CLmImageView& View() { return view_; }

 private:
  bool Inside(int x, int y) const;
  int W() { return view_.GetWidth(); }
  int H() { return view_.GetHeight(); }
  // The estimated width of one character at text[i] and its byte count (0 at a lead byte with no
  // trail byte, which ends the text).
  int CharWidth(const char* text, std::size_t i, int& bytes) const;
  void ReleaseImage();

  CLmImageView view_;
  std::uint32_t* pixels_ = nullptr;
  FontState font_{};
  CLmTextRenderer* renderer_ = nullptr;
  std::uint32_t clearColour_ = kNoMatte;
  ImageDesc* image_ = nullptr;  // owned; given back to the painter
};
