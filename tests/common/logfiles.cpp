#include "core/stdafx.h"

#include "tests/common/logfiles.h"

#include <shlobj.h>

#include <cwctype>

#include "util/handleguard.h"

std::wstring LogFolderPath() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::wstring();
  return std::wstring(appData) + L"\\Tollarin Pemrick";
}

size_t FileSizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

ScopedLogFolder::ScopedLogFolder() {
  if (path.empty()) return;
  made = CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  ok = made || GetLastError() == ERROR_ALREADY_EXISTS;
}

ScopedLogFolder::~ScopedLogFolder() {
  if (made) RemoveDirectoryW(path.c_str());
}

bool ReadLogText(const std::wstring& path, std::wstring* text, uint64_t offset) {
  text->clear();
  const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return false;
  if (static_cast<uint64_t>(size.QuadPart) <= offset) return true;
  const uint64_t bytes = static_cast<uint64_t>(size.QuadPart) - offset;
  if (bytes > 0x40000000u) return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return false;
  std::string raw(static_cast<size_t>(bytes), '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), &raw[0], static_cast<DWORD>(bytes), &got, nullptr) || got != bytes) return false;
  text->resize(raw.size() / 2);
  for (size_t i = 0; i < text->size(); ++i) {
    (*text)[i] = static_cast<wchar_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
  }
  return raw.size() % 2 == 0;
}

std::vector<std::wstring> LogDropFiles(const std::wstring& log) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const ScopedFindHandle search(FindFirstFileW((log + L"*.del").c_str(), &found));
  if (!search.valid()) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileW(search.get(), &found));
  return names;
}

std::vector<std::wstring> SplitLogLines(const std::wstring& text, bool* whole) {
  std::vector<std::wstring> lines;
  size_t at = 0;
  for (size_t end; (end = text.find(L"\r\n", at)) != std::wstring::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  if (whole != nullptr) *whole = at == text.size();
  return lines;
}

bool ParseLogLine(const std::wstring& line, LogLine* parsed) {
  // "yyyy-MM-dd HH:mm:ss.mmm": digits everywhere except the separators at fixed places.
  static const wchar_t kPicture[] = L"dddd-dd-dd dd:dd:dd.ddd";
  constexpr size_t kStamp = sizeof(kPicture) / sizeof(kPicture[0]) - 1;
  if (line.size() < kStamp + 3) return false;
  for (size_t i = 0; i < kStamp; ++i) {
    if (kPicture[i] == L'd' ? !std::iswdigit(line[i]) : line[i] != kPicture[i]) return false;
  }
  if (line.compare(kStamp, 2, L" (") != 0) return false;
  const size_t close = line.find(L") ", kStamp + 2);
  if (close == std::wstring::npos) return false;
  parsed->tag = line.substr(kStamp + 2, close - kStamp - 2);
  parsed->message = line.substr(close + 2);
  return true;
}
