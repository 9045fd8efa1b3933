// A unique scratch folder per test, and the few raw helpers the handle tests add to tests/common/tempfiles.h;
// none of them goes through the handles under test.
#pragma once

#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/tempfiles.h"

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.Ok()) << GetLastError(); }

  // dir + "\" + name.
  std::wstring In(const std::wstring& name) const { return dir + L"\\" + name; }

  TempTree scratch{L"pemrick_handles"};
  std::wstring dir = scratch.Root();
};

inline DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

inline bool MakeReadOnly(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(path.c_str(), a | FILE_ATTRIBUTE_READONLY);
}

inline bool MakeFolder(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != FALSE; }
