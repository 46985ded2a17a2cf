// CLmObject: the base of everything the engine draws or that takes input. An object carries its
// state block, an id from the registry, a parent, children joined by link flags, a handler table
// that turns incoming codes into outgoing messages, a name and a link object. A change becomes
// visible only once the object is invalidated, which lets the registry mark dirty rectangles.
//
// Sections of LmObject.cpp: construction and destruction; geometry; show, hide and flags;
// children; handlers and messages; default handler and hit test; cursor confinement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/EngineRecords.h"
#include "engine/runtime/LmImageSource.h"
#include "engine/runtime/GameCore.h"

class ObjectModule;

// Heap blocks that travel with messages whose receiver frees them (codes 19840388 and 19840389,
// payload copies of the sequencer): both sides use these.
void* NewMessageBlock(std::size_t bytes);  // zero-filled
void FreeMessageBlock(void* block);

// The system cursor clip, in screen pixels. The program installs the desktop's (LmDesktopHosts.h)
// and refuses to start without one; tests install a recording one.
class CLmCursorClip {
 public:
  virtual ~CLmCursorClip() = default;
  virtual LmRect GetClip() = 0;
  virtual void SetClip(const LmRect& screen) = 0;
  // Screen position of the window's client origin.
  virtual void ClientOrigin(LmWindowHandle window, int& x, int& y) = 0;
};
void SetLmCursorClip(CLmCursorClip* clip);  // null: none
bool HasLmCursorClip();
// Gives the cursor back wherever it was confined: the input side calls it on every left-button
// release and on focus loss, so that a drag whose object vanished cannot keep the cursor trapped.
void ReleaseLmCursorConfinement();

// The leading fields of the input state that travels with an input event: pointer position and
// the movement of the last pointer event, which an object's drag handler reads.
struct LmInputMotion {
  std::int32_t x;
  std::int32_t y;
  std::int32_t dx;
  std::int32_t dy;
};

class CLmObject {
 public:
  CLmObject();
  CLmObject(const CLmObject&) = delete;
  CLmObject& operator=(const CLmObject&) = delete;

  // ---- virtual operations, in slot order ----
  virtual ~CLmObject();
  virtual void Create(GameCore* core, std::uint32_t id);
  virtual void RegisterObject(CLmObject* object);
  virtual int OnCreate();
  virtual int GetType();
  virtual void MoveTo(double x, double y);
  virtual void MoveBy(double dx, double dy);
  virtual void SetExtent(double width, double height);
  virtual void SetZ(double z);
  virtual void AddZ(double dz);
  virtual int BringToFront();
  virtual void Show();
  virtual void Hide();
  virtual void SetAlpha(double alpha);
  virtual void SetAngle(double degrees);
  virtual void Rotate(double degrees);
  virtual void RotateAround(double cx, double cy, double degrees);
  virtual void Scale(double sx, double sy);
  virtual void SetSize(double width, double height);
  virtual void SetClipRect(const LmRect& clip);
  virtual void SetDrawn(bool drawn);
  virtual void SetState(const ObjectState& state);
  virtual void SetLink(CLmObject* object);
  virtual int AddChild(CLmObject* object, std::uint32_t linkFlags);
  virtual std::uint32_t GetChildLink(std::uint32_t id);
  virtual void SetChildLink(std::uint32_t id, std::uint32_t linkFlags);
  virtual void RemoveChild(std::uint32_t id);
  virtual bool HasChild(std::uint32_t id);
  virtual bool IsSelfOrDescendant(std::uint32_t id);
  virtual void RemoveAllChildren();
  virtual void ClearParent();
  virtual CLmObject* SetParent(CLmObject* parent);
  virtual void Broadcast(EngineMessage* message);
  virtual void SetName(const char* name);
  virtual void SetInputActive(bool active);
  virtual void SetDraggable(bool draggable);
  virtual void SetRootFlag(bool root);
  virtual void SetFlags(std::uint32_t flags);
  virtual void AddFlags(std::uint32_t flags);
  virtual void RemoveFlags(std::uint32_t flags);
  virtual void SetLayer(std::uint32_t layer);
  virtual void MakeSystemLayer();
  virtual int Invalidate();
  virtual int OnMessage(EngineMessage* message);
  virtual CLmObject* GetLink();
  virtual void GetState(ObjectState& out);
  virtual std::uint32_t GetId();
  virtual CLmObject* GetParent();
  virtual int ReservedQuery(std::int32_t value);
  virtual bool HitTest(int x, int y);
  virtual int IsShown();
  virtual bool IsDrawn();
  virtual bool IsInputActive();
  virtual bool IsHitTransparent();
  virtual bool HasFocus();
  virtual bool IsRoot();
  virtual double GetX();
  virtual double GetY();
  virtual double GetZ();
  virtual double GetZTop();
  virtual double GetWidth();
  virtual double GetHeight();
  virtual double GetAlpha();
  virtual double GetAngle();
  virtual LmRect GetClipRect();
  virtual std::uint32_t GetFlags();
  virtual std::uint32_t GetLayer();
  virtual double GetLeft();
  virtual double GetRight();
  virtual double GetTop();
  virtual double GetBottom();
  virtual CLmImageSource* GetImageView();
  virtual void OnLinked(CLmObject* object);

  // ---- handler table ----
  void AddHandlerMessage(std::uint32_t code, const EngineMessage& message);
  void AddHandler(std::uint32_t code, int target, int messageCode, LmParam param1, LmParam param2);
  void AddSelfHandler(std::uint32_t code);
  void RemoveHandler(std::uint32_t code);
  const EngineMessage* FindHandler(std::uint32_t code) const;
  // The first entry with `code` at a position >= index; index becomes its position + 1.
  const EngineMessage* NextHandler(std::uint32_t code, int& index) const;

  // ---- messages ----
  int SendNow(const EngineMessage& message);
  int Post(const EngineMessage& message);

  bool IsRegistered() const { return registry_ != nullptr && id_ != 0; }
  GameCore* GetCore() const { return core_; }
  ObjectModule* GetOwnerModule() const { return registry_; }
  const char* GetName() const { return name_; }
  void LockCore();
  void UnlockCore();

  // The first child link and the handler table, for walking.
  const ChildLink* FirstChildLink() const { return children_; }

 protected:
  // Children and flags of this object itself, whatever a derived class passes elsewhere.
  int AddOwnChild(CLmObject* object, std::uint32_t linkFlags);
  void RemoveOwnChild(std::uint32_t id);
  void RemoveOwnChildObject(CLmObject* child);  // by pointer: unregistered children share id 0
  void RemoveAllOwnChildren();
  ChildLink* FindOwnLink(std::uint32_t id) const;
  ObjectState& State() { return state_; }
  const ObjectState& State() const { return state_; }

 private:
  // A child leaving this object always edits this object's own list, so that a child that goes
  // by itself never leaves a link behind.
  void DetachOwnChild(CLmObject* child);
  void ReleaseCursor();
  void NoteShownChanged();

  GameCore* core_ = nullptr;
  ObjectModule* registry_ = nullptr;
  ObjectState state_;
  std::uint32_t id_ = 0;
  CLmObject* parent_ = nullptr;
  CLmObject* link_ = nullptr;
  ChildLink* children_ = nullptr;
  HandlerEntry* handlers_ = nullptr;
  char* name_ = nullptr;
  LmRect savedCursorClip_;
  bool confining_ = false;  // this object holds the cursor confined
};
