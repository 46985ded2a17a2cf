// An image resource as it may come from a skin, of the file type the build names (ZELK_IMAGE_TYPE,
// e.g. ".gif"). Decoded through the painter's own path into an image record, which is then freed.
#include <cstddef>
#include <cstdint>

#include "engine/runtime/BlitGeometry.h"
#include "engine/runtime/PaintModule.h"

namespace {

class FuzzPainter : public PaintModule {
 public:
  void Resize(int, int) override {}
  void Paint(PaintRequest* request) override { delete request; }
  void DrawItem(PaintItem*, CLmImageSource*) override {}
  int LoadImage(const ResourceKey*) override { return 0; }
  void DrawToBackground(const ImageRef*, int, int, int, int, double) override {}
  void FillBackground(std::uint32_t) override {}
  void GetBackBuffer(BlitTarget* out) override { *out = BlitTarget{}; }
  void CopyImageDesc(ImageDesc* out, const ImageDesc* source) override { ::CopyImageDesc(source, out, 1); }
  void FreeImageDesc(ImageDesc* desc) override { ClearImageDesc(desc); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzPainter painter;
  static const std::uint32_t type = TypeHash(ZELK_IMAGE_TYPE);
  ImageDesc desc{};
  if (painter.DecodeImageFile(data, std::uint32_t(size), type, &desc)) {
    // Touch every byte the record claims, so that a wrong size shows.
    volatile std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < desc.byteSize; ++i) sum = std::uint8_t(sum + desc.pixels[i]);
    for (std::uint32_t i = 0; i < desc.paletteCount * 3u; ++i) sum = std::uint8_t(sum + desc.palette[i]);
    if (desc.flags & kImgDurations) {
      for (std::uint32_t i = 0; i < desc.frameCount; ++i) sum = std::uint8_t(sum + desc.durations[i]);
    }
    ClearImageDesc(&desc);
  }
  return 0;
}
