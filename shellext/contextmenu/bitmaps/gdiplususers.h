// The process-wide GDI+ start-up of the context-menu library. Every ShellContextMenu and every ShellFileIcon
// calls AcquireGdiplus once when it is made and ReleaseGdiplus once when it is destroyed, so GDI+ runs while
// any of them lives and is shut down when the last one goes.
#pragma once

#include "core/stdafx.h"

#include <cstdint>

// The number of live users. Changed only under the users' lock, together with the start-up and shut-down, so
// objects made and destroyed on several threads at once start GDI+ exactly once and never shut it down under
// a live user. Reading it without the lock is for tests and diagnostics.
extern uint32_t GdiplusUsers;
// The token of the current GDI+ start-up; valid while GdiplusUsers is above 0.
extern ULONG_PTR GdiplusToken;

// Starts GDI+ when there is no user yet, then counts the caller. A failed start-up is not detected: the user
// is counted all the same and its GDI+ calls fail on their own.
void AcquireGdiplus() noexcept;
// Uncounts the caller; the last user shuts GDI+ down. Without a user it does nothing.
void ReleaseGdiplus() noexcept;

// One user for the life of the object, for code that needs GDI+ outside a COM object (tools, tests).
class ScopedGdiplusUser {
 public:
  ScopedGdiplusUser() noexcept { AcquireGdiplus(); }
  ~ScopedGdiplusUser() { ReleaseGdiplus(); }
  ScopedGdiplusUser(const ScopedGdiplusUser&) = delete;
  ScopedGdiplusUser& operator=(const ScopedGdiplusUser&) = delete;
};
