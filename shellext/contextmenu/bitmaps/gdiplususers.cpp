#include "shellext/contextmenu/bitmaps/gdiplususers.h"

#include <objidl.h>

#include <gdiplus.h>

#include "shellext/host/logger.h"
#include "util/critsec.h"

uint32_t GdiplusUsers = 0;
ULONG_PTR GdiplusToken = 0;

namespace {

// Guards GdiplusUsers and GdiplusToken and is held across GdiplusStartup and GdiplusShutdown, so a second
// user waits until the start-up it depends on has finished.
StaticCriticalSection GdiplusUsersLock;

}  // namespace

void AcquireGdiplus() noexcept {
  CriticalSectionGuard guard(&GdiplusUsersLock);
  if (GdiplusUsers == 0) {
    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    GdiplusToken = 0;
    Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr);
  }
  ++GdiplusUsers;
}

void ReleaseGdiplus() noexcept {
  CriticalSectionGuard guard(&GdiplusUsersLock);
  if (GdiplusUsers == 0) return;
  if (--GdiplusUsers == 0) {
    if (GdiplusToken != 0) Gdiplus::GdiplusShutdown(GdiplusToken);
    GdiplusToken = 0;
  }
}
