// The calls that Pemrickmenu.dll makes while it answers one QueryContextMenu, recorded from its imports: the
// file-system, registry and account calls through the test support's call recorder (tests/common/calltrace),
// the drop-block, mutex and menu calls through redirections of its own, and GetData through the data object
// the bench hands the menu (CountingDataObject). Only calls of the library itself are seen, never the bench's.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>

#include <memory>
#include <vector>

#include "tests/common/importpatch.h"
#include "tools/menu_bench/callcount.h"

class LibraryCalls {
 public:
  // Redirects the library's imports; Ok() is false when it imports none of the recorded functions.
  explicit LibraryCalls(HMODULE library);
  // Puts every import back.
  ~LibraryCalls();
  LibraryCalls(const LibraryCalls&) = delete;
  LibraryCalls& operator=(const LibraryCalls&) = delete;

  bool Ok() const { return ok_; }
  // Records from now on (one recording at a time) ...
  void Start();
  // ... until now.
  CallCount Stop();

 private:
  HMODULE library_;
  bool ok_ = false;
  std::vector<std::unique_ptr<ScopedImportRedirect>> redirects_;
};

// A data object that hands every request on to the one it wraps and counts the GetData calls made while a
// LibraryCalls records.
IDataObject* MakeCountingDataObject(IDataObject* inner);
