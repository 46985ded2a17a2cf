// CLmSceneObject: the level between the root object and the engine's composite classes. It adds
// no data, only services that reach the engine's modules through the object's core: module
// access, developer overlays, screen size, time, properties, resources and images, background,
// input routing, object creation and deletion, sound, timed-event groups and the timed actions.
// On an object that is not registered they do nothing and return 0 or null.
//
// Sources: LmSceneObject.cpp (modules, properties, registry, groups), LmServices.cpp (painter,
// resources, input, sound, overlays, shadows), LmActions.cpp (timed actions).
//
// The services are declared in their order. The message box and the system details are built
// with the message box (LmMessageBox.cpp); these forward to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/LmObject.h"
#include "engine/objects/LmServices.h"
#include "engine/objects/TimedEvent.h"
#include "engine/runtime/ImageRecords.h"

class CLmCanvas;
class CLmPicture;
class ObjectModule;
class ResourceModule;
struct InputState;

class CLmSceneObject : public CLmObject {
 public:
  CLmSceneObject() = default;

  virtual ObjectModule* GetObjectModule();
  virtual CLmModule* GetPaintModule();
  virtual ResourceModule* GetResourceModule();
  virtual CLmModule* GetMusicModule();
  virtual CLmModule* GetInputModule();
  // A box sized to the text; null messages leave their buttons out, seconds above 0 count down
  // to a Cancel. The serial of its fade-in.
  virtual std::uint64_t ShowMessageBox(const char* text, const EngineMessage* ok, const EngineMessage* cancel,
                                       int seconds);
  virtual std::uint64_t ShowSystemDetails();
  // Overlays: a canvas with the object and event counts and the frame rate, refreshed every
  // second; and a board with a text that fades in and may hide itself after some seconds.
  virtual void ToggleSystemNote(bool show);
  virtual std::uint64_t ShowSystemBoard(const char* text, int seconds);
  // Sends {property 16, property 17, param1, param2} at once when both properties are non-zero.
  virtual void Notify(LmParam param1, LmParam param2);
  virtual void HideSystemBoard();
  virtual CLmObject* FindSystemBoard();
  virtual int GetScreenWidth();
  virtual int GetScreenHeight();
  virtual LmRect GetViewRect();
  virtual std::uint32_t GetTime();
  virtual void SetIntProperty(int id, int value);
  virtual int GetIntProperty(int id);  // -1 when the core has no such property, -2 without a core
  virtual void SetStringProperty(int id, const char* text);
  virtual const char* GetStringProperty(int id);
  // Resources. The first word of the file's key (0 when it cannot be opened).
  virtual std::uint32_t AddResourceFile(const char* path, const char* name);
  virtual bool AddResourceDirectory(const char* path);
  virtual bool LoadResourcePack(const char* path);
  // The size bounds the reader: a pack image is never read past it.
  virtual bool LoadResourcePackFromMemory(const void* image, std::size_t size);
  // The image `name` (without ".imge") at `frame`; all zero, and a run-log line once per name,
  // when it cannot be had.
  virtual ImageRef GetResource(const char* name, int frame);
  virtual int FreeImage(const char* name, bool freeData);
  virtual int SaveImageAsPps(const char* name, const char* path);
  virtual std::uint8_t* GetResourceBytes(const char* name);  // owned by the resource module
  // Background of the view; a width or height below 1 means the screen's.
  virtual void DrawBackgroundImage(const ImageRef& ref, int x, int y, int width, int height, double angle);
  virtual void FillBackground(std::uint32_t colour);
  virtual void RedrawAll();
  // Input routing.
  virtual void AddHookHandler(std::uint32_t code, const EngineMessage& message);
  virtual void RemoveHookHandler(std::uint32_t code);
  virtual std::uint32_t SetHookObject(std::uint32_t id);
  virtual void SetModalObject(std::uint32_t id);
  virtual void RefreshHover();
  virtual CLmObject* NewObject();
  virtual CLmPicture* NewPicture(const ImageRef& image);
  // 0xff00ff (the colour key) makes the cleared pixels transparent.
  virtual CLmCanvas* NewCanvas(int width, int height, std::uint32_t background);
  // A soft black shadow of the object's image, 2 px right of and below it, following it.
  virtual CLmCanvas* NewShadowBoard(CLmObject* object);
  virtual CLmObject* FindObjectByName(const char* name);
  virtual CLmObject* GetObject(std::uint32_t id);
  // Deferred: hidden and invalidated now, deleted on the next run of the timed events, so that an
  // object may delete itself from inside its own handlers.
  virtual void DeleteObject(CLmObject* object, bool deferred);
  // Sound; channel 0 is the MIDI player.
  virtual std::uint32_t PlaySound(const char* name, int plays, const EngineMessage* notify);
  virtual void StopSound(std::uint32_t channel);
  virtual void ResumeSound(std::uint32_t channel, int restart);
  virtual void PauseSound(std::uint32_t channel);
  virtual void UnloadSound(const char* name);
  virtual void StopAllSounds();
  virtual void SetSoundDisabled(int flag);
  virtual LmGroupHandle BeginGroup();
  virtual LmGroupHandle NextGroup();
  virtual void EndGroup();
  // A handle whose group has completed does nothing.
  virtual void CancelGroup(LmGroupHandle group);
  virtual void CancelObjectEvents(std::uint32_t id);
  virtual void CancelEvent(std::uint64_t serial);
  virtual void SetCursorHandle(LmCursorHandle cursor);
  // A file that cannot be loaded leaves the cursor as it is.
  virtual void LoadCursorFile(const char* path);
  virtual void ShowCursor(int show);
  virtual void AddInputHookHandler(std::uint32_t code, const EngineMessage& message);
  virtual void RemoveInputHookHandler(std::uint32_t code);
  virtual void SetFocusObject(std::uint32_t id);
  virtual std::uint32_t SetInputHook(std::uint32_t id);
  // All zero without an input module.
  virtual void GetInputState(InputState& out);
  virtual int GetMinActionPeriod() { return 30; }

  // ---- timed actions: each returns its event's serial, 0 when refused ----
  // `done` is the completion message or null.
  virtual std::uint64_t ActBlink(CLmObject* object, double step, int count, std::uint32_t period, double maxAlpha,
                                 double minAlpha, const EngineMessage* done);
  virtual std::uint64_t ActRotateTo(CLmObject* object, double step, double angle, std::uint32_t period,
                                    const EngineMessage* done);
  virtual std::uint64_t ActFadeTo(CLmObject* object, double step, double alpha, std::uint32_t period,
                                  const EngineMessage* done);
  virtual std::uint64_t ActShowLater(CLmObject* object, bool show, const EngineMessage* done);
  virtual std::uint64_t ActMoveTo(CLmObject* object, double x, double y, double speed, double acceleration,
                                  double maxSpeed, const EngineMessage* done);
  virtual std::uint64_t ActDelay(std::uint32_t delay, const EngineMessage* done);
  virtual std::uint64_t ActWaitTick(std::uint32_t ms, const EngineMessage* done);
  virtual std::uint64_t ActRepeatMessage(std::uint32_t period, int count, const EngineMessage* message);
  virtual std::uint64_t ActPlayFrames(CLmPicture* picture, int mode, int n, int startFrame, std::uint32_t period,
                                      const EngineMessage* done);
  virtual std::uint64_t ActPlaySound(const char* name, int plays, const EngineMessage* notify);
  virtual std::uint64_t ActDeleteLater(CLmObject* object, const EngineMessage* done);
  virtual std::uint64_t ActResizeTo(CLmObject* object, int startWidth, int startHeight, int endWidth, int endHeight,
                                    int widthStep, int heightStep, const EngineMessage* done);
  virtual std::uint64_t ActFlip(CLmPicture* picture, int step, int endAngle, const ImageRef* otherFace,
                                std::uint32_t period, const EngineMessage* done);
  // `function` gets a pointer to its copy of the data; at most kCallLaterBytes are kept.
  virtual std::uint64_t ActCallLater(void (*function)(void* data), const void* data, std::size_t length);

  static constexpr std::size_t kCallLaterBytes = kTimedEventParamBytes - sizeof(void*);

 private:
  // Takes an event from the registry, fills it and hands it over; 0 when none could be had.
  std::uint64_t StartAction(CLmObject* target, std::uint32_t period, LmStepFunction step, const void* params,
                            std::size_t bytes, const EngineMessage* done);
};
