#include "core/stdafx.h"

#include "tools/testhost/librarythreads.h"

#include <process.h>

#include <mutex>
#include <vector>

#include "tests/common/importpatch.h"
#include "util/handleguard.h"

namespace {

using BeginThread = uintptr_t(__cdecl*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*);

std::mutex startedLock;
std::vector<ScopedHandle> started;  // a handle of our own for every thread the watched library started
BeginThread realBeginThread = &_beginthreadex;

uintptr_t __cdecl RecordThread(void* security, unsigned stack, unsigned(__stdcall* start)(void*), void* arg,
                               unsigned flags, unsigned* id) {
  const uintptr_t thread = realBeginThread(security, stack, start, arg, flags, id);
  // The caller may close its handle as soon as it detaches the thread: keep one that stays ours.
  HANDLE own = nullptr;
  if (thread != 0 && DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(thread), GetCurrentProcess(),
                                     &own, SYNCHRONIZE, FALSE, 0)) {
    std::lock_guard<std::mutex> hold(startedLock);
    started.emplace_back(own);
  }
  return thread;
}

}  // namespace

LibraryThreads::LibraryThreads(HMODULE module)
    : redirect_(new ScopedImportRedirect(module, "_beginthreadex", &RecordThread, &_beginthreadex)) {
  realBeginThread = redirect_->Original<BeginThread>();
}

LibraryThreads::~LibraryThreads() {
  redirect_.reset();
  std::lock_guard<std::mutex> hold(startedLock);
  started.clear();
}

bool LibraryThreads::Watching() const { return redirect_->Installed(); }

size_t LibraryThreads::WaitEnded(DWORD timeoutMs) const {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // Waited for outside the lock, so a thread of the library may start another meanwhile; only the
  // destructor, on the owner's thread, closes these handles.
  std::vector<HANDLE> threads;
  {
    std::lock_guard<std::mutex> hold(startedLock);
    for (const ScopedHandle& thread : started) threads.push_back(thread.get());
  }
  size_t running = 0;
  for (HANDLE thread : threads) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0) ++running;
  }
  return running;
}
