// ObjectModule: registration and deletion, draw order, view, hit test, messages.
#include "engine/objects/ObjectModule.h"

#include <cstring>

#include "engine/objects/LmCanvas.h"
#include "engine/objects/LmPicture.h"
#include "engine/objects/LmRectObject.h"
#include "engine/runtime/GameCore.h"
#include "platform/display/Display.h"

// Registers engine objects, owns them until deletion, and routes module codes to them. Each entry
// sits in a linked list in registration order and in a map by id; while its object shows in the
// view it is also in the draw list, sorted by layer, z and id. Adding, changing or deleting an
// object updates these lists and marks world rectangles dirty, which the paint step at the end of
// Update turns into a request. Init must run before messages can be posted, and Uninit empties the
// registry before the block pools go.
ObjectModule::ObjectModule(plat::FontProvider& fonts, bool keepGlyphs) : text_(fonts, keepGlyphs) {
  text_.CreateCanvas();
}

ObjectModule::~ObjectModule() {
  // Objects still registered when the module goes without Uninit.
  if (first_) Uninit();
}

int ObjectModule::Init() {
  messagePool_.Init(sizeof(EngineMessage), 64);
  itemPool_.Init(sizeof(PaintItem), 64);
  groupPool_.Init(sizeof(EventGroup), 64);
  eventPool_.Init(sizeof(TimedEvent), 64);
  pools_ = true;
  return 1;
}

// Events go first, so no step can run for an object that is being torn down. Each DeleteObject
// call unlinks the head entry, which is what ends the loop.
void ObjectModule::Uninit() {
  DropEvents();
  for (ObjectEntry* e = first_; e; e = e->next) e->object->RemoveAllChildren();
  while (first_) DeleteObject(first_->object->GetId());
  // Cleared before the pools are destroyed: from here on Post returns early and a delivered block
  // is not handed back to a pool that is gone.
  pools_ = false;
  messagePool_.Destroy();
  itemPool_.Destroy();
  groupPool_.Destroy();
  eventPool_.Destroy();
}

// The order lets changes made by messages and by event steps reach the paint list of the same
// update.
void ObjectModule::Update() {
  DrainMessages();
  RunEvents();
  BuildPaintList();
}

// ---- module messages --------------------------------------------------------------------------

int ObjectModule::OnModuleMessage(int code, LmParam param1, LmParam param2) {
  switch (code) {
    case kObjDeleteObject:
      if (param1) DeleteObject(reinterpret_cast<CLmObject*>(param1)->GetId());
      return 0;
    case kObjDeliverPosted: {
      auto* block = reinterpret_cast<EngineMessage*>(param1);
      if (!block) return 1;
      // The block came from messagePool_ in Post, so it is returned there once the target has
      // handled it.
      Dispatch(block);
      if (pools_) messagePool_.Free(block);
      return 1;
    }
    case kObjSendNow:
      // Delivered inside this call; the message stays the sender's and is not freed here.
      return param1 ? Dispatch(reinterpret_cast<EngineMessage*>(param1)) : 0;
    case kObjPost:
      if (param1) Post(reinterpret_cast<EngineMessage*>(param1));
      return 1;
    case kObjDeliverHeap: {
      auto* record = reinterpret_cast<EngineMessage*>(param1);
      if (!record) return 0;
      Dispatch(record);
      // With a callback, ownership of the record passes to it, so deleting it here as well would
      // free it twice.
      if (param2) {
        reinterpret_cast<LmDeliveredCallback>(param2)(0, record, 0);
      } else {
        delete record;
      }
      return 0;
    }
    case kObjDeliverInput:
      if (param1) {
        Dispatch(reinterpret_cast<EngineMessage*>(param1));
        // The input module owns this message, so it is sent back there to be freed after delivery.
        PostModuleMessage(kLmInputModuleId, kInputFreeMessage, param1, 0);
      }
      return 0;
    case kObjChanged:
      OnObjectChanged(reinterpret_cast<CLmObject*>(param1));
      return 0;
    case kObjAddEvent:
      if (param1) AddEvent(reinterpret_cast<TimedEvent*>(param1));
      return 0;
    case kObjBeginGroup:
      if (param1) BeginGroup(reinterpret_cast<EventGroup*>(param1));
      return 0;
    case kObjNextGroup:
      if (param1) NextGroup(reinterpret_cast<EventGroup*>(param1));
      return 0;
    case kObjEndGroup:
      EndGroup();
      return 0;
    case kObjCancelEvent:
      CancelEvent(param1);
      return 0;
    case kObjCancelGroup:
      CancelGroup(LmGroupHandle{static_cast<std::uint64_t>(param1)});
      return 0;
    case kObjCancelObjectEvents:
      CancelObjectEvents(static_cast<std::uint32_t>(param1));
      return 0;
    case kObjRedrawAll:
      RedrawAll();
      return 0;
    default:
      return 0;
  }
}

// The target is looked up by id at delivery time. A message whose object was deleted while it
// waited finds no entry and is dropped with result 0, instead of reaching a dead pointer.
int ObjectModule::Dispatch(EngineMessage* message) {
  if (!message) return 0;
  CLmObject* object = GetObject(static_cast<std::uint32_t>(message->target));
  return object ? object->OnMessage(message) : 0;
}

// Copies the message into a pool block, so the caller may reuse or destroy its own at once. The
// result is 1 even when nothing could be queued, so it does not tell whether delivery will happen.
int ObjectModule::Post(EngineMessage* message) {
  if (!pools_) return 1;
  auto* block = static_cast<EngineMessage*>(messagePool_.Alloc(sizeof(EngineMessage)));
  if (!block) return 1;
  *block = *message;
  PostModuleMessage(kLmObjectModuleId, kObjDeliverPosted, reinterpret_cast<LmParam>(block), 0);
  return 1;
}

// ---- registration and deletion ----------------------------------------------------------------

ObjectModule::ObjectEntry* ObjectModule::FindEntry(std::uint32_t id) const {
  auto it = idMap_.find(id);
  return it == idMap_.end() ? nullptr : it->second;
}

// Fills `paint` whatever the result, because OnObjectChanged needs the rectangle of a hidden
// object too. An object whose clip leaves nothing has an empty rectangle and counts as not
// visible.
bool ObjectModule::IsVisibleInView(const ObjectState& state, LmRect* paint) const {
  LmRect r = GetPaintRect(state);
  if (paint) *paint = r;
  LmRect meet;
  return state.shown && !(state.flags & kObjNotDrawn) && LmIntersectRect(meet, r, view_);
}

// Takes ownership: the object is later destroyed by DeleteObject. Returns what OnCreate returns,
// or 0 for a null object.
int ObjectModule::AddObject(CLmObject* object, CLmObject* owner) {
  if (!object) return 0;
  auto* entry = new ObjectEntry;
  // Ids start at 1, which leaves 0 free to mean "no object" in parent ids and in FindRootAncestor.
  const std::uint32_t id = ++lastId_;
  entry->object = object;
  object->Create(GetCore(), id);
  // Later objects start above earlier ones: id 1 gets z -9999, id 2 gets -9998. It is set before
  // GetState so that the cached state already carries it.
  object->SetZ(static_cast<double>(id) - 10000.0);
  object->GetState(entry->cached);
  if (last_) {
    last_->next = entry;
  } else {
    first_ = entry;
  }
  last_ = entry;
  idMap_[id] = entry;
  LmRect paint;
  if (IsVisibleInView(entry->cached, &paint)) {
    RenderLock lock(renderLock_);
    AddDirtyRect(paint);
    InsertDrawOrder(entry);
  }
  // The link is set before OnCreate, so the object can already reach its owner there.
  if (owner && owner->GetLink()) object->SetLink(owner->GetLink());
  return object->OnCreate();
}

CLmObject* ObjectModule::NewObject(CLmObject* owner) {
  auto* object = new CLmObject;
  AddObject(object, owner);
  return object;
}

CLmPicture* ObjectModule::NewPicture(const ImageRef& image, CLmObject* owner) {
  auto* picture = new CLmPicture;
  // The image is set before registration, so the state that AddObject caches is read with the
  // image in place.
  picture->SetImage(&image, true);
  AddObject(picture, owner);
  return picture;
}

CLmCanvas* ObjectModule::NewCanvas(int width, int height, std::uint32_t clearColour, CLmObject* owner) {
  auto* canvas = new CLmCanvas;
  canvas->Create(width, height, clearColour, &text_);
  AddObject(canvas, owner);
  return canvas;
}

// Unlinks the entry from the map, the list and the draw order before the object is destroyed, so a
// lookup made from its destructor no longer finds it. An unknown id only has its events cancelled.
void ObjectModule::DeleteObject(std::uint32_t id) {
  CancelObjectEvents(id);
  ObjectEntry* entry = FindEntry(id);
  if (!entry) return;
  idMap_.erase(id);
  ObjectEntry* prev = nullptr;
  for (ObjectEntry* e = first_; e; prev = e, e = e->next) {
    if (e != entry) continue;
    if (prev) {
      prev->next = e->next;
    } else {
      first_ = e->next;
    }
    // When the tail goes, last_ steps back to its predecessor, or to null if the list is now
    // empty; otherwise the next AddObject would append to a freed entry.
    if (last_ == e) last_ = prev;
    break;
  }
  CLmObject* object = entry->object;
  {
    RenderLock lock(renderLock_);
    ObjectState state;
    object->GetState(state);
    // The area must be marked while the object still exists, since its rectangle comes from its
    // live state.
    if (state.shown && !(state.flags & kObjNotDrawn) && object->IsDrawn()) AddDirtyRect(GetPaintRect(state));
    RemoveDrawOrder(entry);
  }
  delete object;
  delete entry;
}

// ---- draw order -------------------------------------------------------------------------------

void ObjectModule::InsertDrawOrder(ObjectEntry* entry) {
  ObjectState s;
  entry->object->GetState(s);
  const std::uint32_t id = entry->object->GetId();
  auto it = renderList_.begin();
  for (; it != renderList_.end(); ++it) {
    ObjectState o;
    (*it)->object->GetState(o);
    const std::uint32_t oid = (*it)->object->GetId();
    if (o.layer > s.layer) break;
    if (o.layer == s.layer && (o.z > s.z || (o.z == s.z && oid > id))) break;
  }
  // The iterator is kept so that RemoveDrawOrder can erase without a search; std::list leaves it
  // valid while other entries come and go.
  entry->drawNode = renderList_.insert(it, entry);
  entry->inDrawOrder = 1;
}

void ObjectModule::RemoveDrawOrder(ObjectEntry* entry) {
  if (!entry->inDrawOrder) return;
  renderList_.erase(entry->drawNode);
  entry->inDrawOrder = 0;
}

// Brings the draw list and dirty area in line with the object's present state. entry->cached holds
// the state from the last call or refresh, which is how the old area is known after the object has
// moved.
void ObjectModule::OnObjectChanged(CLmObject* object) {
  if (!object) return;
  ObjectEntry* entry = FindEntry(object->GetId());
  // An object that is not registered, or whose id belongs to another object, is ignored.
  if (!entry || entry->object != object) return;
  RenderLock lock(renderLock_);
  ObjectState now;
  object->GetState(now);
  const LmRect oldPaint = GetPaintRect(entry->cached);
  LmRect newPaint;
  const bool visible = IsVisibleInView(now, &newPaint);
  // The old area goes whenever it differs from the new one: a shrinking clip leaves it behind
  // although the object itself did not move.
  if (!CompareState(entry->cached, now) || !(oldPaint == newPaint)) AddDirtyRect(oldPaint);
  // Marked even when the geometry is unchanged, since the content may differ.
  AddDirtyRect(newPaint);
  entry->cached = now;
  // Taken out and put back even if still visible, because its layer or z may have changed its
  // place.
  RemoveDrawOrder(entry);
  if (visible) InsertDrawOrder(entry);
}

void ObjectModule::RefreshAll() {
  RenderLock lock(renderLock_);
  // The flags are cleared along with the list: its stored iterators become invalid, and a flag
  // left set would make RemoveDrawOrder erase through one.
  for (auto& [id, entry] : idMap_) entry->inDrawOrder = 0;
  renderList_.clear();
  for (auto& [id, entry] : idMap_) {
    entry->object->GetState(entry->cached);
    LmRect paint;
    if (IsVisibleInView(entry->cached, &paint)) {
      InsertDrawOrder(entry);
      AddDirtyRect(paint);
    }
  }
}

// Position in the draw list counted from 0, or -1 when the object is unknown or not currently in
// that list.
int ObjectModule::PaintIndex(std::uint32_t id) {
  int position = 0;
  for (ObjectEntry* e : renderList_) {
    if (e->object->GetId() == id) return position;
    ++position;
  }
  return -1;
}

// Compares live layer and z, so it also notices an object that changed them without going through
// OnObjectChanged. Ids, the tie-break, are not checked.
bool ObjectModule::IsDrawOrderSorted() {
  bool first = true;
  std::uint32_t layer = 0;
  double z = 0;
  for (ObjectEntry* e : renderList_) {
    ObjectState s;
    e->object->GetState(s);
    if (!first && (s.layer < layer || (s.layer == layer && s.z < z))) return false;
    first = false;
    layer = s.layer;
    z = s.z;
  }
  return true;
}

// The search starts from 0, so an empty layer, or one whose objects all have negative z, gives 0.
double ObjectModule::MaxZ(std::uint32_t layer) {
  double best = 0;
  for (ObjectEntry* e = first_; e; e = e->next)
    if (e->object->GetLayer() == layer && e->object->GetZ() > best) best = e->object->GetZ();
  return best;
}

// ---- view -------------------------------------------------------------------------------------

void ObjectModule::SetViewSize(int width, int height) {
  // An odd size puts the extra pixel on the left and top: width 801 around centre 0 gives left
  // -401 and right 400. GetBoundingRect rounds the same way, so an unrotated object of the view's
  // size at its centre covers it exactly.
  view_.left = viewCentreX_ - (width + 1) / 2;
  view_.right = view_.left + width;
  view_.top = viewCentreY_ - (height + 1) / 2;
  view_.bottom = view_.top + height;
  RefreshAll();
}

void ObjectModule::SetViewCentre(int x, int y) {
  // Moving the edges by the difference keeps the size and the rounding chosen in SetViewSize.
  const int dx = x - viewCentreX_;
  const int dy = y - viewCentreY_;
  view_.left += dx;
  view_.right += dx;
  view_.top += dy;
  view_.bottom += dy;
  viewCentreX_ = x;
  viewCentreY_ = y;
  RefreshAll();
}

// A query that has been set replaces the window check entirely. Without a core or a window the
// answer is false, so painting goes on.
bool ObjectModule::IsMinimised() {
  if (minimised_) return minimised_();
  const LmWindowHandle window = GetCore() ? GetCore()->GetHwnd() : 0;
  return window && plat::IsWindowMinimized(static_cast<plat::Hwnd>(window));
}

// ---- the host window's registry ---------------------------------------------------------------

int ObjectModule::AddObject(CLmRectObject* object, int parentId) {
  // A parent id of 0 or below, or one that is not registered, gives an object without a parent.
  CLmObject* parent = parentId > 0 ? GetObject(static_cast<std::uint32_t>(parentId)) : nullptr;
  return AddObject(static_cast<CLmObject*>(object), parent);
}

void ObjectModule::LayoutObject(CLmRectObject* object) {
  if (object) object->Layout();
}

void ObjectModule::CopyDataToObject(CLmRectObject* object, const plat::CopyData* data) {
  if (object) object->OnCopyData(data);
}

void ObjectModule::RedrawAll() {
  AddDirtyRect(view_);
  BuildPaintList();
}

void ObjectModule::SetHitMinZ(double z) { minHitZ_ = z; }
void ObjectModule::SetFullRedraw(int on) { fullRedraw_ = on; }

// ---- lookups and hit test ---------------------------------------------------------------------

CLmObject* ObjectModule::GetObject(std::uint32_t id) {
  ObjectEntry* e = FindEntry(id);
  return e ? e->object : nullptr;
}

void ObjectModule::ForEachObject(const std::function<void(CLmObject*)>& visit) const {
  for (ObjectEntry* e = first_; e; e = e->next) visit(e->object);
}

// Names need not be unique: the earliest registered match wins. Unnamed objects are passed over.
CLmObject* ObjectModule::FindObjectByName(const char* name) {
  if (!name) return nullptr;
  for (ObjectEntry* e = first_; e; e = e->next) {
    const char* own = e->object->GetName();
    if (own && std::strcmp(own, name) == 0) return e->object;
  }
  return nullptr;
}

// Returns 0 for an unknown id and for a parent chain that reaches no root.
std::uint32_t ObjectModule::FindRootAncestor(std::uint32_t id) {
  // Bounded by the number of objects, so that a parent cycle cannot hang the caller.
  CLmObject* object = GetObject(id);
  for (std::size_t steps = 0; object && steps <= idMap_.size(); ++steps) {
    if (object->IsRoot()) return object->GetId();
    object = object->GetParent();
  }
  return 0;
}

CLmObject* ObjectModule::HitTest(int x, int y) {
  // The caller's point is relative to the view, while objects test world positions: with
  // view_.left at -400, x 10 becomes -390.
  const int wx = x + view_.left;
  const int wy = y + view_.top;
  RenderLock lock(renderLock_);
  std::uint32_t bestLayer = 0;
  // In layer 0 an object must lie above the z floor to be hit; one in a higher layer wins whatever
  // its z.
  double bestZ = minHitZ_;
  CLmObject* result = nullptr;
  for (ObjectEntry* e : renderList_) {
    CLmObject* o = e->object;
    if (!o->IsInputActive() || o->IsHitTransparent() || !o->HitTest(wx, wy)) continue;
    const std::uint32_t layer = o->GetLayer();
    const double z = o->GetZ();
    if (layer > bestLayer || (layer == bestLayer && z > bestZ)) {
      bestLayer = layer;
      bestZ = z;
      result = o;
    }
  }
  return result;
}
