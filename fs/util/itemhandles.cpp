// Folder, symbolic-link and alternate-data-stream handles, and the factory that makes any handle by kind.
#include "core/stdafx.h"

#include "fs/util/handle.h"

#include <cwchar>

#include "fs/util/pathvector.h"
#include "util/critsec.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

// ---- FolderHandle: a folder has no data, so the data operations answer fixed failures ----

FolderHandle::FolderHandle(const std::wstring& path) : FileHandle(path) {}
FolderHandle::~FolderHandle() = default;

bool FolderHandle::Seek(uint64_t) { return false; }
bool FolderHandle::SetSize(uint64_t) { return false; }
uint64_t FolderHandle::GetSize() const { return 0; }
uint32_t FolderHandle::Read(void*, uint32_t) { return 0; }
uint32_t FolderHandle::ReadAt(void*, uint32_t, uint64_t) { return 0; }
uint32_t FolderHandle::Write(const void*, uint32_t) { return 0; }
uint32_t FolderHandle::WriteAt(const void*, uint32_t, uint64_t) { return 0; }
bool FolderHandle::Flush() { return false; }
bool FolderHandle::CopyFrom(const std::wstring&, HandleType) { return false; }
HandleType FolderHandle::GetType() const { return kHandleFolder; }

// ---- SymlinkHandle: the target is kept in the object only ----

SymlinkHandle::SymlinkHandle(const std::wstring& path) : FileHandle(path) {}
SymlinkHandle::~SymlinkHandle() = default;

bool SymlinkHandle::Seek(uint64_t) { return false; }
bool SymlinkHandle::SetSize(uint64_t) { return false; }
uint64_t SymlinkHandle::GetSize() const { return 0; }
uint32_t SymlinkHandle::Read(void*, uint32_t) { return 0; }
uint32_t SymlinkHandle::ReadAt(void*, uint32_t, uint64_t) { return 0; }

uint32_t SymlinkHandle::Write(const void* buffer, uint32_t) {
  CriticalSectionGuard guard(lock);
  if (buffer == nullptr) {
    target.clear();
  } else {
    target.assign(static_cast<const wchar_t*>(buffer));
  }
  return static_cast<uint32_t>(target.size());
}

uint32_t SymlinkHandle::WriteAt(const void*, uint32_t, uint64_t) { return 0; }
bool SymlinkHandle::Flush() { return false; }
bool SymlinkHandle::CopyFrom(const std::wstring&, HandleType) { return false; }
HandleType SymlinkHandle::GetType() const { return kHandleSymlink; }

// ---- StreamHandle ----

namespace {

// The stream path "host:name" as a C string for one system call, built on the stack when it is short enough:
// record lookups open several streams per query, and each would otherwise cost a heap block.
class StreamPathText {
 public:
  StreamPathText(const std::wstring& host, const std::wstring& name) {
    const size_t length = host.size() + 1 + name.size();
    wchar_t* out = local;
    if (length >= kLocalLength) {
      heap.resize(length);
      out = &heap[0];
    }
    std::wmemcpy(out, host.data(), host.size());
    out[host.size()] = L':';
    std::wmemcpy(out + host.size() + 1, name.data(), name.size());
    out[length] = L'\0';
    text = out;
  }
  StreamPathText(const StreamPathText&) = delete;
  StreamPathText& operator=(const StreamPathText&) = delete;

  const wchar_t* c_str() const { return text; }

 private:
  static constexpr size_t kLocalLength = 320;
  wchar_t local[kLocalLength];
  std::wstring heap;  // for longer paths; its own NUL follows the last character
  const wchar_t* text;
};

}  // namespace

StreamHandle::StreamHandle(const PathVector& vector) : PemrickHandle(vector.Join(vector.separator)) {
  if (!vector.empty()) {
    streamName = vector.back();
    // path is the host's components, the separator and the stream's name: the host is its front part.
    if (vector.size() > 1) hostPath.assign(path, 0, path.size() - streamName.size() - 1);
  }
}

StreamHandle::StreamHandle(const std::wstring& host, const std::wstring& name)
    : PemrickHandle(host.empty() || host.back() == L'\\' ? host + name : host + L"\\" + name),
      streamName(name),
      hostPath(host) {}

StreamHandle::~StreamHandle() { StreamHandle::Close(); }

std::shared_ptr<StreamHandle> MakeStreamHandle(const std::wstring& itemPath, const std::wstring& streamName) {
  return std::make_shared<StreamHandle>(WithoutTrailingSeparators(itemPath), streamName);
}

std::shared_ptr<StreamHandle> MakeStreamHandle(const std::wstring& pathWithStream) {
  const std::wstring path = WithoutTrailingSeparators(pathWithStream);
  const size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return std::make_shared<StreamHandle>(std::wstring(), path);
  std::wstring host = path.substr(0, cut);
  // The separator before the name is the root's own when the host is a drive ("C:", "\\?\C:") or nothing.
  if (host.empty() || host.back() == L':') host += L'\\';
  return MakeStreamHandle(host, path.substr(cut + 1));
}

std::wstring StreamHandle::GetStreamPath() const {
  std::wstring out;
  out.reserve(hostPath.size() + 1 + streamName.size());
  out.append(hostPath).append(1, L':').append(streamName);
  return out;
}

bool StreamHandle::Open(OpenMode openMode, bool noBuffering) {
  CriticalSectionGuard guard(lock);
  const StreamPathText target(hostPath, streamName);
  return OpenItem(target.c_str(), openMode, noBuffering, false);
}

void StreamHandle::Close() {
  CriticalSectionGuard guard(lock);
  CloseItem();
}

bool StreamHandle::IsOpen() const {
  CriticalSectionGuard guard(lock);
  return osHandle != INVALID_HANDLE_VALUE;
}

bool StreamHandle::Seek(uint64_t offset) {
  CriticalSectionGuard guard(lock);
  return SeekItem(offset);
}

bool StreamHandle::SetSize(uint64_t size) {
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE || !IsWritingMode(mode)) return false;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(osHandle, FileEndOfFileInfo, &end, sizeof(end))) {
    lastError = 0;
    return true;
  }
  lastError = ::GetLastError();
  return false;
}

std::wstring StreamHandle::GetName() const {
  CriticalSectionGuard guard(lock);
  return streamName;
}

int64_t StreamHandle::GetModTime() const { return -1; }

uint64_t StreamHandle::GetSize() const {
  CriticalSectionGuard guard(lock);
  const StreamPathText streamPath(hostPath, streamName);
  const ScopedHandle h(CreateFileW(streamPath.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return 0;
  // Only the low half: callers use the size as a 32-bit transfer count.
  return GetFileSize(h.get(), nullptr);
}

uint32_t StreamHandle::Read(void* buffer, uint32_t count) {
  CriticalSectionGuard guard(lock);
  return ReadItem(buffer, count, nullptr);
}

uint32_t StreamHandle::ReadAt(void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionGuard guard(lock);
  return ReadItem(buffer, count, &offset);
}

uint32_t StreamHandle::Write(const void* buffer, uint32_t count) {
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE || !IsWritingMode(mode) || count == 0) return 0;
  return WriteItem(buffer, count, nullptr);
}

uint32_t StreamHandle::WriteAt(const void* buffer, uint32_t count, uint64_t offset) {
  CriticalSectionGuard guard(lock);
  if (osHandle == INVALID_HANDLE_VALUE || !IsWritingMode(mode) || count == 0) return 0;
  return WriteItem(buffer, count, &offset);
}

bool StreamHandle::Flush() {
  CriticalSectionGuard guard(lock);
  return FlushItem();
}

bool StreamHandle::DeleteStreams() { return false; }
bool StreamHandle::Create() { return false; }

bool StreamHandle::IsDeletePending() const {
  CriticalSectionGuard guard(lock);
  // Closed: answered here, so not even the first call resolves the ntdll query.
  if (osHandle == INVALID_HANDLE_VALUE) return false;
  return ::IsDeletePending(osHandle);
}

bool StreamHandle::SetValidData(uint64_t) { return true; }
HandleType StreamHandle::GetType() const { return kHandleStream; }

// ---- factory ----

std::shared_ptr<PemrickHandle> CreateHandle(const PathVector& path, HandleType type) {
  std::wstring text = path.Join(path.separator);
  switch (type) {
    case kHandleFile:
    case kHandleFileAlias:
      return std::make_shared<FileHandle>(text);
    case kHandleFolder:
      return std::make_shared<FolderHandle>(text);
    case kHandleSymlink:
      return std::make_shared<SymlinkHandle>(text);
    case kHandleStream:
      return std::make_shared<StreamHandle>(PathVector(text));
  }
  // Every caller passes a kind it knows; any other value is a broken invariant.
  PEMRICK_ASSERT(false, "fs\\util\\handle", 41);
  return nullptr;
}
