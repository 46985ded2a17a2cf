/*
 * Routes calls on a control either to its body or to the scene object base, deciding anew each
 * time from body_. SetBody copies no flags, children or layer across, so what was set before it
 * stays on the control while later calls reach the body. The geometry and visibility getters also
 * ask BodyFollows, and fall back to the control's own values when the link lacks a flag they need.
 */
#include "engine/objects/LmControl.h"

// Finds the body among the control's own links and needs all the asked flags there: a link with
// kLinkMoves alone fails a test for kLinkMoves and kLinkExtent together. Without a body, or a link
// to it, the answer is false.
bool CLmControl::BodyFollows(std::uint32_t flags) {
  if (!body_) return false;
  for (const ChildLink* l = FirstChildLink(); l; l = l->next)
    if (l->child == body_) return (l->linkFlags & flags) == flags;
  return false;
}

void CLmControl::SetBody(CLmObject* body, std::uint32_t linkFlags) {
  if (body_) {
    CLmObject* old = body_;
    // Cleared before the removal, so that calls coming back into this control meanwhile act on the
    // control and not on the body being taken off.
    body_ = nullptr;
    RemoveOwnChildObject(old);
  }
  // A null body just leaves the control without one. The control itself is refused because a
  // forwarded call would then call itself without end.
  if (!body || body == this) return;
  AddOwnChild(body, linkFlags | kLinkInputHandlers);
  // Must run while body_ is still null: AddFlags forwards to a body, so after the assignment below
  // the body would get the flag instead of the control.
  AddFlags(kObjHitTransparent);
  body_ = body;
  Invalidate();
}

// The input switch goes to the body if there is one, but the message carries the control's own id
// and is handled at once by its own OnMessage, whose result is returned.
int CLmControl::SetEnabled(bool enabled) {
  SetInputActive(enabled);
  Invalidate();
  EngineMessage m;
  MakeEngineMessage(m, static_cast<int>(GetId()), enabled ? kEvControlEnabled : kEvControlDisabled, 0, 0);
  return OnMessage(&m);
}

CLmObject* CLmControl::GetBody() { return body_ ? body_ : this; }

int CLmControl::AddChild(CLmObject* object, std::uint32_t linkFlags) {
  return body_ ? body_->AddChild(object, linkFlags) : CLmSceneObject::AddChild(object, linkFlags);
}

// The fallback keeps links held by the control itself readable, among them the one to the body.
std::uint32_t CLmControl::GetChildLink(std::uint32_t id) {
  if (body_ && body_->HasChild(id)) return body_->GetChildLink(id);
  return CLmSceneObject::GetChildLink(id);
}

void CLmControl::SetChildLink(std::uint32_t id, std::uint32_t linkFlags) {
  if (body_) {
    body_->SetChildLink(id, linkFlags);
  } else {
    CLmSceneObject::SetChildLink(id, linkFlags);
  }
}

void CLmControl::RemoveChild(std::uint32_t id) {
  if (body_) {
    body_->RemoveChild(id);
  } else {
    CLmSceneObject::RemoveChild(id);
  }
}

void CLmControl::RemoveAllChildren() {
  if (body_) {
    body_->RemoveAllChildren();
  } else {
    CLmSceneObject::RemoveAllChildren();
  }
}

void CLmControl::SetInputActive(bool active) {
  if (body_) {
    body_->SetInputActive(active);
  } else {
    CLmSceneObject::SetInputActive(active);
  }
}

void CLmControl::SetDraggable(bool draggable) {
  if (body_) {
    body_->SetDraggable(draggable);
  } else {
    CLmSceneObject::SetDraggable(draggable);
  }
}

void CLmControl::SetFlags(std::uint32_t flags) {
  if (body_) {
    body_->SetFlags(flags);
  } else {
    CLmSceneObject::SetFlags(flags);
  }
}

void CLmControl::AddFlags(std::uint32_t flags) {
  if (body_) {
    body_->AddFlags(flags);
  } else {
    CLmSceneObject::AddFlags(flags);
  }
}

void CLmControl::RemoveFlags(std::uint32_t flags) {
  if (body_) {
    body_->RemoveFlags(flags);
  } else {
    CLmSceneObject::RemoveFlags(flags);
  }
}

void CLmControl::SetLayer(std::uint32_t layer) {
  if (body_) {
    body_->SetLayer(layer);
  } else {
    CLmSceneObject::SetLayer(layer);
  }
}

void CLmControl::MakeSystemLayer() {
  if (body_) {
    body_->MakeSystemLayer();
  } else {
    CLmSceneObject::MakeSystemLayer();
  }
}

bool CLmControl::IsInputActive() { return body_ ? body_->IsInputActive() : CLmSceneObject::IsInputActive(); }
bool CLmControl::HasFocus() { return body_ ? body_->HasFocus() : CLmSceneObject::HasFocus(); }
std::uint32_t CLmControl::GetFlags() { return body_ ? body_->GetFlags() : CLmSceneObject::GetFlags(); }
std::uint32_t CLmControl::GetLayer() { return body_ ? body_->GetLayer() : CLmSceneObject::GetLayer(); }

// Both flags are needed, since a body that shares the control's place but not its extent, or the
// reverse, covers a different area.
bool CLmControl::HitTest(int x, int y) {
  return BodyFollows(kLinkExtent | kLinkMoves) ? body_->HitTest(x, y) : CLmSceneObject::HitTest(x, y);
}

int CLmControl::IsShown() {
  return BodyFollows(kLinkShow | kLinkHide) ? body_->IsShown() : CLmSceneObject::IsShown();
}

double CLmControl::GetX() { return BodyFollows(kLinkMoves) ? body_->GetX() : CLmSceneObject::GetX(); }
double CLmControl::GetY() { return BodyFollows(kLinkMoves) ? body_->GetY() : CLmSceneObject::GetY(); }
double CLmControl::GetZ() { return BodyFollows(kLinkZ) ? body_->GetZ() : CLmSceneObject::GetZ(); }
double CLmControl::GetZTop() { return BodyFollows(kLinkZ) ? body_->GetZTop() : CLmSceneObject::GetZTop(); }
double CLmControl::GetWidth() { return BodyFollows(kLinkExtent) ? body_->GetWidth() : CLmSceneObject::GetWidth(); }
double CLmControl::GetHeight() {
  return BodyFollows(kLinkExtent) ? body_->GetHeight() : CLmSceneObject::GetHeight();
}
double CLmControl::GetAlpha() { return BodyFollows(kLinkAlpha) ? body_->GetAlpha() : CLmSceneObject::GetAlpha(); }
double CLmControl::GetAngle() {
  return BodyFollows(kLinkRotation) ? body_->GetAngle() : CLmSceneObject::GetAngle();
}
LmRect CLmControl::GetClipRect() {
  return BodyFollows(kLinkClip) ? body_->GetClipRect() : CLmSceneObject::GetClipRect();
}
double CLmControl::GetLeft() {
  return BodyFollows(kLinkScaling | kLinkMoves) ? body_->GetLeft() : CLmSceneObject::GetLeft();
}
double CLmControl::GetTop() {
  return BodyFollows(kLinkScaling | kLinkMoves) ? body_->GetTop() : CLmSceneObject::GetTop();
}
double CLmControl::GetRight() {
  return BodyFollows(kLinkExtent | kLinkMoves) ? body_->GetRight() : CLmSceneObject::GetRight();
}
double CLmControl::GetBottom() {
  return BodyFollows(kLinkExtent | kLinkMoves) ? body_->GetBottom() : CLmSceneObject::GetBottom();
}
