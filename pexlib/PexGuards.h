// The library's critical sections and the two scope guards that undo what a function took when
// an exception leaves it: a held lock is left, an atomic increment is taken back. On the normal
// way out the function does these itself; the guards do nothing then.
#pragma once

#include <atomic>
#include <exception>

#include "platform/core/Sync.h"

using PexLock = plat::RecursiveLock;

// Deletes a lock made with new and clears the pointer; null is left alone.
void PexDeleteLock(PexLock*& lock);

// For a lock the caller already holds.
class PexLockGuard {
 public:
  explicit PexLockGuard(PexLock& lock) : lock_(lock), exceptions_(std::uncaught_exceptions()) {}
  ~PexLockGuard() {
    if (std::uncaught_exceptions() > exceptions_) lock_.unlock();
  }
  PexLockGuard(const PexLockGuard&) = delete;
  PexLockGuard& operator=(const PexLockGuard&) = delete;

 private:
  PexLock& lock_;
  int exceptions_;
};

// For a counter the caller has just increased.
template <class T>
class PexIncrementGuard {
 public:
  explicit PexIncrementGuard(std::atomic<T>& counter) : counter_(counter), exceptions_(std::uncaught_exceptions()) {}
  ~PexIncrementGuard() {
    if (std::uncaught_exceptions() > exceptions_) --counter_;
  }
  PexIncrementGuard(const PexIncrementGuard&) = delete;
  PexIncrementGuard& operator=(const PexIncrementGuard&) = delete;

 private:
  std::atomic<T>& counter_;
  int exceptions_;
};
