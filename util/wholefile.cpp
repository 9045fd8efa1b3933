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

// Puts content back at path when a failed overwrite changed it; the file is left alone when it still holds
// exactly that content (the copy failed before writing anything).
void RestoreContent(const wchar_t* path, const char* content, size_t size) {
  size_t nowSize = 0;
  const std::unique_ptr<char, FreeBlock> now(ReadWholeFile(path, &nowSize));
  if (now && nowSize == size && std::memcmp(now.get(), content, size) == 0) return;
  const ScopedHandle file(CreateFileW(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
  if (!file) return;
  DWORD written = 0;
  if (WriteFile(file.get(), content, static_cast<DWORD>(size), &written, nullptr) && written == size) {
    SetEndOfFile(file.get());
  }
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

  // The replacement failed. The old content is still at path or, when the target was moved aside and
  // the new file could not follow, under the backup name: put it back before anything else.
  if (!IsFile(path) && IsFile(backupName.c_str())) MoveFileW(backupName.c_str(), path);
  // The copy overwrites the target in place, and one that fails half-way (a full disk) leaves it emptied or
  // cut short: keep the old content to write back then.
  size_t oldSize = 0;
  const std::unique_ptr<char, FreeBlock> oldContent(IsFile(path) ? ReadWholeFile(path, &oldSize) : nullptr);
  const bool copied = CopyFileW(writeName.c_str(), path, FALSE) != FALSE;
  // After a failed copy the ".new" file is the only complete copy of the new content: keep it.
  if (copied) {
    DeleteFileW(writeName.c_str());
  } else if (oldContent) {
    RestoreContent(path, oldContent.get(), oldSize);
  }
  // The backup goes only when something is at path; otherwise it is the only copy of the old content.
  if (IsFile(path)) DeleteFileW(backupName.c_str());
  return copied;
}
