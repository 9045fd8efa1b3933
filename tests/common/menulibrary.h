// The built Pemrickmenu.dll beside the test program, loaded as data only (no code runs): its resources are
// what the library ships.
#pragma once

#include "core/stdafx.h"

#include <string>

class MenuLibraryData {
 public:
  MenuLibraryData();
  ~MenuLibraryData();
  MenuLibraryData(const MenuLibraryData&) = delete;
  MenuLibraryData& operator=(const MenuLibraryData&) = delete;

  HMODULE get() const { return module_; }

  // The library's path: the test program's folder and "Pemrickmenu.dll".
  static std::wstring Path();

 private:
  HMODULE module_ = nullptr;
};
