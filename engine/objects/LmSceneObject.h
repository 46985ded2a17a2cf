// CLmSceneObject: the level between the root object and the engine's composite classes. It adds
// no data, only services that reach the engine's modules through the object's core: module
// access, time, properties, object creation and deletion, and timed-event groups. On an object
// that is not registered they do nothing and return 0 or null.
//
// The services are declared in their order; the ones for resources, images, overlays, sound,
// input routing and the timed actions join them in that order as they are built.
#pragma once

#include <cstdint>

#include "engine/objects/LmObject.h"
#include "engine/objects/TimedEvent.h"

class ObjectModule;
class ResourceModule;

class CLmSceneObject : public CLmObject {
 public:
  CLmSceneObject() = default;

  virtual ObjectModule* GetObjectModule();
  virtual CLmModule* GetPaintModule();
  virtual ResourceModule* GetResourceModule();
  virtual CLmModule* GetMusicModule();
  virtual CLmModule* GetInputModule();
  // Sends {property 16, property 17, param1, param2} at once when both properties are non-zero.
  virtual void Notify(LmParam param1, LmParam param2);
  virtual LmRect GetViewRect();
  virtual std::uint32_t GetTime();
  virtual void SetIntProperty(int id, int value);
  virtual int GetIntProperty(int id);  // -1 when the core has no such property, -2 without a core
  virtual void SetStringProperty(int id, const char* text);
  virtual const char* GetStringProperty(int id);
  virtual CLmObject* NewObject();
  virtual CLmObject* FindObjectByName(const char* name);
  virtual CLmObject* GetObject(std::uint32_t id);
  // Deferred: hidden and invalidated now, deleted on the next run of the timed events, so that an
  // object may delete itself from inside its own handlers.
  virtual void DeleteObject(CLmObject* object, bool deferred);
  virtual EventGroup* BeginGroup();
  virtual EventGroup* NextGroup();
  virtual void EndGroup();
  virtual void CancelGroup(EventGroup* group);
  virtual void CancelObjectEvents(std::uint32_t id);
  virtual void CancelEvent(std::uint64_t serial);
  virtual int GetMinActionPeriod() { return 30; }
};
