// A step that runs once per process and that every caller waits for: a caller returns from Run only when
// the step has completed, on its own thread or on another one.
#pragma once

#include "core/stdafx.h"

#include <atomic>
#include <utility>

class OneTimeStep {
 public:
  OneTimeStep() = default;
  OneTimeStep(const OneTimeStep&) = delete;
  OneTimeStep& operator=(const OneTimeStep&) = delete;

  // Runs step() unless a call has already completed it. Concurrent callers block until the running step
  // ends. When step() throws, the exception reaches that caller and the step counts as not done: the
  // next call tries again.
  template <typename Step>
  void Run(Step&& step) {
    if (done_.load(std::memory_order_acquire)) return;
    Lock guard(lock_);
    if (done_.load(std::memory_order_relaxed)) return;
    std::forward<Step>(step)();
    done_.store(true, std::memory_order_release);
  }

  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  // A slim reader/writer lock needs no initialisation at load and no clean-up at unload.
  struct Lock {
    explicit Lock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Lock() { ReleaseSRWLockExclusive(&lock_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    SRWLOCK& lock_;
  };

  std::atomic<bool> done_{false};
  SRWLOCK lock_ = SRWLOCK_INIT;
};
