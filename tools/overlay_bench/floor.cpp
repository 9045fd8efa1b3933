#include "core/stdafx.h"

#include "tools/overlay_bench/floor.h"

#include "shellext/host/appidentity.h"
#include "tests/common/syncfolder.h"
#include "util/ntquery.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr wchar_t kSettingsKey[] = L"Software\\Tollarin\\Pemrick";
constexpr ULONG kFileStandardInformation = 5;

HANDLE OpenForReading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

LogLineFloor::LogLineFloor(HANDLE file, const std::wstring& filePath, size_t lineChars)
    : file(file), filePath(filePath), line(lineChars, L'x') {
  line += L"\r\n";
}

size_t LogLineFloor::Write() const {
  static const NtQueryInformationFileFn query = ResolveNtQueryInformationFile();
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  SYSTEMTIME local;
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  char stamp[97];
  const int dateLength = GetDateFormatA(LOCALE_USER_DEFAULT, 0, &local, "yyyy'-'MM'-'dd", stamp, 48);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &local, "HH':'mm':'ss'", stamp + (dateLength > 0 ? dateLength : 0), 48);
  if (query != nullptr) {
    IoStatusBlock status;
    alignas(8) unsigned char info[24];
    query(file, &status, info, sizeof info, kFileStandardInformation);
  }
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
  FlushFileBuffers(file);
  WIN32_FILE_ATTRIBUTE_DATA data;
  GetFileAttributesExW(filePath.c_str(), GetFileExInfoStandard, &data);
  return 7;
}

OverlayFloor::OverlayFloor(Rule rule, const std::wstring& path, FloorRecord record, const LogLineFloor* firstLine,
                           const LogLineFloor* lastLine)
    : rule(rule), path(path), record(record), firstLine(firstLine), lastLine(lastLine) {
  auto addFolder = [this](const std::wstring& folder) {
    markers.push_back(IdentityFilePath(folder));
    currentStreams.push_back(IdentityStreamPath(folder, IdentityStream::Current));
    fallbackStreams.push_back(IdentityStreamPath(folder, IdentityStream::Fallback));
  };
  if (rule == kFolderRule) {
    addFolder(path);  // the path as given is the only folder asked about
    stateFolderFollows.push_back(false);
    return;
  }
  // The done rule searches every prefix of the path's components, from the shortest.
  std::vector<std::wstring> components;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    if (end > at) components.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  std::wstring prefix;
  for (size_t k = 0; k < components.size(); ++k) {
    if (k > 0) prefix += L'\\';
    prefix += components[k];
    addFolder(prefix);
    stateFolderFollows.push_back(k + 1 < components.size() && components[k + 1] == kStateFolderName);
  }
}

size_t OverlayFloor::Ask() const {
  size_t calls = firstLine != nullptr ? firstLine->Write() : 0;
  calls += rule == kFolderRule ? FolderRule() : DoneRule();
  if (lastLine != nullptr) calls += lastLine->Write();
  return calls;
}

size_t OverlayFloor::ReadRecord(size_t index) const {
  size_t calls = 1;
  const std::wstring* stream = &currentStreams[index];
  HANDLE h = OpenForReading(*stream);
  if (h == INVALID_HANDLE_VALUE) {
    ++calls;
    stream = &fallbackStreams[index];
    h = OpenForReading(*stream);
    if (h == INVALID_HANDLE_VALUE) return calls;
  }
  // The stream's size is read through a handle of its own, as the stream handle answers it.
  HANDLE probe = OpenForReading(*stream);
  const DWORD size = GetFileSize(probe, nullptr);
  CloseHandle(probe);
  char buffer[4096];
  DWORD read = 0;
  ReadFile(h, buffer, size < sizeof buffer ? size : sizeof buffer, &read, nullptr);
  CloseHandle(h);
  return calls + 5;
}

size_t OverlayFloor::OverlaySwitch(bool* on) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    *on = false;
    return 1;
  }
  DWORD value = 0;
  DWORD size = sizeof value;
  RegQueryValueExW(key, L"EnableOverlay", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  *on = value != 0;
  return 3;
}

size_t OverlayFloor::FolderRule() const {
  // The record first, then the marker; the user name only for a root of the overlay's type; the switch last.
  size_t calls = ReadRecord(0);
  ++calls;
  if (!IsFile(GetFileAttributesW(markers[0].c_str())) || !record.typeMatches) return calls;
  wchar_t user[256];
  DWORD userSize = 256;
  GetUserNameW(user, &userSize);
  ++calls;
  bool on = false;
  return calls + OverlaySwitch(&on);
}

size_t OverlayFloor::DoneRule() const {
  size_t calls = 1;
  if (!IsFile(GetFileAttributesW(path.c_str()))) return calls;
  bool on = false;
  calls += OverlaySwitch(&on);
  if (!on) return calls;
  ++calls;
  if (!IsFile(GetFileAttributesW(path.c_str()))) return calls;
  size_t root = markers.size();
  for (size_t k = 0; k < markers.size(); ++k) {
    ++calls;
    if (IsFile(GetFileAttributesW(markers[k].c_str()))) {
      root = k;
      break;
    }
  }
  if (root == markers.size() || stateFolderFollows[root]) return calls;
  calls += ReadRecord(root);
  if (!record.selective) return calls;
  wchar_t user[256];
  DWORD userSize = 256;
  GetUserNameW(user, &userSize);
  GetFileAttributesW(path.c_str());
  return calls + 2;
}
