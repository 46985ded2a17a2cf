// What an engine object shows, as the registry, the painter and hit testing see it: the abstract
// interface of image views. The view that holds an image reference derives from it.
#pragma once

#include <cstdint>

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
