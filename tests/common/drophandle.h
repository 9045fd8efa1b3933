// A selection as Explorer hands it to a shell extension: a CF_HDROP block built by hand, for tests and tools
// that call code taking a drop handle.
#pragma once

#include "core/stdafx.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/common/globalblock.h"

// A CF_HDROP block (DROPFILES and wide paths) holding paths in order, freed when the object goes.
class DropHandle {
 public:
  explicit DropHandle(const std::vector<std::wstring>& paths);
  // A global block of exactly these bytes, well formed or not (DropBlockBytes below).
  explicit DropHandle(const std::string& bytes);
  DropHandle(const DropHandle&) = delete;
  DropHandle& operator=(const DropHandle&) = delete;
  HDROP get() const { return static_cast<HDROP>(block_.get()); }
  HGLOBAL block() const { return block_.get(); }
  // The block's GlobalSize bytes.
  std::string Bytes() const;
  // Hands the block over (to a medium that frees it).
  HGLOBAL release() { return block_.release(); }

 private:
  GlobalBlock block_;
};

// The bytes of a CF_HDROP block made by hand, well formed or not: DROPFILES (pFiles, fWide; the point and
// fNC zero), then list at the header's end. How list ends is up to the caller.
std::string DropBlockBytes(uint32_t pFiles, bool wide, const std::string& list);
// Names as the list of a wide or an ANSI block, each followed by its NUL, then the empty name when withEnd.
std::string WideDropList(const std::vector<std::wstring>& names, bool withEnd);
std::string AnsiDropList(const std::vector<std::string>& names, bool withEnd);
