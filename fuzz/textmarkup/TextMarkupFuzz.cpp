// Marked-up text as it may come from the server or a skin: layout into a small buffer, measuring
// and caption fitting. The first bytes pick the box and the style; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/TextRenderer.h"

namespace {

// Cells filled whole: the layout and the blend are what is exercised, not a face.
class CellFont : public plat::Font {
 public:
  explicit CellFont(const plat::FontSpec& fontSpec) : spec_(fontSpec) {}
  const plat::FontSpec& Settings() const override { return spec_; }
  std::string Family() const override { return "cell"; }
  int Advance(plat::GbkChar ch) override { return ch > 0xFF ? spec_.size : spec_.size / 2; }
  bool RenderChar(plat::GbkChar, int cellWidth, plat::CoverageView cell) override {
    const int w = std::min(cellWidth, cell.width), h = std::min(spec_.size, cell.height);
    for (int y = 0; y < h; ++y) std::memset(cell.pixels + y * cell.pitch, 0xC0, w > 0 ? w : 0);
    return w > 0 && h > 0;
  }

 private:
  plat::FontSpec spec_;
};

class CellFonts : public plat::FontProvider {
 public:
  std::unique_ptr<plat::Font> Open(const plat::FontSpec& fontSpec) override {
    return std::make_unique<CellFont>(fontSpec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static CellFonts fonts;
  CLmTextRenderer renderer(fonts);
  renderer.CreateCanvas();
  FontState st{};
  st.size = data[0] % 64;
  st.weight = 400;
  st.pitch = static_cast<std::int8_t>(data[1]) / 16;
  st.rowspace = static_cast<std::int8_t>(data[1]) % 8;
  st.wrap = data[2] & 1;
  st.leftMargin = (data[2] >> 1) % 16;
  st.rightMargin = (data[2] >> 5);
  st.alpha = 255;
  const int width = 1 + data[3] % 128, height = 1 + data[3] / 2;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  // The text is its exact bytes: no terminator to lean on.
  std::unique_ptr<char[]> text(new char[size - 4 + 1]);
  std::memcpy(text.get(), data + 4, size - 4);
  std::string_view view(text.get(), size - 4);

  renderer.SetFontState(st);
  renderer.LayoutText(pixels.data(), width, height, data[0] % 7, data[1] % 5, view);
  renderer.SetFontState(st);
  renderer.MeasureText(width, view);
  std::string caption(view.substr(0, 259));
  FontState fit = st;
  renderer.FitText(width, height, caption, fit, data[1] % 9, data[2] % 9, data[0] % 3 ? 0 : st.size);
  return 0;
}
