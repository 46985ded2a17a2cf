// GameCore: the heart of the engine. It owns the loaded modules, carries engine messages between
// them, runs one engine tick per host-window timer tick with crash isolation for protected
// modules, executes the core commands, and keeps the integer and string property tables.
//
// Everything runs on the UI thread; Run holds the core lock for the whole tick and engine objects
// take the same (recursive) lock through Lock/Unlock.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/EngineMessage.h"
#include "engine/runtime/LmClock.h"
#include "engine/runtime/LmModule.h"

namespace plat {
class ClockSource;
}

class GameCore {
 public:
  // `ticks` drives the clock (a test's manual clock); the process clock's counter when null.
  explicit GameCore(plat::ClockSource* ticks = nullptr);
  virtual ~GameCore();
  GameCore(const GameCore&) = delete;
  GameCore& operator=(const GameCore&) = delete;

  virtual void SetDefaultProperties();

  // Sets the default properties, keeps the window handle and starts the run log.
  void Attach(LmWindowHandle hwnd);
  // 10000, -99999 (id already loaded) or -99997 (Init failed). The core owns the module in every
  // case: a module that was not loaded is deleted.
  int LoadModule(CLmModule* module, bool start, bool protect);
  int UnloadModule(int id);  // 10000 or -99998
  void UnloadAll();
  CLmModule* GetModule(int id);

  // Synchronous: TRUE exactly when the module answered 10000 (target 0: the core command runs
  // and the result is TRUE whatever it returned).
  int SendModuleMessage(int target, int code, LmParam param1, LmParam param2);
  // Appends to the posted list and returns its new length; delivered later in this tick or in the
  // next. A report posted to the error module while none is loaded is dropped.
  int PostModuleMessage(int target, int code, LmParam param1, LmParam param2);

  // One engine tick.
  void Run();

  std::uint32_t Now();
  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }
  LmWindowHandle GetHwnd() const { return hwnd_; }

  void SetIntProperty(int id, int value) { intProps_[id] = value; }
  int GetIntProperty(int id) const;  // -1 when never set
  void SetStringProperty(int id, const char* text) { stringProps_[id] = text ? text : ""; }
  const char* GetStringProperty(int id) const;  // null when never set

  std::size_t PostedCount() const { return posted_.size(); }
  std::size_t ModuleCount() const;

 private:
  struct Node {
    CLmModule* module;
    bool unloaded = false;  // taken out during a tick; the node goes when the tick ends
    bool destroy = false;   // delete the module with the node
  };

  int ExecuteCoreCommand(int code, LmParam param1, LmParam param2);
  int Report(int code, LmParam param1) { return SendModuleMessage(kLmErrorModuleId, code, param1, 0); }
  void TickModule(CLmModule* module, std::uint32_t now);
  void SweepUnloaded();

  std::unique_ptr<CLmClock> clock_;
  std::list<Node> modules_;
  std::list<EngineMessage> posted_;
  CLmCriticalSection lock_;
  std::map<int, int> intProps_;
  std::map<int, std::string> stringProps_;
  LmWindowHandle hwnd_ = 0;
  int runDepth_ = 0;
  std::vector<std::string> crashTexts_;  // shown once the tick has let go of the lock
};
