// A unique temporary folder per fixture, removed with everything in it afterwards.
#pragma once

#include "core/stdafx.h"

#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path with a trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Small file helpers for the tests.
bool WriteTestFile(const std::wstring& path, const std::string& content);
bool ReadTestFile(const std::wstring& path, std::string* content);
bool PathIsFile(const std::wstring& path);
bool PathIsFolder(const std::wstring& path);
