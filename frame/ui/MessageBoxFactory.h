// The frame's factory for its in-window message boxes: it creates and fills a box, stacks it above
// the boxes already open through the running counter in engine property 50012 and plays the
// message sound; request boxes slide in at the bottom right corner of the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "frame/ui/SystemMessageBox.h"

class CLmSceneObject;
class CQuitRequestBox;

inline constexpr int kBoxCounterProperty = 50012;
inline constexpr int kEvLeaveAndClose = 80000081;
inline constexpr int kEvCloseWindow = 80000082;
inline constexpr int kEvQuitAnswer = 80000010;  // param1 user id, param2 1 agree / 0 refuse

// What the factory needs from the frame that owns it, beyond what a box needs.
class CMessageBoxOwner : public CSystemBoxHost {
 public:
  // Flashes the main window in the task bar unless it is the foreground window.
  virtual void FlashMainWindow() = 0;
  // The name of a seated player or watcher; nothing when he is not at the table.
  virtual std::optional<std::string> FindUserName(std::uint32_t userId) = 0;
  // His 32 x 32 portrait image name (empty for none).
  virtual std::string GetPortraitImage(std::uint32_t userId) = 0;
  // Request 201213, sent without waiting for a reply.
  virtual void SendQuitAnswer(std::uint32_t userId, int answer) = 0;
};

class CMessageBoxFactory {
 public:
  // `frame`: the scene object that registers the boxes and receives the quit box's messages.
  CMessageBoxFactory(CLmSceneObject* frame, CMessageBoxOwner* owner) : frame_(frame), owner_(owner) {}

  // Each answers the box it opened, or null when none could be made.
  CSystemMessageBox* ShowMessageBox(const char* text, const EngineMessage* ok, const EngineMessage* cancel,
                                    int seconds, int flags, const char* face);
  CSystemMessageBox* ShowQuitMessageBox(const char* text, int seconds, int flags, const char* face);
  CSystemMessageBox* ShowUrlMessageBox(const char* text, const char* url, int urlFlag, int seconds, int flags,
                                       const char* face, const char* okImage, const char* cancelImage);
  // Stacks and slides in a request box the caller has created and filled.
  void PlaceRequestBox(CLmObject* box);
  // Another player asks to quit: the requester's id at 0, the reason field (64 bytes) at 20.
  CQuitRequestBox* ShowQuitRequest(const std::uint8_t* record, std::size_t size);
  // The frame hands its messages here first; true when it was the answer to a quit request.
  bool HandleMessage(const EngineMessage& message);

 private:
  // The next drawing-order number: the counter is raised and its new value taken.
  int NextSystemNumber();
  CSystemMessageBox* Open(const char* text, const EngineMessage* ok, const EngineMessage* cancel, int seconds,
                          int flags, const char* face, const char* url, int urlFlag, const char* okImage,
                          const char* cancelImage);

  CLmSceneObject* frame_;
  CMessageBoxOwner* owner_;
};
