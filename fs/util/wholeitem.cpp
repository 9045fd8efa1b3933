// Operations on an item as a whole: copy in, delete (a whole folder tree too), delete the named streams,
// create, and the last-write time.
#include "core/stdafx.h"

#include <memory>
#include <new>

#include "fs/util/fileinfo.h"
#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "util/critsec.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

namespace {

DWORD WithoutReadOnly(DWORD attributes) {
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared;
}

// Moves the source's whole content into the open destination with one Read and one Write.
bool CopyOpenContent(PemrickHandle& destination, PemrickHandle& source) {
  source.Open(kOpenRead, false);
  if (!source.IsOpen()) return false;
  // The buffer is sized by what the file system reports, so everything below is bounded by it: the count
  // must fit a 32-bit transfer and no transfer may exceed the buffer.
  uint64_t size = source.GetSize();
  if (size == 0 || size > 0xFFFFFFFFu) return false;
  uint32_t count = static_cast<uint32_t>(size);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[count]);
  if (!buffer) return false;
  if (source.Read(buffer.get(), count) != count) return false;
  // Data beyond the reported size means the source grew after it was measured, or holds 4 GiB or more and
  // reported its size modulo 4 GiB: the buffer does not hold the whole item, so copying it would truncate.
  uint8_t probe = 0;
  if (source.Read(&probe, 1) != 0) return false;
  // A short write would leave a truncated copy behind a success.
  if (destination.Write(buffer.get(), count) != count) return false;
  return destination.Flush();
}

// Creates or empties the destination first, then copies; the destination is closed afterwards either way.
bool CopyByReading(PemrickHandle& destination, PemrickHandle& source) {
  destination.Open(kOpenCreateTruncate, false);
  if (!destination.IsOpen()) return false;
  bool copied = CopyOpenContent(destination, source);
  destination.Close();
  return copied;
}

// Runs remove(item); when it is refused for the read-only attribute, clears that attribute and tries once
// more. True when one of the attempts removed the item.
template <typename Remove>
bool RemoveClearingReadOnly(const std::wstring& item, DWORD attributes, Remove remove) {
  if (remove(item.c_str())) return true;
  if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
  SetFileAttributesW(item.c_str(), WithoutReadOnly(attributes));
  return remove(item.c_str());
}

bool RemoveFolderEntry(const wchar_t* item) { return RemoveDirectoryW(item) != FALSE; }
bool RemoveFileEntry(const wchar_t* item) { return DeleteFileW(item) != FALSE; }

bool IsReparseFolder(DWORD attributes) {
  const DWORD reparseFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & reparseFolder) == reparseFolder;
}

// Removes everything below folder, then folder; link entries are removed as links, never entered.
bool RemoveTreeBelow(const std::wstring& base) {
  WIN32_FIND_DATAW entry;
  const ScopedFindHandle find(FindFirstFileW((base + L"\\*.*").c_str(), &entry));
  if (find.valid()) {
    do {
      const std::wstring name(entry.cFileName);
      const std::wstring full = base + L"\\" + name;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (name == L"." || name == L"..") continue;
        if (IsFolderLinkEntry(entry)) {
          RemoveClearingReadOnly(full, entry.dwFileAttributes, RemoveFolderEntry);
        } else {
          RemoveTreeBelow(full);
        }
      } else {
        RemoveClearingReadOnly(full, entry.dwFileAttributes, RemoveFileEntry);
      }
    } while (FindNextFileW(find.get(), &entry));
  }
  return RemoveDirectoryW(base.c_str()) != FALSE;
}

}  // namespace

// ---- copy ----

bool FileHandle::CopyFrom(const std::wstring& sourcePath, HandleType sourceType) {
  CriticalSectionGuard guard(lock);
  if (sourceType == kHandleFile) {
    SetLastError(ERROR_SUCCESS);
    BOOL copied = CopyFileW(sourcePath.c_str(), path.c_str(), FALSE);
    RecordLastError();
    return copied != FALSE;
  }
  if (sourceType == kHandleStream) {
    std::shared_ptr<PemrickHandle> source = MakeStreamHandle(sourcePath);
    return CopyByReading(*this, *source);
  }
  return false;
}

bool StreamHandle::CopyFrom(const std::wstring& sourcePath, HandleType sourceType) {
  CriticalSectionGuard guard(lock);
  if (sourceType == kHandleFile) {
    SetLastError(ERROR_SUCCESS);
    BOOL copied = CopyFileW(sourcePath.c_str(), GetStreamPath().c_str(), FALSE);
    RecordLastError();
    return copied != FALSE;
  }
  // Made before this stream is emptied: a kind outside 1..5 is CreateHandle's broken invariant and ends the
  // process, and it should not take the destination's content with it.
  std::shared_ptr<PemrickHandle> source =
      sourceType == kHandleStream ? MakeStreamHandle(sourcePath) : CreateHandle(PathVector(sourcePath), sourceType);
  return CopyByReading(*this, *source);
}

// ---- delete ----

bool FileHandle::Delete(bool) {
  CriticalSectionGuard guard(lock);
  SetLastError(ERROR_SUCCESS);
  BOOL deleted = DeleteFileW(path.c_str());
  RecordLastError();
  return deleted != FALSE;
}

bool FolderHandle::Delete(bool recursive) {
  CriticalSectionGuard guard(lock);
  SetLastError(ERROR_SUCCESS);
  bool removed = recursive ? DeleteFolderTree(path.c_str()) : RemoveDirectoryW(path.c_str()) != FALSE;
  RecordLastError();
  return removed;
}

bool StreamHandle::Delete(bool) {
  CriticalSectionGuard guard(lock);
  SetLastError(ERROR_SUCCESS);
  BOOL deleted = DeleteFileW(GetStreamPath().c_str());
  RecordLastError();
  return deleted != FALSE;
}

bool IsFolderLinkEntry(const WIN32_FIND_DATAW& entry) {
  // The tag is not asked: a tag this code does not know (Wine shows a Unix symbolic link with tag 0) may
  // still lead outside the tree, and entering it would delete what lies there.
  return IsReparseFolder(entry.dwFileAttributes);
}

bool DeleteFolderTree(const wchar_t* folder) {
  // A folder that is itself a link goes as a link: its listing is another tree's content. When the link
  // cannot be removed, the delete fails rather than reach through it.
  const std::wstring base = WithoutTrailingSeparators(std::wstring(folder));
  const DWORD attributes = GetFileAttributesW(base.c_str());
  if (IsReparseFolder(attributes)) return RemoveClearingReadOnly(base, attributes, RemoveFolderEntry);
  return RemoveTreeBelow(base);
}

bool FileHandle::DeleteStreams() {
  CriticalSectionGuard guard(lock);
  FILE_INFO info(path);
  if (!info.LoadStreams()) {
    // Only a missing item has no streams. One that exists but cannot be opened or asked for its streams
    // may still hold them, so that is a failure, not "nothing to delete".
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const DWORD error = ::GetLastError();
    return attributes == INVALID_FILE_ATTRIBUTES && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  }
  bool allDeleted = true;
  for (const StreamEntry& stream : info.streams) {
    if (!MakeStreamHandle(path, stream.name)->Delete(false)) allDeleted = false;
  }
  return allDeleted;
}

// ---- create ----

bool FileHandle::Create() {
  CriticalSectionGuard guard(lock);
  // Create would silently replace the open item's content under its own handle.
  PEMRICK_ASSERT(!IsOpen(), "fs\\util\\handle", 491);
  bool created = Open(kOpenCreateTruncate, false);
  if (created) Close();
  return created;
}

bool FolderHandle::Create() {
  CriticalSectionGuard guard(lock);
  // The trailing backslash makes the chain include the folder itself.
  bool created = CreateDirectoryChain((path + L"\\").c_str());
  if (!created) RecordLastError();
  return created;
}

bool SymlinkHandle::Create() { return true; }

// ---- modification time ----

int64_t FileHandle::GetModTime() const {
  CriticalSectionGuard guard(lock);
  // The load result is not looked at: a name that differs only in case still records the item's times.
  FILE_INFO info(path);
  RtlTimeToSecondsSince1970Fn toSeconds = NtdllFunctions.RtlTimeToSecondsSince1970.load();
  if (toSeconds == nullptr) {
    LoadNtdllFunctions();
    toSeconds = NtdllFunctions.RtlTimeToSecondsSince1970.load();
    if (toSeconds == nullptr) return 0;
  }
  LARGE_INTEGER time;
  time.LowPart = info.lastWriteTime.dwLowDateTime;
  time.HighPart = static_cast<LONG>(info.lastWriteTime.dwHighDateTime);
  ULONG seconds = 0;
  if (!toSeconds(&time, &seconds)) return 0;
  return static_cast<int64_t>(static_cast<uint32_t>(seconds));
}
