// A selection as Explorer hands it to a shell extension: a CF_HDROP block built by hand, for tests and tools
// that call code taking a drop handle.
#pragma once

#include "core/stdafx.h"

#include <shellapi.h>

#include <string>
#include <vector>

// A CF_HDROP block (DROPFILES and wide paths) holding paths in order, freed when the object goes.
class DropHandle {
 public:
  explicit DropHandle(const std::vector<std::wstring>& paths);
  ~DropHandle();
  DropHandle(const DropHandle&) = delete;
  DropHandle& operator=(const DropHandle&) = delete;
  HDROP get() const { return static_cast<HDROP>(block_); }

 private:
  HGLOBAL block_ = nullptr;
};
