#include "core/stdafx.h"

#include "tests/common/syncfolder.h"

#include <winioctl.h>

#include <algorithm>
#include <atomic>

#include "shellext/host/appidentity.h"

namespace {

std::atomic<unsigned> treeCounter{0};

// Creates every missing folder of path (a full path without a trailing backslash).
bool CreateFolderChain(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':') {
    if (!CreateFolderChain(path.substr(0, cut))) return false;
  }
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

void AppendBencString(std::string& out, const std::string& bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

}  // namespace

TempTree::TempTree(const std::wstring& label) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return;
  std::wstring base(temp);
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  root = base + L"\\" + label + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(treeCounter.fetch_add(1));
  RemoveTree(root);  // a leftover of an earlier process with the same id
  ok = CreateDirectoryW(root.c_str(), nullptr) != FALSE;
}

TempTree::~TempTree() {
  if (ok) RemoveTree(root);
}

std::wstring TempTree::Path(const std::wstring& relative) const {
  return relative.empty() ? root : root + L"\\" + relative;
}

bool TempTree::MakeFolder(const std::wstring& relative) const { return CreateFolderChain(Path(relative)); }

bool TempTree::MakeFile(const std::wstring& relative, const std::string& bytes) const {
  const std::wstring path = Path(relative);
  return CreateFolderChain(ParentOf(path)) && WriteWholeFile(path, bytes);
}

RecordField IntField(const std::string& key, int64_t value) {
  RecordField field;
  field.key = key;
  field.isInteger = true;
  field.integer = value;
  return field;
}

RecordField StringField(const std::string& key, const std::string& value) {
  RecordField field;
  field.key = key;
  field.isInteger = false;
  field.bytes = value;
  return field;
}

std::string EncodeRecord(std::vector<RecordField> fields) {
  std::stable_sort(fields.begin(), fields.end(),
                   [](const RecordField& a, const RecordField& b) { return a.key < b.key; });
  std::string out = "d";
  for (const RecordField& field : fields) {
    AppendBencString(out, field.key);
    if (field.isInteger) {
      out += 'i';
      out += std::to_string(field.integer);
      out += 'e';
    } else {
      AppendBencString(out, field.bytes);
    }
  }
  out += 'e';
  return out;
}

std::vector<RecordField> IdentityRecord(int64_t type, int64_t mode, int64_t disableRemoveFromAll,
                                        const std::string& owner) {
  return {IntField("type", type), IntField("mode", mode),
          IntField("disable_remove_from_all_devices", disableRemoveFromAll), StringField("owner", owner)};
}

std::vector<RecordField> StatusRecord(int64_t status, int64_t type) {
  return {IntField("gvp_status", status), IntField("gvp_type", type)};
}

std::wstring StreamPath(const std::wstring& item, const std::wstring& stream) { return item + L":" + stream; }

std::wstring IdentityFilePath(const std::wstring& root) {
  return root + L"\\" + kStateFolderName + L"\\" + kIdentityFileName;
}

std::wstring IdentityStreamPath(const std::wstring& root, IdentityStream which) {
  return StreamPath(IdentityFilePath(root),
                    which == IdentityStream::Current ? kAppIdentifier : kIdentityFallbackStream);
}

std::wstring StatusStreamPath(const std::wstring& placeholder, StatusStream which) {
  return StreamPath(placeholder, which == StatusStream::Current ? kAppIdentifier : kFormerAppIdentifier);
}

std::wstring BinaryStatusStreamPath(const std::wstring& placeholder) {
  return StreamPath(placeholder, kBinaryStatusStream);
}

bool MakeSharedFolderMarker(const std::wstring& root) {
  const std::wstring id = IdentityFilePath(root);
  if (!CreateFolderChain(ParentOf(id))) return false;
  if (GetFileAttributesW(id.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return WriteWholeFile(id, std::string());
}

bool MakeSharedFolder(const std::wstring& root, const std::string& record, IdentityStream which) {
  return MakeSharedFolderMarker(root) && WriteWholeFile(IdentityStreamPath(root, which), record);
}

bool MakeSharedFolder(const std::wstring& root, const std::vector<RecordField>& fields, IdentityStream which) {
  return MakeSharedFolder(root, EncodeRecord(fields), which);
}

bool MakePlaceholder(const std::wstring& path) {
  return CreateFolderChain(ParentOf(path)) && WriteWholeFile(path, std::string());
}

bool WriteStatusRecord(const std::wstring& placeholder, const std::string& record, StatusStream which) {
  return WriteWholeFile(StatusStreamPath(placeholder, which), record);
}

bool WriteStatusRecord(const std::wstring& placeholder, const std::vector<RecordField>& fields,
                       StatusStream which) {
  return WriteStatusRecord(placeholder, EncodeRecord(fields), which);
}

bool WriteBinaryStatus(const std::wstring& placeholder, const std::string& bytes) {
  return WriteWholeFile(BinaryStatusStreamPath(placeholder), bytes);
}

bool WriteBinaryStatus(const std::wstring& placeholder, uint32_t status) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((status >> (8 * i)) & 0xFF);
  return WriteBinaryStatus(placeholder, bytes);
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL done = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                               nullptr);
  CloseHandle(h);
  return done && written == bytes.size();
}

bool ReadWholeFileBytes(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  CloseHandle(h);
  return ok;
}

bool SetFileSizeTo(const std::wstring& path, uint64_t size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD unused = 0;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);  // best effort
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  const bool done = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  return done;
}

bool RemoveTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A reparse point is removed as a link; the walk never enters it.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DeleteFileW(path.c_str()) != FALSE;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  return RemoveDirectoryW(path.c_str()) != FALSE;
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::string CurrentUserUtf8() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size)) return std::string();
  return Utf8FromWide(name);
}
