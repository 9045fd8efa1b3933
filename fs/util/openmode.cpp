// The open-mode table: which CreateFileW arguments each OpenMode stands for.
#include "core/stdafx.h"

#include "fs/util/handle.h"

namespace {

struct OpenModeRow {
  DWORD access;
  DWORD disposition;
  DWORD flags;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kBackupNormal = FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL;
// Without FILE_WRITE_DATA the system places every write at the end of the file itself, atomically.
constexpr DWORD kAppendOnly = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Indexed by OpenMode.
constexpr OpenModeRow kOpenModes[] = {
    {GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL},  // 0 read
    {kReadWrite, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},      // 1 read-write, open or create
    {kReadWrite, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL},    // 2 create or truncate
    {0, OPEN_EXISTING, kBackupNormal},                     // 3 query only
    {GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},   // 4 append
    {kReadWrite, OPEN_EXISTING, kBackupNormal},            // 5 read-write of an existing item
    {kReadWrite, CREATE_NEW, FILE_ATTRIBUTE_NORMAL},       // 6 create new
    {kAppendOnly, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL},     // 7 append-only
};

constexpr uint32_t kOpenModeCount = sizeof(kOpenModes) / sizeof(kOpenModes[0]);

}  // namespace

bool IsWritingMode(uint32_t mode) {
  return mode == kOpenReadWrite || mode == kOpenCreateTruncate || mode == kOpenAppend ||
         mode == kOpenReadWriteExisting || mode == kOpenAppendOnly;
}

HANDLE OpenFileByMode(const wchar_t* path, OpenMode mode, bool noBuffering) {
  if (static_cast<uint32_t>(mode) >= kOpenModeCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const OpenModeRow& row = kOpenModes[mode];
  DWORD flags = row.flags;
  if (noBuffering) flags |= FILE_FLAG_NO_BUFFERING;
  HANDLE h = CreateFileW(path, row.access, kShareAll, nullptr, row.disposition, flags, nullptr);
  if (h != INVALID_HANDLE_VALUE && mode == kOpenAppend) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
      DWORD error = GetLastError();
      CloseHandle(h);
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  return h;
}
