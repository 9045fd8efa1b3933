// Scoped lock over a Windows critical section.
#pragma once

#include "core/stdafx.h"

// Enters the critical section for its lifetime; a null lock means no locking. Critical sections are
// recursive, so a thread that holds the lock may take another guard on it.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CRITICAL_SECTION* lock) : lock(lock), owned(false) {
    if (this->lock != nullptr) {
      EnterCriticalSection(this->lock);
      owned = true;
    }
  }
  ~CriticalSectionGuard() { Leave(); }

  // Leaves early; the destructor then does nothing. A guard leaves at most once.
  void Leave() {
    if (owned) {
      owned = false;
      LeaveCriticalSection(lock);
    }
  }

  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CRITICAL_SECTION* lock;
  bool owned;  // entered and not left yet
};
