// The engine module interface: a service with a numeric id that GameCore loads, ticks and hands
// messages to, with its message ring, flags and update interval.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/runtime/EngineMessage.h"
#include "platform/core/Sync.h"

class GameCore;

// A recursive lock with a held word, so that destroying it first leaves a section still held.
class CLmCriticalSection {
 public:
  CLmCriticalSection() = default;
  ~CLmCriticalSection();
  CLmCriticalSection(const CLmCriticalSection&) = delete;
  CLmCriticalSection& operator=(const CLmCriticalSection&) = delete;

  void Lock();
  void Unlock();
  bool IsHeld() const { return held_ != 0; }

 private:
  plat::RecursiveLock lock_;
  std::uint32_t held_ = 0;  // depth of the owning thread's entries
};

// First-in-first-out queue of engine messages; it is always emptied completely after it is read.
class CLmMessageRing {
 public:
  CLmMessageRing() : array_(16) {}
  void Push(const EngineMessage& message);
  EngineMessage Pop();  // only when Size() > 0
  std::uint32_t Size() const { return count_; }
  std::uint32_t Capacity() const { return static_cast<std::uint32_t>(array_.size()); }
  void Clear() { read_ = write_ = count_ = 0; }

 private:
  std::vector<EngineMessage> array_;
  std::uint32_t read_ = 0;
  std::uint32_t write_ = 0;
  std::uint32_t count_ = 0;
};

// Module flags.
inline constexpr std::uint32_t kModuleActive = 0x1;
inline constexpr std::uint32_t kModuleSkipInit = 0x2;
inline constexpr std::uint32_t kModuleProtected = 0x40;

class CLmModule {
 public:
  CLmModule() = default;
  CLmModule(const CLmModule&) = delete;
  CLmModule& operator=(const CLmModule&) = delete;

  // Virtual operations, in slot order.
  virtual ~CLmModule();
  virtual int Init() = 0;  // 0 makes the load fail
  virtual void Uninit() = 0;
  virtual void Update() = 0;  // modules that handle posted messages begin with DrainMessages
  virtual int GetId() = 0;
  virtual const char* GetName() = 0;
  virtual int OnModuleMessage(int code, LmParam param1, LmParam param2) = 0;  // 10000: handled
  virtual std::uint32_t GetQueueLimit() { return 8192; }
  virtual int Tick(std::uint32_t now);

  void SetInterval(std::uint32_t ms) { interval_ = ms; }
  std::uint32_t GetInterval() const { return interval_; }
  std::uint32_t GetLastUpdate() const { return lastUpdate_; }
  std::uint32_t GetFlags() const { return flags_; }
  void SetFlags(std::uint32_t flags) { flags_ = flags; }
  void Start() { flags_ |= kModuleActive; }
  void Stop() { flags_ &= ~kModuleActive; }
  bool IsActive() const { return (flags_ & kModuleActive) != 0; }
  void SetProtected(bool on) { flags_ = on ? (flags_ | kModuleProtected) : (flags_ & ~kModuleProtected); }
  bool IsProtected() const { return (flags_ & kModuleProtected) != 0; }
  void AttachCore(GameCore* core) {
    core_ = core;
    ++refCount_;
  }
  int Release() { return --refCount_; }

  // Moves the posted messages addressed to this module into its ring (emptying an overfull ring
  // first); then hands every ring message to OnModuleMessage and empties the ring.
  void CollectMessages(std::list<EngineMessage>& posted);
  void DrainMessages();
  CLmMessageRing& Ring() { return ring_; }
  CLmCriticalSection& ModuleLock() { return lock_; }

  CLmModule* GetModule(int id);
  int SendModuleMessage(int target, int code, LmParam param1, LmParam param2);
  int PostModuleMessage(int target, int code, LmParam param1, LmParam param2);
  GameCore* GetCore() const { return core_; }

 private:
  int refCount_ = 0;
  CLmCriticalSection lock_;
  std::uint32_t interval_ = 10;
  std::uint32_t lastUpdate_ = 0;
  std::uint32_t flags_ = 0;
  CLmMessageRing ring_;
  GameCore* core_ = nullptr;
};
