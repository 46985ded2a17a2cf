// ObjectModule, engine module 1002: it owns every registered engine object. It gives ids, keeps
// the draw order of what the view shows, answers hit tests, carries engine messages to objects at
// once or on a later update, turns changes into dirty rectangles and one paint request per update,
// and runs the timed events and event groups.
//
// Sources: ObjectModule.cpp (registry, draw order, hit test, messages), ObjectPaint.cpp (dirty
// rectangles and the paint list), ObjectEvents.cpp (timed events and groups).
// Everything runs on the UI thread; the render lock is taken and given back within each call.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/objects/LmObject.h"
#include "engine/objects/TimedEvent.h"
#include "engine/runtime/ImageRecords.h"
#include "engine/runtime/LmBlockPool.h"
#include "engine/runtime/LmHostInterfaces.h"
#include "engine/runtime/LmModule.h"
#include "engine/runtime/TextRenderer.h"

class CLmPicture;
class CLmCanvas;

// Module codes of the registry.
inline constexpr int kObjDeleteObject = 1015;   // param1: object
inline constexpr int kObjDeliverPosted = 1016;  // param1: message-pool block
inline constexpr int kObjSendNow = 1017;        // param1: EngineMessage*
inline constexpr int kObjPost = 1018;           // param1: EngineMessage*
inline constexpr int kObjDeliverHeap = 1019;    // param1: heap EngineMessage*, param2: callback or 0
inline constexpr int kObjDeliverInput = 1020;   // param1: the input module's message
inline constexpr int kObjChanged = 1021;        // param1: object
inline constexpr int kObjNothing = 1022;
inline constexpr int kObjAddEvent = 1023;       // param1: TimedEvent*
inline constexpr int kObjBeginGroup = 1024;     // param1: EventGroup*
inline constexpr int kObjNextGroup = 1025;      // param1: EventGroup*
inline constexpr int kObjEndGroup = 1026;
inline constexpr int kObjCancelEvent = 1027;    // param1: serial (low word)
inline constexpr int kObjCancelGroup = 1028;    // param1: the group handle's serial
inline constexpr int kObjCancelObjectEvents = 1029;  // param1: object id
inline constexpr int kObjRedrawAll = 1030;

// Codes the registry sends to other modules.
inline constexpr int kPaintRequestCode = 1033;  // to 1003, param1: PaintRequest* (the painter owns it)
inline constexpr int kInputFreeMessage = 1044;  // to 1005, param1: the delivered input message

// Events an object starts for itself (its deferred redraw, its caret's blink) join no event group
// the caller has open: cancelling the caller's animation must not cancel them with it.
class OutsideEventGroups {
 public:
  explicit OutsideEventGroups(ObjectModule* registry);
  ~OutsideEventGroups();
  OutsideEventGroups(const OutsideEventGroups&) = delete;
  OutsideEventGroups& operator=(const OutsideEventGroups&) = delete;

 private:
  ObjectModule* registry_;
  EventGroup* open_ = nullptr;
};

// Holds a critical section for one scope.
class RenderLock {
 public:
  explicit RenderLock(CLmCriticalSection& lock) : lock_(lock) { lock_.Lock(); }
  ~RenderLock() { lock_.Unlock(); }
  RenderLock(const RenderLock&) = delete;
  RenderLock& operator=(const RenderLock&) = delete;

 private:
  CLmCriticalSection& lock_;
};

// Called for code 1019 with a callback: (0, record, 0); it owns the record from then on.
using LmDeliveredCallback = void (*)(LmParam, EngineMessage*, LmParam);

// Geometry of a state block (world pixels).
LmRect GetBoundingRect(const ObjectState& state);
LmRect GetPaintRect(const ObjectState& state);
bool CompareState(const ObjectState& a, const ObjectState& b);
bool RotatedRectIntersects(const LmRect& rect, const ObjectState& state);
// sense 0 turns back, any other sense forward.
void RotatePoint(int px, int py, int cx, int cy, double angle, int sense, int& outX, int& outY);
bool LmIntersectRect(LmRect& out, const LmRect& a, const LmRect& b);  // false (and out empty) when disjoint
LmRect LmUnionRect(const LmRect& a, const LmRect& b);
bool LmPtInRect(const LmRect& r, int x, int y);
bool LmIsRectEmpty(const LmRect& r);
inline bool operator==(const LmRect& a, const LmRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The host window finds it as its view registry.
class ObjectModule : public CLmModule, public LmViewRegistry {
 public:
  explicit ObjectModule(plat::FontProvider& fonts = plat::SystemFonts(), bool keepGlyphs = true);

  // ---- virtual operations, in slot order ----
  ~ObjectModule() override;
  int Init() override;
  void Uninit() override;
  void Update() override;
  int GetId() override { return kLmObjectModuleId; }
  const char* GetName() override { return "ObjectModule"; }
  int OnModuleMessage(int code, LmParam param1, LmParam param2) override;
  std::uint32_t GetQueueLimit() override { return 0x100000; }
  virtual int AddObject(CLmObject* object, CLmObject* owner);
  virtual CLmObject* NewObject(CLmObject* owner);
  virtual CLmPicture* NewPicture(const ImageRef& image, CLmObject* owner);
  virtual CLmCanvas* NewCanvas(int width, int height, std::uint32_t clearColour, CLmObject* owner);
  virtual void DeleteObject(std::uint32_t id);
  virtual CLmObject* HitTest(int x, int y);
  virtual std::uint32_t FindRootAncestor(std::uint32_t id);
  virtual CLmObject* FindObjectByName(const char* name);
  virtual CLmObject* GetObject(std::uint32_t id);
  void SetViewSize(int width, int height) override;
  void SetViewCentre(int x, int y) override;
  void RedrawAll() override;
  virtual double MaxZ(std::uint32_t layer);
  virtual int PaintIndex(std::uint32_t id);
  virtual bool IsDrawOrderSorted();
  virtual void SetHitMinZ(double z);
  virtual void SetFullRedraw(int on);
  virtual TimedEvent* NewEvent();
  virtual EventGroup* NewGroup();
  virtual void OnObjectChanged(CLmObject* object);
  virtual int Dispatch(EngineMessage* message);
  virtual int Post(EngineMessage* message);

  // ---- the host window's view registry (after the registry's own operations) ----
  // Registers `object` under the object of id `parentId` (0: none).
  int AddObject(CLmRectObject* object, int parentId) override;
  void LayoutObject(CLmRectObject* object) override;
  void CopyDataToObject(CLmRectObject* object, const plat::CopyData* data) override;

  // ---- non-virtual ----
  int GetObjectCount() const { return static_cast<int>(idMap_.size()); }
  int GetEventCount() const;
  // The handle of a group that was begun or chained; empty for a record no group holds.
  LmGroupHandle HandleOf(const EventGroup* group) const;
  int GetGroupCount() const { return static_cast<int>(liveGroups_.size()); }
  LmRect GetViewRect() const { return view_; }
  CLmTextRenderer& GetTextRenderer() { return text_; }
  // Whether the application's main window is minimised; while it is, nothing is painted and the
  // dirty rectangles wait. By default the core's window is asked.
  void SetMinimisedQuery(std::function<bool()> query) { minimised_ = std::move(query); }
  const std::vector<LmRect>& DirtyRects() const { return dirty_; }
  // Called after each paint list is built and handed on.
  void SetPaintObserver(std::function<void()> observer) { paintObserver_ = std::move(observer); }
  // Every registered object, in registration order; `visit` must not add or delete objects.
  void ForEachObject(const std::function<void(CLmObject*)>& visit) const;
  double GetHitMinZ() const { return minHitZ_; }
  void AddDirtyRect(const LmRect& rect);
  void BuildPaintList();
  void RunEvents();
  CLmBlockPool& PaintItemPool() { return itemPool_; }
  // Takes the open event group away until ResumeGroups: events added meanwhile join no group.
  EventGroup* SuspendGroups() {
    EventGroup* open = currentGroup_;
    currentGroup_ = nullptr;
    return open;
  }
  void ResumeGroups(EventGroup* open) { currentGroup_ = open; }

 private:
  struct ObjectEntry {
    CLmObject* object = nullptr;
    ObjectState cached;
    std::int32_t inDrawOrder = 0;
    ObjectEntry* next = nullptr;
    std::list<ObjectEntry*>::iterator drawNode;
  };

  ObjectEntry* FindEntry(std::uint32_t id) const;
  void InsertDrawOrder(ObjectEntry* entry);
  void RemoveDrawOrder(ObjectEntry* entry);
  void RefreshAll();
  bool IsVisibleInView(const ObjectState& state, LmRect* paint) const;
  bool IsMinimised();

  // Timed events and groups.
  void AddEvent(TimedEvent* event);
  void BeginGroup(EventGroup* group);
  void NextGroup(EventGroup* group);
  void EndGroup();
  void CancelEvent(LmParam serial);
  void CancelGroup(LmGroupHandle handle);
  void CancelGroup(EventGroup* group);
  void CancelObjectEvents(std::uint32_t id);
  void FinishEvent(TimedEvent* event, bool done);
  void CompleteGroup(EventGroup* group);
  void UnblockGroup(EventGroup* group);
  void FreeGroup(EventGroup* group);
  void ReportError(const char* text);
  void DropEvents();

  ObjectEntry* first_ = nullptr;
  ObjectEntry* last_ = nullptr;
  std::uint32_t lastId_ = 0;
  std::map<std::uint32_t, ObjectEntry*> idMap_;
  std::list<ObjectEntry*> renderList_;
  CLmCriticalSection renderLock_;
  CLmBlockPool messagePool_;
  CLmBlockPool itemPool_;
  CLmBlockPool groupPool_;
  CLmBlockPool eventPool_;
  bool pools_ = false;
  int viewCentreX_ = 0;
  int viewCentreY_ = 0;
  LmRect view_;
  std::vector<LmRect> dirty_;
  CLmTextRenderer text_;
  std::int32_t fullRedraw_ = 0;
  std::uint64_t serial_ = 0;
  EventGroup* currentGroup_ = nullptr;
  // The groups begun or chained and not yet freed, by serial: what handles are checked against.
  std::unordered_map<std::uint64_t, EventGroup*> liveGroups_;
  TimedEvent* firstEvent_ = nullptr;
  TimedEvent* lastEvent_ = nullptr;
  double minHitZ_ = -9999999.99999;
  std::uint64_t eventGeneration_ = 0;  // changes when the event list is dropped
  std::function<bool()> minimised_;
  std::function<void()> paintObserver_;
};

inline OutsideEventGroups::OutsideEventGroups(ObjectModule* registry) : registry_(registry) {
  if (registry_) open_ = registry_->SuspendGroups();
}
inline OutsideEventGroups::~OutsideEventGroups() {
  if (registry_) registry_->ResumeGroups(open_);
}
