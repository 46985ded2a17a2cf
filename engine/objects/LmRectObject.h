// CLmRectObject: the base of the game views and frame containers. It keeps a layout rectangle
// and the hooks a view implements: Layout when its rectangle or the view size changes, Refresh
// to rebuild its contents, and OnCopyData for the hall's copy-data messages on the root object.
#pragma once

#include "engine/objects/LmSceneObject.h"

namespace plat {
struct CopyData;
}

class CLmRectObject : public CLmSceneObject {
 public:
  CLmRectObject() = default;

  // ---- own virtual operations, in slot order ----
  virtual void Layout() {}
  virtual void Refresh() {}
  virtual void OnCopyData(const plat::CopyData*) {}
  virtual void SetRect(const LmRect& rect) {
    rect_ = rect;
    Layout();
  }
  virtual LmRect GetRect() { return rect_; }

 private:
  LmRect rect_;
};
