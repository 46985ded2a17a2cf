// What the popup menus share: their items form a chain linked by `next`, laid out as one bordered
// column on the menu's canvas. The engine's plain menu and the frame's skinned menu keep their own
// slots and item types and go through these.
#pragma once

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmControl.h"

namespace menu_chain {

template <class Item>
void Append(Item*& first, Item* item) {
  Item** tail = &first;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}

template <class Item>
Item* At(Item* first, int index) {
  if (index < 0) return nullptr;
  Item* item = first;
  for (int i = 0; item && i < index; ++i) item = item->next;
  return item;
}

template <class Item>
Item* Find(Item* first, const char* caption) {
  if (!caption) return nullptr;
  for (Item* item = first; item; item = item->next)
    if (item->Caption() == caption) return item;
  return nullptr;
}

// Sizes the menu's canvas to the items, borders it and stacks the items from its top; a menu
// without items hides.
template <class Item>
void Layout(CLmControl& menu, Item* first, int itemWidth, int itemHeight, int padding) {
  int n = 0;
  for (Item* item = first; item; item = item->next) ++n;
  if (n == 0) {
    menu.Hide();
    return;
  }
  auto* body = dynamic_cast<CLmCanvas*>(menu.GetBody());
  if (!body) return;
  const int w = itemWidth + 2 * padding, h = n * itemHeight + 2 * padding;
  body->Resize(w, h);
  body->SetSize(w, h);
  body->Clear();
  body->DrawBorder(0, 1);
  body->Invalidate();
  const double left = body->GetLeft(), top = body->GetTop();
  int i = 0;
  for (Item* item = first; item; item = item->next, ++i) {
    item->MoveTo(left + (itemWidth + 1) / 2 + padding, top + (itemHeight + 1) / 2 + padding + i * itemHeight);
    item->Invalidate();
  }
}

}  // namespace menu_chain
