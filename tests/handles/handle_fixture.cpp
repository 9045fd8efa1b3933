/*
 * Builds a private folder in the temp directory for each test and offers raw Win32 helpers to
 * prepare and inspect items in it. SetUp composes the folder name from the process id and a shared
 * counter, clears any leftover and creates the folder; TearDown deletes it with its contents. The
 * helpers open and close their own system handles, so what they report does not depend on the
 * handle classes.
 */
#include "core/stdafx.h"

#include "tests/handles/handle_fixture.h"

#include <winioctl.h>

#include <atomic>

namespace {
// Shared by the tests of one process; the process id in the folder name separates processes that
// run at the same time.
std::atomic<int> scratchCounter{0};
}

void ScratchFolderTest::SetUp() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(n, 0u);
  std::wstring base(temp, n);
  // GetTempPathW ends its result with a backslash, and the folder name below adds its own.
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  dir = base + L"\\pemrick_handles_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
        std::to_wstring(scratchCounter.fetch_add(1));
  // Process ids are reused, so a folder left by an earlier run may carry this name and would make
  // CreateDirectoryW fail.
  RemoveTree(dir);
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr)) << GetLastError();
}

void ScratchFolderTest::TearDown() { RemoveTree(dir); }

bool WriteRaw(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content skips the write; written then stays 0 and still equals the size, so creating an
  // empty file counts as success.
  BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

// A file that cannot be opened gives the text "<missing>", which keeps it distinct from an empty
// file, whose result is "".
std::string ReadRaw(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(h, chunk, sizeof(chunk), &n, nullptr) && n > 0) out.append(chunk, n);
  CloseHandle(h);
  return out;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool MakeReadOnly(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(path.c_str(), a | FILE_ATTRIBUTE_READONLY);
}

bool MakeFolder(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != FALSE; }

// Creates the file or stream if needed, then moves its end without writing any data.
bool SetRawSize(const std::wstring& path, uint64_t size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  // Keeps a multi-gigabyte test item from taking real disk space; not every file system can.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  BOOL ok = SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof(end));
  CloseHandle(h);
  return ok != FALSE;
}

void RemoveTree(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  // The read-only attribute would make the deletion fail. The type checks below use the value read
  // before this reset.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  // A link to a folder is removed itself but not entered, so the contents of its target survive.
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name(entry.cFileName);
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
  }
  // Succeeds only on an empty folder, hence after the children are gone.
  RemoveDirectoryW(path.c_str());
}
