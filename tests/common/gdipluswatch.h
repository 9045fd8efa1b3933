// Watches the GDI+ start-ups and shut-downs that one module makes (by default the program itself, into which
// the drawing code under test is linked), through its import slots (importpatch.h): how many of each, how
// many are running now, and the most that ran at once. One watch at a time.
#pragma once

#include "core/stdafx.h"

#include "tests/common/importpatch.h"

class GdiplusWatch {
 public:
  explicit GdiplusWatch(HMODULE module = GetModuleHandleW(nullptr));
  GdiplusWatch(const GdiplusWatch&) = delete;
  GdiplusWatch& operator=(const GdiplusWatch&) = delete;

  // Whether the module imports both functions, so that the counts see its calls.
  bool Installed() const { return startupHook_.Installed() && shutdownHook_.Installed(); }

  int Startups() const;
  int Shutdowns() const;
  int Running() const;
  int MostRunning() const;

 private:
  ScopedImportRedirect startupHook_;
  ScopedImportRedirect shutdownHook_;
};
