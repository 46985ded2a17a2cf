/*
 * Routes an object's requests through its core to the engine's modules, looking the module up
 * afresh on each call and caching nothing. Time and properties come straight from the core, while
 * object creation, lookup, deletion and event groups go on to the object module, partly by direct
 * call and partly as kObj messages. A missing core or module is tested for on the way and turns
 * into null, zero, -2 or an empty value.
 */
#include "engine/objects/LmSceneObject.h"

#include "engine/objects/ObjectModule.h"
#include "engine/runtime/ResourceModule.h"

// The cast is unchecked: it relies on the module registered under kLmObjectModuleId being an
// ObjectModule.
ObjectModule* CLmSceneObject::GetObjectModule() {
  return GetCore() ? static_cast<ObjectModule*>(GetCore()->GetModule(kLmObjectModuleId)) : nullptr;
}

CLmModule* CLmSceneObject::GetPaintModule() {
  return GetCore() ? GetCore()->GetModule(kLmPaintModuleId) : nullptr;
}

ResourceModule* CLmSceneObject::GetResourceModule() {
  return GetCore() ? static_cast<ResourceModule*>(GetCore()->GetModule(kLmResourceModuleId)) : nullptr;
}

CLmModule* CLmSceneObject::GetMusicModule() {
  return GetCore() ? GetCore()->GetModule(kLmMusicModuleId) : nullptr;
}

CLmModule* CLmSceneObject::GetInputModule() {
  return GetCore() ? GetCore()->GetModule(kLmInputModuleId) : nullptr;
}

// Properties 16 and 17 are read on each call, so changing them redirects the next notification,
// and a zero in either one switches notifications off.
void CLmSceneObject::Notify(LmParam param1, LmParam param2) {
  int target = GetIntProperty(16);
  int code = GetIntProperty(17);
  if (target == 0 || code == 0) return;
  EngineMessage m;
  SendNow(MakeEngineMessage(m, target, code, param1, param2));
}

LmRect CLmSceneObject::GetViewRect() {
  ObjectModule* registry = GetObjectModule();
  return registry ? registry->GetViewRect() : LmRect{};
}

std::uint32_t CLmSceneObject::GetTime() { return GetCore() ? GetCore()->Now() : 0; }

void CLmSceneObject::SetIntProperty(int id, int value) {
  if (GetCore()) GetCore()->SetIntProperty(id, value);
}

int CLmSceneObject::GetIntProperty(int id) { return GetCore() ? GetCore()->GetIntProperty(id) : -2; }

void CLmSceneObject::SetStringProperty(int id, const char* text) {
  if (GetCore()) GetCore()->SetStringProperty(id, text);
}

const char* CLmSceneObject::GetStringProperty(int id) {
  return GetCore() ? GetCore()->GetStringProperty(id) : nullptr;
}

CLmObject* CLmSceneObject::NewObject() {
  ObjectModule* registry = GetObjectModule();
  return registry ? registry->NewObject(this) : nullptr;
}

CLmObject* CLmSceneObject::FindObjectByName(const char* name) {
  ObjectModule* registry = GetObjectModule();
  return registry ? registry->FindObjectByName(name) : nullptr;
}

CLmObject* CLmSceneObject::GetObject(std::uint32_t id) {
  ObjectModule* registry = GetObjectModule();
  return registry ? registry->GetObject(id) : nullptr;
}

// The immediate path hands the raw pointer to the object module for deletion, so callers must not
// touch the object afterwards.
void CLmSceneObject::DeleteObject(CLmObject* object, bool deferred) {
  ObjectModule* registry = GetObjectModule();
  if (!object || !registry) return;
  if (!deferred) {
    registry->OnModuleMessage(kObjDeleteObject, reinterpret_cast<LmParam>(object), 0);
    return;
  }
  object->Hide();
  object->Invalidate();
  ActDeleteLater(object, nullptr);
}

// The group is made first and then announced to the module. When none can be had, nothing is sent
// and the handle is empty, which CancelGroup ignores, so callers may pass the result back
// untested.
LmGroupHandle CLmSceneObject::BeginGroup() {
  ObjectModule* registry = GetObjectModule();
  if (!registry) return {};
  EventGroup* group = registry->NewGroup();
  if (!group) return {};
  registry->OnModuleMessage(kObjBeginGroup, reinterpret_cast<LmParam>(group), 0);
  return registry->HandleOf(group);
}

LmGroupHandle CLmSceneObject::NextGroup() {
  ObjectModule* registry = GetObjectModule();
  if (!registry) return {};
  EventGroup* group = registry->NewGroup();
  if (!group) return {};
  registry->OnModuleMessage(kObjNextGroup, reinterpret_cast<LmParam>(group), 0);
  return registry->HandleOf(group);
}

void CLmSceneObject::EndGroup() {
  if (ObjectModule* registry = GetObjectModule()) registry->OnModuleMessage(kObjEndGroup, 0, 0);
}

// Sends the serial where BeginGroup sends a pointer, so a handle can outlive its group without
// holding a stale address.
void CLmSceneObject::CancelGroup(LmGroupHandle group) {
  if (!group) return;
  if (ObjectModule* registry = GetObjectModule())
    registry->OnModuleMessage(kObjCancelGroup, static_cast<LmParam>(group.serial), 0);
}

void CLmSceneObject::CancelObjectEvents(std::uint32_t id) {
  if (ObjectModule* registry = GetObjectModule())
    registry->OnModuleMessage(kObjCancelObjectEvents, static_cast<LmParam>(id), 0);
}

void CLmSceneObject::CancelEvent(std::uint64_t serial) {
  if (ObjectModule* registry = GetObjectModule())
    registry->OnModuleMessage(kObjCancelEvent, static_cast<std::int32_t>(serial & 0xFFFFFFFFu), 0);
}
