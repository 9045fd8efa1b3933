#include "core/stdafx.h"

#include "fs/util/fileinfo.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/alloc.h"
#include "core/debuglog.h"
#include "util/handleguard.h"
#include "util/ntquery.h"
#include "util/string/strfmt.h"
#include "util/utilexternal.h"

namespace {

constexpr ULONG kFileStreamInformationClass = 22;
constexpr DWORD kFinalPathBuffer = 260;

// Layout of a FILE_STREAM_INFORMATION record up to its name.
constexpr size_t kNextEntryOffsetAt = 0;
constexpr size_t kStreamNameLengthAt = 4;
constexpr size_t kStreamSizeAt = 8;
constexpr size_t kStreamNameAt = 24;

constexpr wchar_t kDataSuffix[] = L":$DATA";
constexpr size_t kDataSuffixLength = 6;
// "::$DATA", the unnamed default stream.
constexpr size_t kDefaultStreamLength = 7;

// Resolved once per process, also when it fails; the static's initialisation is thread-safe.
NtQueryInformationFileFn NtQueryInformationFileEntry() {
  static const NtQueryInformationFileFn entry = ResolveNtQueryInformationFile();
  return entry;
}

class ScopedBlock {
 public:
  ScopedBlock() = default;
  ~ScopedBlock() { CoreFree(data); }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  uint8_t* data = nullptr;
  size_t size = 0;
};

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t ReadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool EndsWithDataSuffix(const std::wstring& full) {
  return full.size() >= kDataSuffixLength &&
         full.compare(full.size() - kDataSuffixLength, kDataSuffixLength, kDataSuffix) == 0;
}

}  // namespace

FILE_INFO::FILE_INFO(const std::wstring& p) : path(p) { Load(); }

FILE_INFO::~FILE_INFO() = default;

bool FILE_INFO::Load() {
  const wchar_t* givenName = GetFileNamePart(path.c_str());

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    attributes = data.dwFileAttributes;
    creationTime = data.ftCreationTime;
    lastAccessTime = data.ftLastAccessTime;
    lastWriteTime = data.ftLastWriteTime;
    fileSizeHigh = data.nFileSizeHigh;
    fileSizeLow = data.nFileSizeLow;
    volumeSerialNumber = 0;
    numberOfLinks = 0;
    fileIndexHigh = 0;
    fileIndexLow = 0;
    // The search matches case-insensitively (and wildcards): only the exact name counts as this item.
    if (std::wcscmp(data.cFileName, givenName) == 0) return true;
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }

  DWORD e = GetLastError();
  if (e != ERROR_ACCESS_DENIED) {
    error = e;
    return false;
  }

  // The folder cannot be searched: ask the item itself, which needs no access rights to it.
  ScopedHandle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    error = GetLastError();
    return false;
  }

  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) {
    e = GetLastError();
    DebugLog(kDebugLogFileInfo, L"FILE_INFO[%s]: GetFileInformationByHandle failed, error - %u", path.c_str(), e);
    error = e;
    return false;
  }
  attributes = info.dwFileAttributes;
  creationTime = info.ftCreationTime;
  lastAccessTime = info.ftLastAccessTime;
  lastWriteTime = info.ftLastWriteTime;
  volumeSerialNumber = info.dwVolumeSerialNumber;
  fileSizeHigh = info.nFileSizeHigh;
  fileSizeLow = info.nFileSizeLow;
  numberOfLinks = info.nNumberOfLinks;
  fileIndexHigh = info.nFileIndexHigh;
  fileIndexLow = info.nFileIndexLow;

  const std::wstring disk = GetPathOnDiskByHandle(h.get());
  if (disk.empty()) {
    e = GetLastError();
    DebugLog(kDebugLogFileInfo, L"FILE_INFO[%s]: GetPathOnDiskByHandle failed, error - %u", path.c_str(), e);
    error = e;
    return false;
  }
  if (std::wcscmp(GetFileNamePart(disk.c_str()), givenName) == 0) return true;
  error = ERROR_FILE_NOT_FOUND;
  return false;
}

bool FILE_INFO::LoadStreams() {
  streams.clear();

  const NtQueryInformationFileFn query = NtQueryInformationFileEntry();
  if (query == nullptr) return false;

  // No delete sharing: the listing must not race a pending delete of the item.
  ScopedHandle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return false;

  ScopedBlock block;
  const long status = QueryGrowingBuffer(
      [&](void* buffer, uint32_t size) {
        IoStatusBlock io;
        std::memset(&io, 0, sizeof io);
        return static_cast<long>(query(h.get(), &io, buffer, size, kFileStreamInformationClass));
      },
      &block.data, &block.size);
  if (status != 0) {
    error = GetLastError();
    return false;
  }
  h.reset();

  ParseStreamInformation(block.data, block.size, streams);
  return true;
}

long QueryGrowingBuffer(const std::function<long(void* buffer, uint32_t size)>& query, uint8_t** buffer,
                        size_t* size) {
  size_t n = 0;
  long status;
  do {
    n += kStreamBufferStep;
    *buffer = static_cast<uint8_t*>(MustRealloc(*buffer, n));
    *size = n;
    std::memset(*buffer, 0, n);
    status = query(*buffer, static_cast<uint32_t>(n));
    // The ceiling keeps a file system that never stops asking for more from exhausting memory.
  } while (status == kStatusBufferOverflow && n < kStreamBufferLimit);
  return status;
}

void ParseStreamInformation(const uint8_t* buffer, size_t size, std::vector<StreamEntry>& out) {
  if (buffer == nullptr) return;
  size_t offset = 0;
  for (;;) {
    if (size < kStreamNameAt || offset > size - kStreamNameAt) return;
    const uint8_t* entry = buffer + offset;
    const uint32_t next = ReadU32(entry + kNextEntryOffsetAt);
    const uint32_t nameBytes = ReadU32(entry + kStreamNameLengthAt);
    const uint64_t streamSize = ReadU64(entry + kStreamSizeAt);

    // The name is taken whole from the record, however long, but never past the buffer's end.
    const size_t room = size - offset - kStreamNameAt;
    if (nameBytes > room) return;
    if (nameBytes != 0) {
      std::wstring full(nameBytes / sizeof(wchar_t), L'\0');
      std::memcpy(&full[0], entry + kStreamNameAt, full.size() * sizeof(wchar_t));
      if (full.size() > kDefaultStreamLength && EndsWithDataSuffix(full) && streamSize != 0) {
        out.push_back({full.substr(1, full.size() - 1 - kDataSuffixLength), streamSize});
      }
    }

    if (next == 0) return;
    // A link that does not move forward past this record's header would loop or overlap.
    if (next < kStreamNameAt || next > size - offset) return;
    offset += next;
  }
}

std::wstring GetPathOnDiskByHandle(HANDLE handle) {
  wchar_t buffer[kFinalPathBuffer];
  const DWORD n = GetFinalPathNameByHandleW(handle, buffer, kFinalPathBuffer, 0);
  if (n == 0) return std::wstring();
  // Below the buffer size n is the length written; otherwise it is the size needed, NUL included.
  if (n < kFinalPathBuffer) return std::wstring(buffer, n);

  wchar_t* block = static_cast<wchar_t*>(CoreMalloc(static_cast<size_t>(n) * sizeof(wchar_t)));
  if (block == nullptr) return std::wstring();
  const DWORD m = GetFinalPathNameByHandleW(handle, block, n, 0);
  if (m != 0 && m < n) return WStringFromHeap(block);
  CoreFree(block);
  return std::wstring();
}
