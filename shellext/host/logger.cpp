#include "core/stdafx.h"

#include "shellext/host/logger.h"

#include <shlobj.h>

#include <cstdarg>
#include <cstdlib>

#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/moduleglobals.h"
#include "util/critsec.h"
#include "util/handleguard.h"
#include "util/string/strfmt.h"
#include "util/utilexternal.h"

StaticCriticalSection LoggerLock;
Logger* LoggerInstance = nullptr;

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tollarin\\Pemrick";
constexpr wchar_t kLogSwitch[] = L"ShellExtLog";
constexpr wchar_t kLogFolder[] = L"\\Tollarin Pemrick\\";

// "ShellExtLog" as a DWORD, or 1 (logging on) when the key or value is missing or the value is not a DWORD.
// Always the 64-bit view, so both builds of a library follow one switch.
DWORD ReadLogSwitch() {
  DWORD wanted = 1;
  ScopedRegKey key;
  if (RegOpenKeyExW(RegistryRoot, kSettingsKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key.get(), kLogSwitch, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
      wanted = value;
    }
  }
  return wanted;
}

// "yyyy-MM-dd HH:mm:ss.mmm" in local time.
std::string TimeStamp() {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  SYSTEMTIME local;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;

  constexpr int kPart = 48;
  char text[2 * kPart + 1] = {};
  int at = 0;
  const int dateLength = GetDateFormatA(LOCALE_USER_DEFAULT, 0, &local, "yyyy'-'MM'-'dd", text, kPart);
  if (dateLength > 0) {
    at = dateLength;  // the date's NUL becomes the blank before the time
    text[at - 1] = ' ';
  }
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &local, "HH':'mm':'ss'", text + at, kPart);
  return StrFormat("%s.%.3d", text, static_cast<int>(local.wMilliseconds));
}

// Sets a re-entry flag for the lifetime of the object. An exception (out of memory inside a nested Log) must
// not leave the flag set: a stuck "rotating" would let the file grow without bound, a stuck "closing" would
// keep it open for good.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

struct FreeDeleter {
  void operator()(void* block) const { free(block); }
};

}  // namespace

Logger::Logger() {
  CriticalSectionGuard guard(&LoggerLock);
  if (LoggerInstance == nullptr) LoggerInstance = this;

  // The whole path, so that a host executable in a deep folder still gives its own file name.
  const std::wstring host = ReadModuleFileName(nullptr);
  tag = StrFormatW(L"%s:%d", GetFileNamePart(host.c_str()), static_cast<int>(GetCurrentProcessId()));

  wchar_t folder[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE)) {
    path = std::wstring(folder) + kLogFolder + GetLogFileName();
  }
  RefreshEnabled();
}

Logger::~Logger() {
  CriticalSectionGuard guard(&LoggerLock);
  // A destructor must not throw: an end line that cannot be formatted is lost, the file is closed anyway.
  SwallowExceptions([this] { Close(); });
  if (LoggerInstance == this) LoggerInstance = nullptr;
}

bool Logger::RefreshEnabled() {
  CriticalSectionGuard guard(&LoggerLock);
  Logger* logger = LoggerInstance;
  if (logger == nullptr) return false;

  const bool wanted = ReadLogSwitch() != 0;
  try {
    if (wanted && !logger->enabled) {
      logger->enabled = true;  // set first so that Open's start line is written
      logger->enabled = logger->Open();
    } else if (!wanted && logger->enabled) {
      logger->Close();  // still enabled here, so the end line is written
      logger->enabled = false;
    }
  } catch (...) {
    // Out of memory half-way: on only with an open file, so that a later refresh tries again.
    logger->enabled = logger->file != nullptr;
    throw;
  }
  return logger->enabled;
}

bool Logger::Open() {
  CriticalSectionGuard guard(&LoggerLock);
  if (file) return true;
  const PathVector components(path);
  file = std::make_shared<FileHandle>(components.Join(components.separator));
  // The folder is never created: without it there is no log.
  if (!file->Open(kOpenAppend, false)) {
    file.reset();
    return false;
  }
  Log(L"=== start ===");
  return true;
}

void Logger::Close() {
  CriticalSectionGuard guard(&LoggerLock);
  if (!file || closing) return;
  FlagScope scope(closing);
  // The file is closed also when the end line cannot be written (out of memory in the nested Log).
  struct CloseFile {
    std::shared_ptr<FileHandle>& file;
    ~CloseFile() {
      file->Close();
      file.reset();
    }
  } closeFile{file};
  Log(L"==== end ====");
}

void Logger::WriteLine(const std::wstring& line) {
  CriticalSectionGuard guard(&LoggerLock);
  Logger* logger = LoggerInstance;
  if (logger == nullptr || !logger->enabled || !logger->file) return;
  // Someone deleted the file: let the deletion complete and stay silent until the switch is cycled.
  if (logger->file->IsDeletePending()) {
    logger->Close();
    return;
  }
  const std::wstring text = line + L"\r\n";
  logger->file->Write(text.data(), static_cast<uint32_t>(text.size() * sizeof(wchar_t)));
  logger->file->Flush();
  logger->RotateIfLarge();
}

void Logger::RotateIfLarge() {
  CriticalSectionGuard guard(&LoggerLock);
  if (!file || rotating) return;
  FlagScope scope(rotating);
  if (file->GetSize() <= kLogRotateSize) return;
  const std::wstring current = file->GetPath();
  const std::wstring old = current + L".old";
  try {
    Close();
    // Never replaces an older ".old": when it exists, the big log is dropped instead.
    if (!MoveFileExW(current.c_str(), old.c_str(), MOVEFILE_WRITE_THROUGH)) DeleteFileW(current.c_str());
    Open();
  } catch (...) {
    // Out of memory between the close and the reopen: switch off rather than stay silent, so that the
    // next refresh opens the file again.
    if (!file) enabled = false;
    throw;
  }
}

void DestroyLogger() {
  CriticalSectionGuard guard(&LoggerLock);
  if (LoggerInstance == nullptr) return;
  delete LoggerInstance;
  LoggerInstance = nullptr;
}

void Log(const wchar_t* format, ...) {
  CriticalSectionGuard guard(&LoggerLock);
  Logger* logger = LoggerInstance;
  if (logger == nullptr || !logger->enabled) return;

  va_list args;
  va_start(args, format);
  const std::unique_ptr<wchar_t, FreeDeleter> message(VFormatAllocW(format, args));
  va_end(args);

  const std::string stamp = TimeStamp();
  const std::wstring line = StrFormatW(L"%S (%s) %s", stamp.c_str(), logger->tag.c_str(), message.get());
  logger->WriteLine(line);
}
