// The threads a loaded library starts of its own (through the C run-time's _beginthreadex, which the standard
// thread uses), so that a host about to end can first let them finish: Explorer lives on after a command, and
// a test host that ended at once would end a command's sender thread with it.
#pragma once

#include "core/stdafx.h"

#include <memory>

class ScopedImportRedirect;

// Watches one library from construction on; one watcher at a time per process.
class LibraryThreads {
 public:
  explicit LibraryThreads(HMODULE module);
  ~LibraryThreads();
  LibraryThreads(const LibraryThreads&) = delete;
  LibraryThreads& operator=(const LibraryThreads&) = delete;

  // Whether the library starts threads through the watched function at all.
  bool Watching() const;
  // Waits until every thread the library started so far has ended, at most timeoutMs; returns how many
  // still run (0: all ended, or none was started).
  size_t WaitEnded(DWORD timeoutMs) const;

 private:
  std::unique_ptr<ScopedImportRedirect> redirect_;
};
