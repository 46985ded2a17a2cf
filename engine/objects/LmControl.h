// CLmControl: the base of nearly all widgets and game panels. A control may own a body, a child
// (usually a picture) that is drawn and hit instead of it: once a body is set, the control's
// children, flags, layer and input activity live on the body, and the geometry getters answer
// from the body where the body's link says that it follows the control. The control itself is
// hit-transparent, so the registry's hit test returns the body.
#pragma once

#include "engine/objects/LmSceneObject.h"

class CLmControl : public CLmSceneObject {
 public:
  CLmControl() = default;

  int GetType() override { return 4; }

  // Passed to the body.
  int AddChild(CLmObject* object, std::uint32_t linkFlags) override;
  std::uint32_t GetChildLink(std::uint32_t id) override;
  void SetChildLink(std::uint32_t id, std::uint32_t linkFlags) override;
  void RemoveChild(std::uint32_t id) override;
  void RemoveAllChildren() override;
  void SetInputActive(bool active) override;
  void SetDraggable(bool draggable) override;
  void SetFlags(std::uint32_t flags) override;
  void AddFlags(std::uint32_t flags) override;
  void RemoveFlags(std::uint32_t flags) override;
  void SetLayer(std::uint32_t layer) override;
  void MakeSystemLayer() override;
  bool IsInputActive() override;
  bool HasFocus() override;
  std::uint32_t GetFlags() override;
  std::uint32_t GetLayer() override;

  // Answered from the body when the body's link carries the matching flags.
  bool HitTest(int x, int y) override;
  int IsShown() override;
  double GetX() override;
  double GetY() override;
  double GetZ() override;
  double GetZTop() override;
  double GetWidth() override;
  double GetHeight() override;
  double GetAlpha() override;
  double GetAngle() override;
  LmRect GetClipRect() override;
  double GetLeft() override;
  double GetRight() override;
  double GetTop() override;
  double GetBottom() override;

  // ---- own virtual operations, in slot order ----
  virtual void SetBody(CLmObject* body, std::uint32_t linkFlags);
  virtual int SetEnabled(bool enabled);
  virtual CLmObject* GetBody();  // the control itself without a body
  virtual void ReservedControl1(std::int32_t) {}
  virtual void ReservedControl2() {}

  // Called when a child leaves this control by itself: a leaving body is forgotten.
  void ForgetBody(CLmObject* child) {
    if (child == body_) body_ = nullptr;
  }

 private:
  // Whether the control's own link to its body carries all of `flags`.
  bool BodyFollows(std::uint32_t flags);

  CLmObject* body_ = nullptr;
};
