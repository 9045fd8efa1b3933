// Reading a whole file, and replacing one so that readers see the old or the new content, never a mix.
#include "core/stdafx.h"

#include "util/handleguard.h"
#include "util/string/strfmt.h"
#include "util/utilexternal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The backup's number: the first value of a pseudo-random generator seeded with 0, as the names
// of earlier versions had it. A constant, so the process's own generator is left alone.
constexpr unsigned int kBackupNumber = 38;

bool IsFile(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct FreeBlock {
  void operator()(char* block) const { std::free(block); }
};

// Whether the two files hold the same bytes; false when either cannot be read.
bool SameContent(const wchar_t* one, const wchar_t* other) {
  size_t oneSize = 0, otherSize = 0;
  const std::unique_ptr<char, FreeBlock> a(ReadWholeFile(one, &oneSize));
  if (!a) return false;
  const std::unique_ptr<char, FreeBlock> b(ReadWholeFile(other, &otherSize));
  return b && oneSize == otherSize && std::memcmp(a.get(), b.get(), oneSize) == 0;
}

}  // namespace

char* ReadWholeFile(const wchar_t* path, size_t* outSize) {
  *outSize = 0;
  ScopedHandle file(CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;

  // A file of 4 GiB or more cannot be read in one call: refuse it rather than answer a truncated part.
  LARGE_INTEGER fileSize;
  if (!GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart >= static_cast<LONGLONG>(INVALID_FILE_SIZE)) {
    return nullptr;
  }
  const DWORD size = static_cast<DWORD>(fileSize.QuadPart);

  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
  if (block == nullptr) return nullptr;
  block[size] = '\0';

  DWORD read = 0;
  const bool ok = ReadFile(file.get(), block, size, &read, nullptr) ? read == size : GetLastError() == 0;
  if (!ok) {
    std::free(block);
    return nullptr;
  }
  if (read < size) std::memset(block + read, 0, size - read);  // no uninitialised bytes in the result
  *outSize = size;
  return block;
}

bool SafeWriteFile(const wchar_t* path, const void* data, uint32_t size) {
  const bool targetExists = IsFile(path);
  const std::wstring writeName = targetExists ? StrFormatW(L"%s%s", path, L".new") : std::wstring(path);

  DWORD error = 0;
  {
    ScopedHandle file(CreateFileW(writeName.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (WriteFile(file.get(), data, size, &written, nullptr)) {
      error = written == size ? 0 : ERROR_DISK_FULL;
    } else {
      error = GetLastError();
      if (error == 0) error = ERROR_WRITE_FAULT;
    }
  }

  if (!targetExists) {
    // There was no file before: a partial one must not stay behind as if it were the content.
    if (error != 0) DeleteFileW(path);
    return error == 0;
  }
  if (error != 0) return false;  // the target is untouched; the ".new" file stays

  const std::wstring backupName = StrFormatW(L"%s.%u.tmp", path, kBackupNumber);
  if (ReplaceFileW(path, writeName.c_str(), backupName.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    DeleteFileW(backupName.c_str());
    return true;
  }

  // The replacement failed, and the new content goes in by a copy onto the target. A copy that stops half-way (a
  // full disk) leaves the target cut short, so the old content is first kept on disk under the backup name, and
  // stays there until the target is whole again: one of the two is always complete at a known name. When
  // ReplaceFileW stopped after moving the target aside, it is there already.
  const bool movedAside = !IsFile(path) && IsFile(backupName.c_str());
  if (!movedAside && IsFile(path)) {
    if (!CopyFileW(path, backupName.c_str(), FALSE)) {
      // Without a copy of the old content the target is left alone; the new content stays in ".new".
      DeleteFileW(backupName.c_str());
      return false;
    }
    // A copy carries the read-only attribute along, which would keep the backup from being deleted.
    SetFileAttributesW(backupName.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  const bool backedUp = IsFile(backupName.c_str());
  if (CopyFileW(writeName.c_str(), path, FALSE)) {
    DeleteFileW(writeName.c_str());
    DeleteFileW(backupName.c_str());
    return true;
  }
  // After a failed copy the ".new" file is the only complete copy of the new content: it stays. The old content
  // goes back to the target unless it is still there untouched (the copy failed before writing), by a rename,
  // which needs no room, or else by a copy. Only once the target holds it again may the backup go.
  if (!backedUp) return false;
  if (SameContent(path, backupName.c_str())) {
    DeleteFileW(backupName.c_str());
  } else if (!MoveFileExW(backupName.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) &&
             CopyFileW(backupName.c_str(), path, FALSE)) {
    DeleteFileW(backupName.c_str());
  }
  return false;
}
