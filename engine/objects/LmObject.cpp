/*
 * Keeps each object's state block and carries changes down the child list, where the flags on each
 * link decide which changes the child takes over. Position, z and angle travel as differences, so
 * children keep their offsets, while alpha, clip and extent are handed on as they are. Incoming
 * codes are matched against a handler table, and outgoing messages go through the registry, which
 * an object has only after Create. Setters mostly change state alone; Invalidate is what reports
 * the change for redrawing. One global pointer records which object confines the cursor, so that
 * it can be released from outside.
 */
#include "engine/objects/LmObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/objects/EngineEvents.h"
#include "engine/objects/LmControl.h"
#include "engine/objects/ObjectModule.h"

namespace {

// Borrowed, not owned; while it is null, no drag confines the cursor.
CLmCursorClip* g_cursorClip = nullptr;
CLmObject* g_confiningObject = nullptr;  // the one object that holds the cursor confined

char* CopyText(const char* text) {
  std::size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

void SetLmCursorClip(CLmCursorClip* clip) { g_cursorClip = clip; }
bool HasLmCursorClip() { return g_cursorClip != nullptr; }

// A request for 0 bytes is raised to 1, so that an empty payload still gets a block of its own to
// free.
void* NewMessageBlock(std::size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
void FreeMessageBlock(void* block) { std::free(block); }

// ---- construction and destruction -------------------------------------------------------------

CLmObject::CLmObject() = default;

// Gives back the cursor and leaves the parent's list before the children go, so that no link or
// global pointer to this object remains. Children without kLinkOwned are only orphaned; owned ones
// are deleted through the registry, which needs this object to be registered.
CLmObject::~CLmObject() {
  ReleaseCursor();
  for (HandlerEntry* h = handlers_; h;) {
    HandlerEntry* next = h->next;
    delete h;
    h = next;
  }
  handlers_ = nullptr;
  delete[] name_;
  name_ = nullptr;
  CLmObject::SetParent(nullptr);
  while (ChildLink* link = children_) {
    children_ = link->next;
    CLmObject* child = link->child;
    // Cleared before the delete is requested, so that the child's own destructor does not come
    // back to detach itself from an object being destroyed.
    child->ClearParent();
    if ((link->linkFlags & kLinkOwned) && IsRegistered())
      registry_->OnModuleMessage(kObjDeleteObject, reinterpret_cast<LmParam>(child), 0);
    delete link;
  }
}

void CLmObject::Create(GameCore* core, std::uint32_t id) {
  core_ = core;
  registry_ = core ? static_cast<ObjectModule*>(core->GetModule(kLmObjectModuleId)) : nullptr;
  id_ = id;
}

// Does nothing when this object has no registry; callers find out through the new object's
// IsRegistered.
void CLmObject::RegisterObject(CLmObject* object) {
  if (registry_) registry_->AddObject(object, this);
}

int CLmObject::OnCreate() { return 1; }
int CLmObject::GetType() { return 1; }

// ---- geometry ---------------------------------------------------------------------------------

void CLmObject::MoveTo(double x, double y) { MoveBy(x - state_.x, y - state_.y); }

// MoveTo ends up here too, so linked children shift by the same amount and keep their offsets. The
// clip moves only with both flags set and is cut to whole pixels: an edge at 10 moved by 0.6 stays
// at 10, while x keeps the fraction.
void CLmObject::MoveBy(double dx, double dy) {
  state_.x += dx;
  state_.y += dy;
  if ((state_.flags & kObjClipFollowsMoves) && (state_.flags & kObjClip)) {
    LmRect& c = state_.clip;
    c.left = static_cast<std::int32_t>(c.left + dx);
    c.right = static_cast<std::int32_t>(c.right + dx);
    c.top = static_cast<std::int32_t>(c.top + dy);
    c.bottom = static_cast<std::int32_t>(c.bottom + dy);
  }
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkMoves) l->child->MoveBy(dx, dy);
}

void CLmObject::SetExtent(double width, double height) {
  state_.width = width;
  state_.height = height;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkExtent) l->child->SetExtent(width, height);
}

void CLmObject::SetZ(double z) { AddZ(z - state_.z); }

// Children get the full dz even when this object's z was cut at kZMax; each then applies the limit
// to itself.
void CLmObject::AddZ(double dz) {
  state_.z += dz;
  if (state_.z > kZMax) state_.z = kZMax;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkZ) l->child->AddZ(dz);
}

// Goes through SetZ so that children linked by z rise by the same amount. Returns 0 without a
// registry, as there is no layer maximum to ask for.
int CLmObject::BringToFront() {
  if (!IsRegistered()) return 0;
  SetZ(registry_->MaxZ(state_.layer) + 1.0);
  return 1;
}

void CLmObject::SetAlpha(double alpha) {
  state_.alpha = alpha;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkAlpha) l->child->SetAlpha(alpha);
}

void CLmObject::SetAngle(double degrees) { Rotate(degrees - state_.angle); }

// Linked children circle this object's centre and turn by the same angle, so the group rotates as
// one piece.
void CLmObject::Rotate(double degrees) {
  state_.angle += degrees;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkRotation) l->child->RotateAround(state_.x, state_.y, degrees);
}

void CLmObject::RotateAround(double cx, double cy, double degrees) {
  if (degrees != 0.0) {
    double a = degrees * kLmDegToRad;
    double dx = state_.x - cx;
    // y grows downwards on the screen, so the difference is flipped for the formula and flipped
    // back in the result. A point 10 to the right of the centre, turned by 90 degrees, ends 10
    // above it.
    double dy = cy - state_.y;
    MoveTo(cx + (std::cos(a) * dx - dy * std::sin(a)), cy - (dy * std::cos(a) + dx * std::sin(a)));
  }
  Rotate(degrees);
}

// Changes sizes only; the children's positions stay where they are.
void CLmObject::Scale(double sx, double sy) {
  state_.width *= sx;
  state_.height *= sy;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkScaling) l->child->Scale(sx, sy);
}

// Children are scaled by the ratio of new to old size, so this object's own size is stored only
// after the loop. Going from 100x50 to 200x50 turns a 40x20 child into 80x20. If either old side
// was 0 there is no ratio, and the children take the new size itself.
void CLmObject::SetSize(double width, double height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  const bool sized = state_.width != 0.0 && state_.height != 0.0;
  for (ChildLink* l = children_; l; l = l->next) {
    if (!(l->linkFlags & kLinkScaling)) continue;
    if (sized) {
      l->child->Scale(width / state_.width, height / state_.height);
    } else {
      l->child->SetSize(width, height);
    }
  }
  state_.width = width;
  state_.height = height;
}

void CLmObject::SetClipRect(const LmRect& clip) {
  state_.clip = clip;
  AddFlags(kObjClip);
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkClip) l->child->SetClipRect(clip);
}

void CLmObject::SetDrawn(bool drawn) {
  if (drawn) {
    state_.flags &= ~kObjNotDrawn;
  } else {
    state_.flags |= kObjNotDrawn;
  }
  Invalidate();
}

// Replaces the whole block without telling children or registry, so a change of shown made this
// way skips NoteShownChanged.
void CLmObject::SetState(const ObjectState& state) { state_ = state; }

// The link is a plain pointer that the destructor leaves alone. Linking an object to itself is
// allowed and makes no callback.
void CLmObject::SetLink(CLmObject* object) {
  link_ = object;
  if (object && object != this) object->OnLinked(this);
}

// ---- show, hide and flags ---------------------------------------------------------------------

// A registered object that changes between shown and hidden takes or leaves its place in the
// registry's draw order and hit test at once; only the registry's bookkeeping runs, not the
// virtual Invalidate, so no caller's own redraw is set off earlier than it asks for.
void CLmObject::NoteShownChanged() {
  if (IsRegistered()) registry_->OnObjectChanged(this);
}

// A child comes back in two ways: kLinkShow shows it regardless, while kLinkFollowsShowHide shows
// it only if Hide marked it. A child that was hidden in its own right therefore stays hidden.
void CLmObject::Show() {
  const bool changed = state_.shown == 0;
  state_.shown = 1;
  if (changed) NoteShownChanged();
  for (ChildLink* l = children_; l; l = l->next) {
    bool show = (l->linkFlags & kLinkShow) != 0;
    if ((l->linkFlags & kLinkFollowsShowHide) && (l->linkFlags & kLinkHiddenByParent)) {
      l->linkFlags &= ~kLinkHiddenByParent;
      show = true;
    }
    if (show) l->child->Show();
  }
}

void CLmObject::Hide() {
  const bool changed = state_.shown != 0;
  state_.shown = 0;
  if (changed) NoteShownChanged();
  // A hidden object must not go on holding the cursor in its clip.
  if (confining_) ReleaseCursor();
  for (ChildLink* l = children_; l; l = l->next) {
    if (l->linkFlags & kLinkHide) l->child->Hide();
    // Only a child that is still shown gets the mark, which is how Show later tells it from one
    // that was already hidden.
    if ((l->linkFlags & kLinkFollowsShowHide) && l->child->State().shown) {
      l->linkFlags |= kLinkHiddenByParent;
      l->child->Hide();
    }
  }
}

void CLmObject::SetInputActive(bool active) {
  if (active) {
    state_.flags |= kObjInputActive;
  } else {
    state_.flags &= ~kObjInputActive;
  }
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkInputActivity) l->child->SetInputActive(active);
}

// Press and release are needed for confining the cursor, drag for the movement. Switching off
// removes just the drag entries, and all of them, including any added by other callers; the
// remaining two are not doubled on switching on again, because AddHandlerMessage ignores repeats.
void CLmObject::SetDraggable(bool draggable) {
  EngineMessage m;
  const int self = static_cast<int>(id_);
  if (draggable) {
    AddHandlerMessage(kInputLeftDown, MakeEngineMessage(m, self, kInputLeftDown, 0, 0));
    AddHandlerMessage(kInputLeftUp, MakeEngineMessage(m, self, kInputLeftUp, 0, 0));
    AddHandlerMessage(kInputLeftDrag, MakeEngineMessage(m, self, kEvDragMove, 0, 0));
  } else {
    RemoveHandler(kInputLeftDrag);
  }
}

void CLmObject::SetRootFlag(bool root) {
  if (root) {
    state_.flags |= kObjRoot;
  } else {
    state_.flags &= ~kObjRoot;
  }
}

void CLmObject::SetFlags(std::uint32_t flags) { state_.flags = flags; }
void CLmObject::AddFlags(std::uint32_t flags) { state_.flags |= flags; }
void CLmObject::RemoveFlags(std::uint32_t flags) { state_.flags &= ~flags; }
void CLmObject::SetLayer(std::uint32_t layer) { state_.layer = layer < kLayerMax ? layer : kLayerMax; }

// Reaches every child whatever its link flags. The flag set here also makes AddOwnChild pull in
// children that are added later.
void CLmObject::MakeSystemLayer() {
  state_.layer = kLayerSystem;
  state_.flags |= kObjSystemLayer;
  for (ChildLink* l = children_; l; l = l->next) l->child->MakeSystemLayer();
}

int CLmObject::Invalidate() {
  if (IsRegistered()) registry_->OnModuleMessage(kObjChanged, reinterpret_cast<LmParam>(this), 0);
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkInvalidation) l->child->Invalidate();
  return 1;
}

// ---- children ---------------------------------------------------------------------------------

ChildLink* CLmObject::FindOwnLink(std::uint32_t id) const {
  // Unregistered children all have id 0, so a search for 0 finds just the first of them.
  for (ChildLink* l = children_; l; l = l->next)
    if (l->child->GetId() == id) return l;
  return nullptr;
}

// Returns the new number of children, or 0 when nothing was added. For an object that is already a
// child, only the link flags are replaced. New links go to the end, so walks run in the order of
// adding.
int CLmObject::AddOwnChild(CLmObject* object, std::uint32_t linkFlags) {
  if (!object || object == this) return 0;
  for (ChildLink* l = children_; l; l = l->next) {
    if (l->child == object) {
      l->linkFlags = linkFlags;
      return 0;
    }
  }
  // Takes the object out of its former parent's list first, so that it is never in two lists.
  object->SetParent(this);
  if ((state_.flags & kObjSystemLayer) && state_.layer == kLayerSystem) object->MakeSystemLayer();
  auto* link = new ChildLink{object, linkFlags, nullptr};
  int count = 1;
  ChildLink** tail = &children_;
  while (*tail) {
    tail = &(*tail)->next;
    ++count;
  }
  *tail = link;
  return count;
}

int CLmObject::AddChild(CLmObject* object, std::uint32_t linkFlags) { return AddOwnChild(object, linkFlags); }

std::uint32_t CLmObject::GetChildLink(std::uint32_t id) {
  ChildLink* l = FindOwnLink(id);
  return l ? l->linkFlags : 0;
}

void CLmObject::SetChildLink(std::uint32_t id, std::uint32_t linkFlags) {
  if (ChildLink* l = FindOwnLink(id)) l->linkFlags = linkFlags;
}

// Unlinks the first child with this id and leaves the object itself alive, even if the link was
// marked as owned.
void CLmObject::RemoveOwnChild(std::uint32_t id) {
  for (ChildLink** p = &children_; *p; p = &(*p)->next) {
    if ((*p)->child->GetId() != id) continue;
    ChildLink* link = *p;
    link->child->ClearParent();
    *p = link->next;
    delete link;
    return;
  }
}

void CLmObject::RemoveChild(std::uint32_t id) { RemoveOwnChild(id); }

void CLmObject::RemoveOwnChildObject(CLmObject* child) {
  if (!child) return;
  // A child that has meanwhile gone to another parent keeps that parent; only the stale link here
  // is dropped.
  if (child->parent_ == this) child->ClearParent();
  DetachOwnChild(child);
}

void CLmObject::DetachOwnChild(CLmObject* child) {
  // Walks the pointers that lead to each link, so the first link is removed in the same way as the
  // others.
  for (ChildLink** p = &children_; *p; p = &(*p)->next) {
    if ((*p)->child != child) continue;
    ChildLink* link = *p;
    *p = link->next;
    delete link;
    // Leaves the loop without returning, since the body check below has to run as well.
    break;
  }
  // A body that leaves its control by itself must not stay the control's body.
  if (auto* control = dynamic_cast<CLmControl*>(this)) control->ForgetBody(child);
}

bool CLmObject::HasChild(std::uint32_t id) {
  for (ChildLink* l = children_; l; l = l->next)
    if (l->child->GetId() == id) return true;
  return false;
}

bool CLmObject::IsSelfOrDescendant(std::uint32_t id) {
  if (GetId() == id) return true;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->child->IsSelfOrDescendant(id)) return true;
  return false;
}

// Unlike the destructor, this deletes no child, not even an owned one; it only cuts the links.
void CLmObject::RemoveAllOwnChildren() {
  while (ChildLink* link = children_) {
    children_ = link->next;
    link->child->ClearParent();
    delete link;
  }
}

void CLmObject::RemoveAllChildren() { RemoveAllOwnChildren(); }

void CLmObject::ClearParent() { parent_ = nullptr; }

// Edits only the old parent's list; entering the new one is the job of AddOwnChild. Returns the
// new parent if there was an old one, otherwise null, so a first parent also yields null.
CLmObject* CLmObject::SetParent(CLmObject* parent) {
  CLmObject* old = parent_;
  if (old) {
    parent_ = nullptr;
    old->DetachOwnChild(this);
  }
  parent_ = parent;
  return old ? parent : nullptr;
}

void CLmObject::Broadcast(EngineMessage* message) {
  for (ChildLink* l = children_; l; l = l->next)
    if (l->linkFlags & kLinkBroadcast) l->child->OnMessage(message);
}

void CLmObject::SetName(const char* name) {
  // Null and empty names leave the present name in place, so a name can be replaced but not
  // cleared.
  if (!name || !*name) return;
  // Copied before the old name is freed, so passing in the object's own GetName works.
  char* copy = CopyText(name);
  delete[] name_;
  name_ = copy;
}

// ---- handlers and messages --------------------------------------------------------------------

void CLmObject::AddHandlerMessage(std::uint32_t code, const EngineMessage& message) {
  HandlerEntry** tail = &handlers_;
  for (; *tail; tail = &(*tail)->next) {
    const HandlerEntry* h = *tail;
    // An entry with the same code, target and message code counts as a repeat even if its
    // parameters differ; the first one stays as it is.
    if (h->code == code && h->message.target == message.target && h->message.code == message.code) return;
  }
  *tail = new HandlerEntry{code, message, nullptr};
  // A handler for an input code would be useless on an object that takes no input, so input is
  // switched on. Linked children receive the same message with the same target, so a click on a
  // child reports to the same receiver.
  if (code >= static_cast<std::uint32_t>(kInputHandlerCodeFirst) &&
      code <= static_cast<std::uint32_t>(kInputHandlerCodeLast)) {
    SetInputActive(true);
    Invalidate();
    for (ChildLink* l = children_; l; l = l->next)
      if (l->linkFlags & kLinkInputHandlers) l->child->AddHandlerMessage(code, message);
  }
}

void CLmObject::AddHandler(std::uint32_t code, int target, int messageCode, LmParam param1, LmParam param2) {
  EngineMessage m;
  AddHandlerMessage(code, MakeEngineMessage(m, target, messageCode, param1, param2));
}

void CLmObject::AddSelfHandler(std::uint32_t code) {
  EngineMessage m;
  AddHandlerMessage(code, MakeEngineMessage(m, static_cast<int>(id_), static_cast<int>(code), 0, 0));
}

// Removes all entries with this code, but only here; copies handed to children stay.
void CLmObject::RemoveHandler(std::uint32_t code) {
  for (HandlerEntry** p = &handlers_; *p;) {
    if ((*p)->code == code) {
      HandlerEntry* h = *p;
      *p = h->next;
      delete h;
    } else {
      p = &(*p)->next;
    }
  }
}

const EngineMessage* CLmObject::FindHandler(std::uint32_t code) const {
  for (const HandlerEntry* h = handlers_; h; h = h->next)
    if (h->code == code) return &h->message;
  return nullptr;
}

const EngineMessage* CLmObject::NextHandler(std::uint32_t code, int& index) const {
  // Positions count all entries, not just matches. With codes A, B, A and index 0, a search for A
  // sets index to 1, then to 3, and then returns null. Start at 0 and pass the same variable back
  // in.
  int position = 0;
  for (const HandlerEntry* h = handlers_; h; h = h->next, ++position) {
    if (position >= index && h->code == code) {
      index = position + 1;
      return &h->message;
    }
  }
  return nullptr;
}

int CLmObject::SendNow(const EngineMessage& message) {
  if (!IsRegistered() || message.target == 0 || message.code == 0) return 0;
  // A receiver can write into the record, as the heap block case does, so it gets a copy and the
  // caller's message stays unchanged.
  EngineMessage copy = message;
  return registry_->OnModuleMessage(kObjSendNow, reinterpret_cast<LmParam>(&copy), 0);
}

int CLmObject::Post(const EngineMessage& message) {
  if (!IsRegistered() || message.target == 0 || message.code == 0) return 0;
  // This copy lives only until the call returns, so the registry has to store the contents and not
  // the address.
  EngineMessage copy = message;
  registry_->OnModuleMessage(kObjPost, reinterpret_cast<LmParam>(&copy), 0);
  return 1;
}

void CLmObject::LockCore() {
  if (core_) core_->Lock();
}

void CLmObject::UnlockCore() {
  if (core_) core_->Unlock();
}

// ---- default handler and hit test -------------------------------------------------------------

int CLmObject::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  const std::uint32_t confine = kObjClip | kObjConfineCursorDrag;
  switch (message->code) {
    case kInputLeftDown:
      // Confinement needs both flags, an installed cursor clip and a core to supply the window.
      if ((state_.flags & confine) == confine && g_cursorClip && core_) {
        // An earlier holder lets go first; otherwise its narrow clip would be saved here as the
        // one to restore.
        ReleaseLmCursorConfinement();
        savedCursorClip_ = g_cursorClip->GetClip();
        int ox = 0, oy = 0;
        g_cursorClip->ClientOrigin(core_->GetHwnd(), ox, oy);
        // The object's clip is relative to the window and SetClip wants screen pixels: with the
        // client origin at 100, a left edge of 10 becomes 110.
        LmRect r = state_.clip;
        r.left += ox;
        r.right += ox;
        r.top += oy;
        r.bottom += oy;
        g_cursorClip->SetClip(r);
        confining_ = true;
        g_confiningObject = this;
      }
      break;
    case kInputLeftUp:
      ReleaseCursor();
      break;
    case kInputLeftDrag:
    case kEvDragMove:
      // param2 carries the address of the motion record as an integer; 0 means there is no
      // movement to apply.
      if (message->param2) {
        const auto* motion = reinterpret_cast<const LmInputMotion*>(message->param2);
        MoveBy(motion->dx, motion->dy);
        Invalidate();
      }
      break;
    case kEvShow:
      Show();
      Invalidate();
      break;
    case kEvHide:
      Hide();
      Invalidate();
      break;
    case kEvHeapBlock:
    case kEvHeapBlock2:
      FreeMessageBlock(reinterpret_cast<void*>(message->param1));
      // Broadcast hands one record to several children; with the pointer zeroed, the next one
      // frees null instead of the same block again.
      message->param1 = 0;
      break;
    default:
      break;
  }
  return 1;
}

bool CLmObject::HitTest(int x, int y) {
  if ((state_.flags & kObjClip) && !LmPtInRect(state_.clip, x, y)) return false;
  const double angle = state_.angle;
  int px = x, py = y;
  // Turns the point instead of the object, so that the tests below can work with an upright box.
  if (angle != 0.0) RotatePoint(x, y, static_cast<int>(state_.x), static_cast<int>(state_.y), angle, 0, px, py);
  // Converts from centre-based to top-left-based coordinates: with x 400 and width 80, a point at
  // 365 becomes 5.
  const double lx = px - state_.x + (static_cast<int>(state_.width) + 1) / 2;
  const double ly = py - state_.y + (static_cast<int>(state_.height) + 1) / 2;
  // Pixel testing needs an image; without one the object cannot be hit. An upright object is first
  // checked against its bounds, so the image is not asked about points far outside.
  if (state_.flags & kObjPixelHitTest) {
    CLmImageSource* view = GetImageView();
    if (!view) return false;
    if (angle == 0.0 && !LmPtInRect(GetBoundingRect(state_), x, y)) return false;
    return view->HitTestPixel(static_cast<int>(lx), static_cast<int>(ly)) != 0;
  }
  if (angle == 0.0) return LmPtInRect(GetBoundingRect(state_), x, y);
  return lx >= 0 && lx < state_.width && ly >= 0 && ly <= state_.height;
}

// ---- queries ----------------------------------------------------------------------------------

CLmObject* CLmObject::GetLink() { return link_; }
void CLmObject::GetState(ObjectState& out) { out = state_; }
std::uint32_t CLmObject::GetId() { return id_; }
CLmObject* CLmObject::GetParent() { return parent_; }
int CLmObject::ReservedQuery(std::int32_t) { return 0; }
int CLmObject::IsShown() { return state_.shown; }
bool CLmObject::IsDrawn() { return !(state_.flags & kObjNotDrawn); }
bool CLmObject::IsInputActive() { return (state_.flags & kObjInputActive) != 0; }
bool CLmObject::IsHitTransparent() { return (state_.flags & kObjHitTransparent) != 0; }

// True also when the focus sits on a descendant, whatever the link flags are.
bool CLmObject::HasFocus() {
  if (state_.flags & kObjKeyboardFocus) return true;
  for (ChildLink* l = children_; l; l = l->next)
    if (l->child->HasFocus()) return true;
  return false;
}

bool CLmObject::IsRoot() { return (state_.flags & kObjRoot) != 0; }
double CLmObject::GetX() { return state_.x; }
double CLmObject::GetY() { return state_.y; }
double CLmObject::GetZ() { return state_.z; }
double CLmObject::GetZTop() { return state_.z + 1e-7; }
double CLmObject::GetWidth() { return state_.width; }
double CLmObject::GetHeight() { return state_.height; }
double CLmObject::GetAlpha() { return state_.alpha; }
double CLmObject::GetAngle() { return state_.angle; }
LmRect CLmObject::GetClipRect() { return state_.clip; }
std::uint32_t CLmObject::GetFlags() { return state_.flags; }
std::uint32_t CLmObject::GetLayer() { return state_.layer; }
// x and y are the centre, so the edges lie half a size away: x 100 with width 40 spans 80 to 120.
double CLmObject::GetLeft() { return state_.x - state_.width / 2; }
double CLmObject::GetRight() { return state_.x + state_.width / 2; }
double CLmObject::GetTop() { return state_.y - state_.height / 2; }
double CLmObject::GetBottom() { return state_.y + state_.height / 2; }
CLmImageSource* CLmObject::GetImageView() { return nullptr; }
void CLmObject::OnLinked(CLmObject*) {}

// ---- cursor confinement -----------------------------------------------------------------------

void CLmObject::ReleaseCursor() {
  // Release, Hide and the destructor may all come here; the flag makes sure the saved clip is
  // restored just once per confinement.
  if (!confining_) return;
  confining_ = false;
  if (g_confiningObject == this) g_confiningObject = nullptr;
  if (g_cursorClip) g_cursorClip->SetClip(savedCursorClip_);
}

void ReleaseLmCursorConfinement() {
  CLmObject* holder = g_confiningObject;
  if (!holder) return;
  EngineMessage release;
  MakeEngineMessage(release, static_cast<int>(holder->GetId()), kInputLeftUp, 0, 0);
  // Calls the base handler by name, so a derived class does not take this made-up release for a
  // real click.
  holder->CLmObject::OnMessage(&release);
}
