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
    // Touch the last byte and one a page of each block the record claims, so that a wrong size
    // shows without a walk over every pixel of a large image.
    volatile std::uint8_t sum = 0;
    const auto touch = [&](const void* block, std::size_t bytes) {
      const auto* p = static_cast<const std::uint8_t*>(block);
      for (std::size_t i = 0; i < bytes; i += 4096) sum = std::uint8_t(sum + p[i]);
      if (bytes) sum = std::uint8_t(sum + p[bytes - 1]);
    };
    touch(desc.pixels, desc.byteSize);
    touch(desc.palette, desc.paletteCount * 3u);
    if (desc.flags & kImgDurations) touch(desc.durations, desc.frameCount * sizeof(std::uint32_t));
    ClearImageDesc(&desc);
  }
  return 0;
}
