// What the image cache needs of an image view to bind it again to its image once the image was
// freed or replaced. The view class of the object layer implements it beside its drawable
// interface; the object layer also says how to reach it from a drawable.
#pragma once

#include <cstdint>

#include "engine/runtime/LmHash.h"

struct ImageDesc;
class CLmImageSource;

class LmImageViewBinding {
 public:
  virtual std::uint32_t GetSerial() = 0;  // of the view's reference; 0 unbound, 1 a canvas's own
  virtual ResourceKey* GetKey(ResourceKey* out) = 0;
  virtual void SetImage(ImageDesc* image) = 0;  // the image pointer only
  virtual void SetSerial(std::uint32_t serial) = 0;
  virtual std::uint32_t GetLastRefresh() = 0;  // engine clock of the last attempt to re-bind
  virtual void SetLastRefresh(std::uint32_t time) = 0;

 protected:
  ~LmImageViewBinding() = default;
};

// The binding of a drawable, null when it has none. The object layer installs the resolver; until
// then no drawable has a binding.
using LmImageViewBindingResolver = LmImageViewBinding* (*)(CLmImageSource* drawable);
void SetImageViewBindingResolver(LmImageViewBindingResolver resolver);
LmImageViewBinding* ImageViewBindingOf(CLmImageSource* drawable);
