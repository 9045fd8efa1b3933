// The system calls one QueryContextMenu makes, counted per function, so that the library's calls (recorded
// from its imports, librarycalls.h) and the floor's (counted by hand, floor.h) can be set side by side and a
// single extra call shows, with its name.
#pragma once

#include <array>
#include <cstddef>
#include <string>

enum class MenuCall : size_t {
  GetData,           // IDataObject::GetData
  ReleaseMedium,     // ReleaseStgMedium
  DragQueryFile,     // DragQueryFileW
  GlobalLock,
  GlobalSize,
  GlobalUnlock,
  OpenMutex,         // OpenMutexW
  CloseMutex,        // CloseHandle of a mutex opened in the query
  Attributes,        // GetFileAttributesW
  Open,              // CreateFileW
  Size,              // GetFileSize or GetFileSizeEx
  Read,              // ReadFile
  CloseFile,         // CloseHandle of a file opened in the query
  RegOpen,           // RegOpenKeyExW
  RegQuery,          // RegQueryValueExW
  RegClose,          // RegCloseKey
  UserName,          // GetUserNameW
  InsertMenu,        // InsertMenuW
  ItemBitmap,        // SetMenuItemInfoW
  MenuStyle,         // SetMenuInfo
  Other,             // anything else the recorder sees (log writes, clock reads)
  Count
};

class CallCount {
 public:
  void Add(MenuCall call, size_t n = 1) { counts_[static_cast<size_t>(call)] += n; }
  size_t Of(MenuCall call) const { return counts_[static_cast<size_t>(call)]; }
  size_t Total() const {
    size_t total = 0;
    for (size_t n : counts_) total += n;
    return total;
  }
  // "GetFileAttributesW 4/3, ReadFile 2/1": the functions whose counts differ, this side first.
  std::string Differences(const CallCount& other) const;

 private:
  std::array<size_t, static_cast<size_t>(MenuCall::Count)> counts_{};
};

const char* MenuCallName(MenuCall call);
