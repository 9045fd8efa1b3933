#include "core/stdafx.h"

#include "tests/common/tempfiles.h"

#include "util/handleguard.h"

#include <winioctl.h>

#include <atomic>

#include "tests/common/wine.h"

namespace {

std::atomic<unsigned> treeCounter{0};

// The long-path form of a full path, so that trees deeper than MAX_PATH can be walked.
std::wstring LongForm(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

bool RemoveItem(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A reparse point is removed as a link; the walk never enters it.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DeleteFileW(path.c_str()) != FALSE;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found;
    const ScopedFindHandle search(FindFirstFileW((path + L"\\*").c_str(), &found));
    if (search.valid()) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") RemoveItem(path + L"\\" + name);
      } while (FindNextFileW(search.get(), &found));
    }
  }
  return RemoveDirectoryW(path.c_str()) != FALSE;
}

// Wine keeps a stream "item:name" as a sibling file of that literal name, which removing the item leaves behind.
void RemoveStreamSiblings(const std::wstring& path) {
  const std::wstring folder = ParentOf(path);
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L":*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    RemoveItem(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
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
  RemoveTree(LongForm(root));  // a leftover of an earlier process with the same id
  ok = CreateDirectoryW(root.c_str(), nullptr) != FALSE;
}

TempTree::~TempTree() {
  if (ok) RemoveTree(LongForm(root));
}

std::wstring TempTree::Path(const std::wstring& relative) const {
  return relative.empty() ? root : root + L"\\" + relative;
}

bool TempTree::MakeFolder(const std::wstring& relative) const { return MakeFolderChain(Path(relative)); }

bool TempTree::MakeFile(const std::wstring& relative, const std::string& bytes) const {
  return MakeFileWithParents(Path(relative), bytes);
}

bool MakeFolderChain(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':') {
    if (!MakeFolderChain(path.substr(0, cut))) return false;
  }
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool MakeFileWithParents(const std::wstring& path, const std::string& bytes) {
  return MakeFolderChain(ParentOf(path)) && WriteWholeFile(path, bytes);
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

std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  return ReadWholeFileBytes(path, bytes) ? bytes : "<missing>";
}

bool SetFileSizeTo(const std::wstring& path, uint64_t size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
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
  const bool gone = RemoveItem(path);
  if (RunningUnderWine()) RemoveStreamSiblings(path);
  return gone;
}

std::string UnixPathOf(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const ToUnix toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return std::string();
  char* name = toUnix(path.c_str());
  if (name == nullptr) return std::string();
  std::string text(name);
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

std::wstring QuotedUnixPath(const std::string& path) {
  return L"\"" + std::wstring(path.begin(), path.end()) + L"\"";
}

bool StartUnixProgram(const std::wstring& program, std::wstring commandLine) {
  if (!RunningUnderWine()) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

namespace {

// Starts a Linux tool and waits until link exists, or is gone, as wanted.
bool RunUnixTool(const wchar_t* program, const std::wstring& commandLine, const std::wstring& link, bool wanted) {
  if (!StartUnixProgram(program, commandLine)) return false;
  for (int i = 0; i < 250; ++i) {
    if (PathExists(link) == wanted) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace

bool MakeUnixSymlink(const std::wstring& link, const std::wstring& target) {
  const std::string unixLink = UnixPathOf(link);
  const std::string unixTarget = UnixPathOf(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  return RunUnixTool(L"Z:\\bin\\ln", L"ln -s -n " + QuotedUnixPath(unixTarget) + L" " + QuotedUnixPath(unixLink),
                     link, true);
}

bool RemoveUnixLink(const std::wstring& link) {
  const std::string unixLink = UnixPathOf(link);
  if (unixLink.empty()) return false;
  return RunUnixTool(L"Z:\\bin\\rm", L"rm -f " + QuotedUnixPath(unixLink), link, false);
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool PathIsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PathIsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
