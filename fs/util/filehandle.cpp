// The handle base and the file handle: opening by mode, transfers, seeking, sizes and the kept error.
#include "core/stdafx.h"

#include "fs/util/handle.h"

#include <utility>

#include "util/critsec.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

namespace {

// Windows treats 0 as "leave the attributes alone", so a file whose only attribute was read-only would
// keep it; FILE_ATTRIBUTE_NORMAL is the explicit form of "no attributes".
DWORD WithoutReadOnly(DWORD attributes) {
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared;
}

OVERLAPPED AtOffset(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

// ---- PemrickHandle ----

PemrickHandle::PemrickHandle(const std::wstring& path) : path(path) {}

PemrickHandle::PemrickHandle(std::wstring&& path) : path(std::move(path)) {}

PemrickHandle::~PemrickHandle() {
  if (lock != nullptr) {
    DeleteCriticalSection(lock);
    delete lock;
    lock = nullptr;
  }
}

std::wstring PemrickHandle::GetName() const {
  CriticalSectionGuard guard(lock);
  return std::wstring(GetFileNamePart(path.c_str()));
}

int64_t PemrickHandle::GetModTime() const { return -1; }

uint64_t PemrickHandle::GetSize() const { return 0; }

void PemrickHandle::Close() {
  CriticalSectionGuard guard(lock);
  // The base owns no Windows handle of its own: it only returns the object to the closed state.
  osHandle = INVALID_HANDLE_VALUE;
  mode = kNoOpenMode;
  lastError = 0;
}

bool PemrickHandle::Flush() { return false; }

bool PemrickHandle::DeleteStreams() { return false; }

bool PemrickHandle::Create() { return false; }

bool PemrickHandle::IsDeletePending() const { return false; }

bool PemrickHandle::SetValidData(uint64_t) { return true; }

void PemrickHandle::RecordLastError() {
  // Taken before the lock so that entering it cannot disturb the value.
  DWORD error = ::GetLastError();
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE) lastError = error;
}

void PemrickHandle::EnableLock() {
  if (lock != nullptr) return;
  lock = new CRITICAL_SECTION;
  InitializeCriticalSection(lock);
}

void PemrickHandle::Account(uint32_t n, bool isRead) const {
  if (!noAccounting) GetIoStatsMap().Account(n, isRead);
}

bool PemrickHandle::OpenItem(const wchar_t* target, OpenMode openMode, bool noBuffering, bool readOnlyRetry) {
  CloseItem();
  mode = openMode;
  osHandle = OpenFileByMode(target, openMode, noBuffering);
  if (osHandle == INVALID_HANDLE_VALUE) lastError = ::GetLastError();
  if (readOnlyRetry && IsWritingMode(mode) && lastError == ERROR_ACCESS_DENIED) {
    DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(target, WithoutReadOnly(attributes))) {
      osHandle = OpenFileByMode(target, openMode, noBuffering);
      if (osHandle != INVALID_HANDLE_VALUE) {
        lastError = 0;
      } else {
        RecordLastError();
      }
    }
  }
  return lastError == 0;
}

void PemrickHandle::CloseItem() {
  if (osHandle != INVALID_HANDLE_VALUE) CloseHandle(osHandle);
  PemrickHandle::Close();
}

bool PemrickHandle::SeekItem(uint64_t offset) {
  if (osHandle == INVALID_HANDLE_VALUE) return false;
  LONG high = static_cast<LONG>(offset >> 32);
  // A position whose low half is all ones is indistinguishable from the failure value; only the thread's
  // error tells them apart, so it must not hold an older code.
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(osHandle, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  DWORD error = low == INVALID_SET_FILE_POINTER ? ::GetLastError() : 0;
  lastError = error;
  return error == 0;
}

uint32_t PemrickHandle::ReadItem(void* buffer, uint32_t count, const uint64_t* offset) {
  if (osHandle == INVALID_HANDLE_VALUE) return 0;
  DWORD n = 0;
  OVERLAPPED at = AtOffset(offset != nullptr ? *offset : 0);
  if (!ReadFile(osHandle, buffer, count, &n, offset != nullptr ? &at : nullptr)) lastError = ::GetLastError();
  Account(n, true);
  return n;
}

uint32_t PemrickHandle::WriteItem(const void* buffer, uint32_t count, const uint64_t* offset) {
  if (osHandle == INVALID_HANDLE_VALUE) return 0;
  DWORD n = 0;
  OVERLAPPED at = AtOffset(offset != nullptr ? *offset : 0);
  if (!WriteFile(osHandle, buffer, count, &n, offset != nullptr ? &at : nullptr)) lastError = ::GetLastError();
  Account(n, false);
  return n;
}

bool PemrickHandle::FlushItem() { return osHandle != INVALID_HANDLE_VALUE && FlushFileBuffers(osHandle); }

// ---- FileHandle ----

FileHandle::FileHandle(const std::wstring& path) : PemrickHandle(path) {}

FileHandle::~FileHandle() { FileHandle::Close(); }

bool FileHandle::Open(OpenMode openMode, bool noBuffering) {
  CriticalSectionGuard guard(lock);
  return OpenItem(path.c_str(), openMode, noBuffering, true);
}

void FileHandle::Close() {
  CriticalSectionGuard guard(lock);
  CloseItem();
}

bool FileHandle::IsOpen() const { return osHandle != INVALID_HANDLE_VALUE; }

bool FileHandle::Seek(uint64_t offset) {
  CriticalSectionGuard guard(lock);
  return SeekItem(offset);
}

bool FileHandle::SetSize(uint64_t size) {
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE) return false;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(osHandle, FileEndOfFileInfo, &end, sizeof(end))) return true;
  DWORD error = ::GetLastError();
  if (error != 0) lastError = error;
  return false;
}

bool FileHandle::SetValidData(uint64_t length) {
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE) return false;
  if (!SetSize(length)) return false;
  if (!SetFileValidData(osHandle, static_cast<LONGLONG>(length))) {
    lastError = ::GetLastError();
    return false;
  }
  return true;
}

uint64_t FileHandle::GetSize() const {
  CriticalSectionGuard guard(lock);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint32_t FileHandle::Read(void* buffer, uint32_t count) {
  CriticalSectionGuard guard(lock);
  return ReadItem(buffer, count, nullptr);
}

uint32_t FileHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionGuard guard(lock);
  return ReadItem(buffer, count, &offset);
}

uint32_t FileHandle::Write(const void* buffer, uint32_t count) {
  CriticalSectionGuard guard(lock);
  return WriteItem(buffer, count, nullptr);
}

uint32_t FileHandle::WriteAt(const void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionGuard guard(lock);
  return WriteItem(buffer, count, &offset);
}

bool FileHandle::Flush() {
  CriticalSectionGuard guard(lock);
  return FlushItem();
}

bool FileHandle::IsDeletePending() const {
  CriticalSectionGuard guard(lock);
  // Closed: answered here, so not even the first call resolves the ntdll query.
  if (osHandle == INVALID_HANDLE_VALUE) return false;
  return ::IsDeletePending(osHandle);
}

HandleType FileHandle::GetType() const { return kHandleFile; }

bool FileHandle::HoldsItemAtPath() const {
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(osHandle, &held)) return true;
  // No access asked for: only the identity is read, and the open works whatever others hold.
  const ScopedHandle atPath(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!atPath) {
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION current;
  if (!GetFileInformationByHandle(atPath.get(), &current)) return true;
  return held.dwVolumeSerialNumber == current.dwVolumeSerialNumber &&
         held.nFileIndexHigh == current.nFileIndexHigh && held.nFileIndexLow == current.nFileIndexLow;
}

uint64_t FileHandle::GetHeldSize() const {
  CriticalSectionGuard guard(lock);
  LARGE_INTEGER size;
  if (osHandle == INVALID_HANDLE_VALUE || !GetFileSizeEx(osHandle, &size)) return kUnknownSize;
  return static_cast<uint64_t>(size.QuadPart);
}
