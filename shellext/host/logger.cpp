#include "core/stdafx.h"

#include "shellext/host/logger.h"

#include <shlobj.h>

#include <atomic>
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

std::wstring FoldLogPathCase(const std::wstring& path) {
  std::wstring folded = path;
  if (path.empty()) return folded;
  // The invariant locale's casing, not the C run-time's (which follows each process's setlocale): every
  // process must fold the same path to the same text. Simple casing keeps the length.
  const int length = static_cast<int>(path.size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, path.data(), length, &folded[0], length, nullptr,
                    nullptr, 0) != length) {
    folded = path;
    for (wchar_t& c : folded) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return folded;
}

std::wstring SharedLogMutexName(const std::wstring& path) {
  std::wstring name = L"Local\\Tollarin Pemrick log ";
  for (wchar_t c : FoldLogPathCase(path)) name += c == L'\\' ? L'/' : c;
  if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
  return name;
}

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
  explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = before_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool before_;  // a scope inside another one of the same flag leaves it set
};

struct FreeDeleter {
  void operator()(void* block) const { free(block); }
};

// How long a process waits for another one's turn at the log before it goes ahead without it.
constexpr DWORD kSharedLogWaitMs = 500;

// A named mutex per log path, taken by every process that writes the log around each write, reopen and
// rotation. Appends of different processes then never overwrite each other, also where the system does not
// make an append-only write atomic, and a rotation happens in one process only, with no other process writing
// in between: no line lands in a file that is no longer the log, and no process moves or deletes the log that
// another has just begun. A mutex is re-entrant for its owner, so the nested lines of a rotation take it again.
// When it cannot be had within the wait (its holder hangs), the write goes ahead without it and a rotation is
// put off to the next line.
HANDLE CreateSharedLogMutex(const std::wstring& path) {
  if (path.empty()) return nullptr;
  return CreateMutexW(nullptr, FALSE, SharedLogMutexName(path).c_str());
}

// Set when a wait for the shared log's mutex ran out, cleared when the mutex is had again. While it is set the
// mutex is only tried, not waited for: a process that hangs holding it must cost Explorer one wait, not one
// wait per line. Read and written under LoggerLock.
bool SharedLogStalled = false;

class SharedLogLock {
 public:
  explicit SharedLogLock(HANDLE mutex) : mutex_(mutex) {
    if (mutex_ == nullptr) return;
    const DWORD wait = WaitForSingleObject(mutex_, SharedLogStalled ? 0 : kSharedLogWaitMs);
    // An abandoned mutex (its holder ended half-way) is ours all the same.
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    SharedLogStalled = !held_;
  }
  ~SharedLogLock() { Release(); }
  SharedLogLock(const SharedLogLock&) = delete;
  SharedLogLock& operator=(const SharedLogLock&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (held_) ReleaseMutex(mutex_);
    held_ = false;
  }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

// Names a dropped log takes on its way out: "<log>.<process id>.<n>.del". A name of this process and drop alone,
// because a file of that name from an earlier drop may still be held by an idle process (pending deletion under
// the older delete semantics, and on network and FAT volumes) and would refuse the rename.
std::atomic<unsigned> DropCount{0};

std::wstring DropName(const std::wstring& current) {
  return StrFormatW(L"%s.%u.%u.del", current.c_str(), static_cast<unsigned>(GetCurrentProcessId()),
                    ++DropCount);
}

// Deletes what earlier drops left beside the log ("<log>.<...>.del", and "<log>.del" of older versions): a
// process ended between its rename and its delete leaves one for good. One still held by another process is
// marked for deletion and goes when that process lets go.
void ClearDropLeftovers(const std::wstring& current) {
  const size_t nameAt = current.find_last_of(L"\\/");
  const std::wstring folder = nameAt == std::wstring::npos ? std::wstring() : current.substr(0, nameAt + 1);
  const std::wstring prefix = current.substr(folder.size()) + L".";
  const std::wstring suffix = L".del";
  WIN32_FIND_DATAW found;
  const ScopedFindHandle search(FindFirstFileW((current + L".*del").c_str(), &found));
  if (!search.valid()) return;
  do {
    // The pattern also matches short names: only a long name of the form is taken.
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || name.size() < prefix.size() + 3 ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    DeleteFileW((folder + name).c_str());
  } while (FindNextFileW(search.get(), &found));
}

// Drops the big log when ".old" exists. Deleting a file that other processes hold open takes effect only once
// the last of them lets go (except under the newer delete semantics of some systems), so its name would stay
// taken and the new log could not begin: the file is first renamed out of the way, which frees the name at
// once, then deleted. The others follow the new log at their next line and so let go of the old one.
void DropLog(const std::wstring& current) {
  const std::wstring doomed = DropName(current);
  if (MoveFileExW(current.c_str(), doomed.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(doomed.c_str());
    ClearDropLeftovers(current);
    return;
  }
  DeleteFileW(current.c_str());
}

bool IsLiveFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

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
  sharedLock.reset(CreateSharedLogMutex(path));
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
  // The folder is never created: without it there is no log. Append-only, because other processes write
  // the same file: each line must land at the end as it is then, not at this handle's own position.
  if (!file->Open(kOpenAppendOnly, false)) {
    file.reset();
    return false;
  }
  tornEnd = kUnknownSize;  // a line torn in another file is no concern of this one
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
  SharedLogLock shared(logger->sharedLock.get());
  const bool nested = logger->rotating || logger->closing;
  if (logger->file->IsDeletePending()) {
    logger->Close();
    // Someone deleted the file: let the deletion complete and stay silent until the switch is cycled. Unless
    // it was another process's rotation, which deletes the log when ".old" exists and begins a new one.
    if (nested || !IsLiveFile(logger->path)) return;
    logger->Reopen();
    if (!logger->file) return;
  }
  // Another process rotated the log (or it was deleted): the line belongs in the file now at the path. While
  // this process holds the shared lock nobody else writes, so the file at the path is the one held here when
  // their sizes agree (the cheap test, made at every line); only when they differ are they compared closely.
  uint64_t size = logger->file->GetHeldSize();
  if (!nested && size != logger->file->GetSize() && !logger->file->HoldsItemAtPath()) {
    logger->Reopen();
    if (!logger->file) return;
    size = logger->file->GetHeldSize();
  }
  if (!logger->Realign(size)) return;
  const std::wstring text = line + L"\r\n";
  const uint32_t bytes = static_cast<uint32_t>(text.size() * sizeof(wchar_t));
  const uint32_t written = logger->WriteWhole(text.data(), bytes);
  if (written > 0 && written < bytes) logger->tornEnd = logger->file->GetHeldSize();
  // The line is in place; the flush need not keep the other processes waiting, unless this line took the log
  // over the limit: then no other line may follow it into this generation before the rotation.
  if (logger->rotating || logger->file->GetSize() <= kLogRotateSize) shared.Release();
  logger->file->Flush();
  logger->RotateIfLarge();
}

bool Logger::Realign(uint64_t size) {
  // A line written only in part (the disk filled up half-way) leaves the file without its line end, and after
  // an odd count of bytes in the middle of a code unit. Unless the file has moved on since (another process
  // wrote after the torn line and saw the odd size itself), the next line first gets a byte that completes the
  // code unit, when needed, and a line break: the torn line stays the only damaged one.
  const bool odd = size != kUnknownSize && size % 2 != 0;
  const bool tornHere = tornEnd != kUnknownSize && tornEnd == size;
  tornEnd = kUnknownSize;
  if (!odd && !tornHere) return true;
  static const char kLineBreak[] = {'\0', '\r', '\0', '\n', '\0'};
  const uint32_t count = odd ? 5 : 4;
  const uint32_t written = WriteWhole(odd ? kLineBreak : kLineBreak + 1, count);
  if (written == count) return true;
  // Still no room: the line is given up, and the next one tries again.
  if (written > 0) tornEnd = file->GetHeldSize();
  else if (tornHere) tornEnd = size;
  return false;
}

uint32_t Logger::WriteWhole(const void* data, uint32_t size) {
  // A write that falls short (a nearly full disk) is completed, so that the line is not torn; the other
  // processes wait meanwhile. One that writes nothing gives the rest up.
  const char* at = static_cast<const char*>(data);
  uint32_t done = 0;
  while (done < size) {
    const uint32_t written = file->Write(at + done, size - done);
    if (written == 0 || written > size - done) break;
    done += written;
  }
  return done;
}

void Logger::Reopen() {
  CriticalSectionGuard guard(&LoggerLock);
  // The nested start line must not check the file again.
  FlagScope scope(rotating);
  // No end line: the file this handle holds is no longer the log.
  if (file) file->Close();
  file.reset();
  // Off rather than silent when the file cannot be opened, also for want of memory, so that the next refresh
  // tries again.
  try {
    if (!Open()) enabled = false;
  } catch (...) {
    if (!file) enabled = false;
    throw;
  }
}

void Logger::RotateIfLarge() {
  CriticalSectionGuard guard(&LoggerLock);
  if (!file || rotating) return;
  FlagScope scope(rotating);
  if (file->GetSize() <= kLogRotateSize) return;
  const SharedLogLock shared(sharedLock.get());
  if (!shared.Held()) return;
  // Another process rotated the log while this one waited: follow it instead of moving its new log.
  if (!file->HoldsItemAtPath()) {
    Reopen();
    return;
  }
  const std::wstring current = file->GetPath();
  const std::wstring old = current + L".old";
  try {
    Close();
    // Never replaces an older ".old": when it exists, the big log is dropped instead.
    if (!MoveFileExW(current.c_str(), old.c_str(), MOVEFILE_WRITE_THROUGH)) DropLog(current);
    // Off rather than silent when the new file cannot be opened, so that the next refresh tries again.
    if (!Open()) enabled = false;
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
