// A unique scratch folder per test and small raw file helpers that do not go through the handles under test.
#pragma once

#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // dir + "\" + name.
  std::wstring In(const std::wstring& name) const { return dir + L"\\" + name; }

  std::wstring dir;
};

// Raw Win32 helpers; each fails the test through its result only.
bool WriteRaw(const std::wstring& path, const std::string& bytes);
// The whole content, or "<missing>" when the file cannot be opened.
std::string ReadRaw(const std::wstring& path);
bool Exists(const std::wstring& path);
DWORD Attributes(const std::wstring& path);
bool MakeReadOnly(const std::wstring& path);
bool MakeFolder(const std::wstring& path);
// Sets the file's size without writing data (sparse where the file system allows it).
bool SetRawSize(const std::wstring& path, uint64_t size);
// Removes path with everything below it, clearing read-only attributes; never follows links.
void RemoveTree(const std::wstring& path);
