// Time, path and text helpers of the core library.
#include "core/stdafx.h"

#include "util/utilexternal.h"

#include "core/alloc.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

NtdllFunctionTable NtdllFunctions;

namespace {

// Module name, NUL, its function names each followed by NUL, an empty name ending the module; an
// empty module name ends the list. The literal adds the last NUL.
const char kNtdllFunctionList[] = "ntdll.dll\0RtlTimeToSecondsSince1970\0\0";

template <typename Fn>
Fn FunctionCast(FARPROC address) {
  // Through void(*)() so the compiler accepts the conversion between unrelated function types.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(address));
}

// Stores the entry at position index of NtdllFunctions, in the order of kNtdllFunctionList.
void StoreNtdllEntry(size_t index, FARPROC address) {
  switch (index) {
    case 0:
      NtdllFunctions.RtlTimeToSecondsSince1970.store(FunctionCast<RtlTimeToSecondsSince1970Fn>(address));
      break;
    default:
      break;
  }
}

bool IsFolder(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Position after the server and share components that begin at start, each ended by a backslash;
// npos when the path ends before the share's backslash.
size_t SkipServerAndShare(const std::wstring& path, size_t start) {
  const size_t server = path.find(L'\\', start);
  if (server == std::wstring::npos) return std::wstring::npos;
  const size_t share = path.find(L'\\', server + 1);
  if (share == std::wstring::npos) return std::wstring::npos;
  return share + 1;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

bool LoadNtdllFunctions() {
  bool result = true;
  size_t entry = 0;
  const char* cursor = kNtdllFunctionList;
  while (*cursor != '\0') {
    const char* moduleName = cursor;
    cursor += std::strlen(cursor) + 1;
    HMODULE module = LoadLibraryA(moduleName);
    if (module == nullptr) {
      (void)GetLastError();
      return false;
    }
    while (*cursor != '\0') {
      FARPROC address = GetProcAddress(module, cursor);
      StoreNtdllEntry(entry++, address);
      if (address == nullptr) result = false;
      cursor += std::strlen(cursor) + 1;
    }
    ++cursor;  // the empty name that ends the module
  }
  return result;
}

uint32_t GetUnixTimeNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME fileTime;
  SystemTimeToFileTime(&now, &fileTime);

  // A failed resolution is retried on the next call.
  if (NtdllFunctions.RtlTimeToSecondsSince1970 == nullptr && !LoadNtdllFunctions()) return 0;
  RtlTimeToSecondsSince1970Fn toSeconds = NtdllFunctions.RtlTimeToSecondsSince1970.load();
  if (toSeconds == nullptr) return 0;

  LARGE_INTEGER time;
  time.LowPart = fileTime.dwLowDateTime;
  time.HighPart = static_cast<LONG>(fileTime.dwHighDateTime);
  ULONG seconds = 0;
  if (!toSeconds(&time, &seconds)) return 0;
  return seconds;
}

const wchar_t* GetFileNamePart(const wchar_t* path) {
  const wchar_t* end = path + std::wcslen(path);
  for (const wchar_t* p = end; p != path; --p) {
    if (p[-1] == L'\\' || p[-1] == L'/') return p;
  }
  return path;
}

bool CreateDirectoryChain(const wchar_t* path) {
  const size_t n = std::wcslen(path);
  PEMRICK_ASSERT(n < static_cast<size_t>(INT_MAX), "util\\utilexternal", 315);
  std::wstring scratch(path, n);

  // The root is never created.
  size_t pos = 0;
  if (StartsWith(scratch, L"\\\\?\\UNC\\") && n > 8) {
    pos = SkipServerAndShare(scratch, 8);
    if (pos == std::wstring::npos) return false;
  } else if (StartsWith(scratch, L"\\\\?\\")) {
    pos = 4;
    if (n > 5 && scratch[5] == L':') pos += 3;
  } else if (StartsWith(scratch, L"\\\\")) {
    pos = SkipServerAndShare(scratch, 2);
    if (pos == std::wstring::npos) return false;
  } else if (n >= 3 && scratch[1] == L':') {
    pos = 3;
  }

  for (;;) {
    const size_t cut = scratch.find(L'\\', pos);
    if (cut == std::wstring::npos) return true;
    scratch[cut] = L'\0';
    if (!CreateDirectoryW(scratch.c_str(), nullptr)) {
      // A file of that name also answers "already exists"; only a folder lets the chain go on.
      if (GetLastError() != ERROR_ALREADY_EXISTS || !IsFolder(scratch.c_str())) return false;
    }
    scratch[cut] = L'\\';
    if (cut + 1 == n) return true;
    pos = cut + 1;
  }
}

wchar_t* MultiByteToWide(uint32_t codePage, const char* bytes, size_t length, size_t* outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (bytes == nullptr) return nullptr;
  if (length == kWholeString) length = std::strlen(bytes);
  // The conversion counts in int; a longer input would be misread as "up to the NUL".
  if (length > static_cast<size_t>(INT_MAX)) return nullptr;
  const UINT page = codePage == 0 ? CP_UTF8 : codePage;
  const int inputLength = static_cast<int>(length);

  int units = inputLength == 0 ? 0 : MultiByteToWideChar(page, 0, bytes, inputLength, nullptr, 0);
  if (units < 0) units = 0;
  // The block size must not wrap in the 32-bit build.
  if (static_cast<size_t>(units) >= SIZE_MAX / sizeof(wchar_t)) return nullptr;
  wchar_t* text = static_cast<wchar_t*>(CoreMalloc((static_cast<size_t>(units) + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  int converted = units == 0 ? 0 : MultiByteToWideChar(page, 0, bytes, inputLength, text, units);
  if (converted < 0) converted = 0;
  text[converted] = L'\0';
  if (outLength != nullptr) *outLength = std::wcslen(text);
  return text;
}
