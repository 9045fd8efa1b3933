// A unique temporary folder per fixture, removed with everything in it afterwards. Its path keeps the trailing
// backslash, so a name is appended with "/".
#pragma once

#include "core/stdafx.h"

#include <string>

#include "tests/common/tempfiles.h"

class TempFolder {
 public:
  TempFolder() : tree_(L"pemrick_utils"), path_(tree_.Root() + L"\\") {}

  // The folder's path with a trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  TempTree tree_;
  std::wstring path_;
};
