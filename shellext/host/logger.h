// The diagnostic log of a library: one file per library, written by every process that loads it, one
// time-stamped line per Log call. The logger exists from the first DllGetClassObject of a process until
// DestroyLogger at process detach; before and after, Log and Logger::RefreshEnabled do nothing.
//
// Every piece of logger state and every write is guarded by LoggerLock. The lock is taken recursively:
// Log -> WriteLine -> RotateIfLarge -> Close/Open -> Log all run on one thread under it.
//
// Every process of the user appends to the same file. Between processes, a named mutex per log path orders the
// writes, reopens and rotations (held briefly, never while waiting for anything else, and given up after a short
// wait); each process notices at its next line when another one has rotated or deleted the file and follows.
#pragma once

#include "core/stdafx.h"

#include "util/handleguard.h"

#include <memory>
#include <string>

class FileHandle;

// Supplied once by each library: the name of its log file inside the log folder.
const wchar_t* GetLogFileName();

// A critical section that lives as long as the module's globals: initialised by the static initialiser and
// deleted by the run-time's exit processing, after DllMain's process-detach step. Usable wherever a
// CRITICAL_SECTION* is expected.
struct StaticCriticalSection : CRITICAL_SECTION {
  StaticCriticalSection() { InitializeCriticalSection(this); }
  ~StaticCriticalSection() { DeleteCriticalSection(this); }
  StaticCriticalSection(const StaticCriticalSection&) = delete;
  StaticCriticalSection& operator=(const StaticCriticalSection&) = delete;
};

class Logger;

// Guards the creation of the logger, all of its fields and every write to its file.
extern StaticCriticalSection LoggerLock;
// The singleton; null until the first DllGetClassObject creates it (under LoggerLock) and after DestroyLogger.
extern Logger* LoggerInstance;

// Log files grow to this size (strictly more than it) before they are moved aside.
constexpr uint64_t kLogRotateSize = 0x6400000;

class Logger {
 public:
  // Takes LoggerLock itself (recursively when the caller already holds it). Registers itself as
  // LoggerInstance when that is still null, then reads the logging switch: unless logging is switched off it
  // opens the log file and writes "=== start ===".
  Logger();
  // Closes the file (writing "==== end ====" when logging is on) and clears LoggerInstance if it is this.
  // Never throws: an end line that cannot be formatted is lost.
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Re-reads the DWORD "ShellExtLog" under RegistryRoot\Software\Tollarin\Pemrick (64-bit view); logging is on
  // unless it exists and is 0. Opens or closes the file on a change. Returns whether logging is on (false
  // without a logger).
  static bool RefreshEnabled();

  // Opens the log file for appending and writes "=== start ==="; true when the file is open afterwards.
  bool Open();
  // Writes "==== end ====" and closes the file; nothing when it is not open.
  void Close();
  // Writes line and CR LF to the file of LoggerInstance, flushed, as one append at the file's end; closes it
  // when the file is pending deletion; follows another process's rotation (the file at the path is no longer
  // the one open here); rotates it when it has grown too big.
  void WriteLine(const std::wstring& line);
  // Moves a file above kLogRotateSize to its name plus ".old" (or deletes it when that fails) and starts anew.
  // Processes that write the same log rotate it one at a time, each only while its file is still the log.
  void RotateIfLarge();

  // Read-only views for diagnostics and tests.
  const std::wstring& GetPath() const { return path; }
  const std::wstring& GetTag() const { return tag; }
  bool IsEnabled() const { return enabled; }
  bool IsFileOpen() const { return file != nullptr; }

 private:
  friend void Log(const wchar_t* format, ...);

  // Closes the handle without an end line and opens the file now at the path (writing "=== start ===");
  // logging is off when that fails.
  void Reopen();
  // Writes all size bytes to the file, going on after a short write; answers the bytes written.
  uint32_t WriteWhole(const void* data, uint32_t size);
  // Before a line, at the file's size: after a line torn by a failed write, completes the last code unit and
  // ends the torn line, so that the lines after it read whole. False when that could not be written.
  bool Realign(uint64_t size);

  std::wstring path;  // full path of the log file; empty when the roaming application-data folder is unknown
  std::wstring tag;   // "<host executable file name>:<process id>"
  bool enabled = false;
  bool rotating = false;
  bool closing = false;
  std::shared_ptr<FileHandle> file;  // the open log file; empty while closed
  ScopedHandle sharedLock;  // the mutex that orders this log's writers across processes; null when unnamed
  uint64_t tornEnd = ~static_cast<uint64_t>(0);  // the file's size after a line written only in part; else ~0
};

// The name of the mutex that every process writing the log at path takes around each write, so that their
// lines never overwrite each other and one process at a time rotates the log: "Local\Tollarin Pemrick log "
// and the path folded to lower case, with slashes for backslashes, cut to MAX_PATH - 1 characters.
std::wstring SharedLogMutexName(const std::wstring& path);
// The path in lower case by the system's invariant casing, the same in every process whatever its locale.
std::wstring FoldLogPathCase(const std::wstring& path);

// Destroys the singleton when there is one (process detach).
void DestroyLogger();

// Formats with the system's formatter (wide format, its own conversions) and writes one line
// "<local date and time> (<tag>) <message>" while logging is on. Any thread, any time. The arguments are not
// formatted when logging is off. Out of memory, std::bad_alloc reaches the caller (whose COM boundary ends
// it); the logger is left usable: without an open file it counts as off, and the next refresh reopens it.
void Log(const wchar_t* format, ...);
