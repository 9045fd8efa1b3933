/*
 * Makes a uniquely named scratch folder under the user's temp path and deletes it with its
 * contents on destruction, beside small Win32 helpers that write, read and classify files. The
 * constructor keeps the path with a trailing backslash, the form the recursive removal expects,
 * and the destructor passes it on in long-path form. The helpers report failure through their bool
 * result and share no state with the folder.
 */
#include "core/stdafx.h"

#include "tests/utils/tempfolder.h"

#include <atomic>

#include "util/handleguard.h"

namespace {

// Long-path form so that folders deeper than MAX_PATH can be removed too.
std::wstring LongForm(const std::wstring& path) {
  // A second prefix would make the path invalid, so one that already has it passes through.
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  return L"\\\\?\\" + path;
}

void RemoveTree(const std::wstring& folder) {  // folder ends with a backslash
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + name;
      // DeleteFileW refuses a read-only file, so the attributes are reset first.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child + L"\\");
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    // Closed before the removal below, because an open search handle can keep the folder from
    // going away.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempFolder::TempFolder() {
  // Keeps folders of one process apart: the first ends in _0, the next in _1, also when threads
  // create them at once.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  path_ = std::wstring(temp) + L"pemrick_utils_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(counter++) + L"\\";
  CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() { RemoveTree(LongForm(path_)); }

bool WriteTestFile(const std::wstring& path, const std::string& content) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  // A short write counts as failure too.
  return WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size();
}

bool ReadTestFile(const std::wstring& path, std::string* content) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  content->clear();
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read != 0) content->append(buffer, read);
  return true;
}

bool PathIsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PathIsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
