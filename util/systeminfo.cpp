// Questions to Windows about the user, the UI language, named mutexes and open files.
#include "core/stdafx.h"

#include "util/ntquery.h"
#include "util/utilexternal.h"

#include <cstdlib>

namespace {

constexpr ULONG kFileStandardInformation = 5;
constexpr ULONG kStandardInformationSize = 24;
constexpr size_t kDeletePendingOffset = 20;  // after AllocationSize, EndOfFile and NumberOfLinks

}  // namespace

std::wstring GetCurrentUserName() {
  wchar_t name[256];
  DWORD size = 256;
  if (!GetUserNameW(name, &size)) return std::wstring();
  name[255] = L'\0';
  return std::wstring(name);
}

bool IsDeletePending(HANDLE file) {
  // Resolved once per process, also when resolution fails.
  static const NtQueryInformationFileFn query = ResolveNtQueryInformationFile();
  if (query == nullptr || file == INVALID_HANDLE_VALUE) return false;

  alignas(8) unsigned char info[kStandardInformationSize] = {};
  IoStatusBlock ioStatus = {};
  // A failed query leaves the buffer zero, which answers false.
  query(file, &ioStatus, info, kStandardInformationSize, kFileStandardInformation);
  return info[kDeletePendingOffset] != 0;
}

bool MutexExists(std::wstring name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

std::wstring GetPreferredUILocaleInfo(LCTYPE type) {
  wchar_t result[32] = {};
  ULONG count = 0;
  ULONG size = 0;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size != 0) {
    wchar_t* languages = static_cast<wchar_t*>(std::calloc(size, sizeof(wchar_t)));
    if (languages != nullptr) {
      if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, languages, &size) && languages[0] != L'\0') {
        // A datum that does not fit leaves undefined text in the buffer: answer empty instead.
        if (GetLocaleInfoEx(languages, type, result, 31) == 0) result[0] = L'\0';
      }
      std::free(languages);
    }
  }
  result[31] = L'\0';
  return std::wstring(result);
}
