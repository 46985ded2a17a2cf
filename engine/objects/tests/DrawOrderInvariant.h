// What is shown is drawn and can be hit: every registered object that is shown, drawn, under
// shown parents and inside the view is in the registry's draw order, and a hit test at a point
// of it finds it or something above it.
#pragma once

#include <cstdio>
#include <string>
#include <typeinfo>

#include "engine/objects/ObjectModule.h"

namespace draw_invariant {

inline bool ShownUpTheTree(CLmObject* object, std::size_t bound) {
  for (CLmObject* p = object->GetParent(); p && bound; p = p->GetParent(), --bound) {
    ObjectState s;
    p->GetState(s);
    if (!s.shown) return false;
  }
  return true;
}

// The first object that breaks it, described; empty when none does.
inline std::string FirstShownButMissing(ObjectModule& registry) {
  const LmRect view = registry.GetViewRect();
  const std::size_t bound = static_cast<std::size_t>(registry.GetObjectCount()) + 1;
  std::string found;
  registry.ForEachObject([&](CLmObject* o) {
    if (!found.empty()) return;
    ObjectState s;
    o->GetState(s);
    if (!s.shown || (s.flags & kObjNotDrawn) || !ShownUpTheTree(o, bound)) return;
    LmRect seen;
    if (!LmIntersectRect(seen, GetPaintRect(s), view)) return;
    char where[200];
    std::snprintf(where, sizeof where, "object %u (%s, name \"%s\") at (%g, %g) %gx%g layer %u z %g", o->GetId(),
                  typeid(*o).name(), o->GetName() ? o->GetName() : "", s.x, s.y, s.width, s.height, s.layer, s.z);
    if (registry.PaintIndex(o->GetId()) < 0) {
      found = std::string(where) + " is shown but not in the draw order";
      return;
    }
    if (!o->IsInputActive() || o->IsHitTransparent()) return;
    const int x = (seen.left + seen.right) / 2, y = (seen.top + seen.bottom) / 2;
    if (!o->HitTest(x, y) || (o->GetLayer() == 0 && o->GetZ() <= registry.GetHitMinZ())) return;
    CLmObject* hit = registry.HitTest(x - view.left, y - view.top);
    const bool above = hit && (hit->GetLayer() > o->GetLayer() ||
                               (hit->GetLayer() == o->GetLayer() && hit->GetZ() >= o->GetZ()));
    if (!above) found = std::string(where) + " is shown but a hit test at its middle misses it";
  });
  return found;
}

}  // namespace draw_invariant
