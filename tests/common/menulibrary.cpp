#include "core/stdafx.h"

#include "tests/common/menulibrary.h"

MenuLibraryData::MenuLibraryData()
    : module_(LoadLibraryExW(Path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}

MenuLibraryData::~MenuLibraryData() {
  if (module_ != nullptr) FreeLibrary(module_);
}

std::wstring MenuLibraryData::Path() {
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"Pemrickmenu.dll";
}
