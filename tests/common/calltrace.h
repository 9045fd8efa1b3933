// Records the file-system, registry, account and clock calls that one module makes, in order, by redirecting
// its import table (importpatch.h). Tests pin a module's call sequences with it; the overlay benchmark counts
// the calls it makes beside its floor.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <string>
#include <vector>

// One recorded call.
struct TracedCall {
  enum Kind {
    kAttributes,     // GetFileAttributesW(path)
    kAttributesEx,   // GetFileAttributesExW(path)
    kOpen,           // CreateFileW(path)
    kRead,           // ReadFile
    kWrite,          // WriteFile
    kFlush,          // FlushFileBuffers
    kSize,           // GetFileSize or GetFileSizeEx
    kClose,          // CloseHandle of a handle opened while recording
    kRegOpen,        // RegOpenKeyExW(path: the subkey)
    kRegQuery,       // RegQueryValueExW(path: the value name)
    kRegClose,       // RegCloseKey of a key opened while recording
    kUserName,       // GetUserNameW
    kSystemTime,     // GetSystemTime
    kLocalTime,      // SystemTimeToTzSpecificLocalTime
    kDateFormat,     // GetDateFormatA
    kTimeFormat,     // GetTimeFormatA
  };
  Kind kind;
  std::wstring path;  // the path, subkey or value name the call was given; empty for the others
  bool succeeded = false;
};

// The components of a path, separated by one or more backslashes (C:\a\b has 3): the folders a lookup
// that walks up to the drive asks about.
size_t ComponentCount(const std::wstring& path);

// The Windows name of the function a kind stands for ("GetFileAttributesW", ...).
const char* CallName(TracedCall::Kind kind);

class CallTrace {
 public:
  // Redirects the module's imports of the traced functions; false when none of them was found. Recording
  // stays off until Start. Uninstall puts the module's own imports back.
  static bool Install(HMODULE module);
  static void Uninstall(HMODULE module);
  // Records the calls made until Stop (one thread at a time; calls on other threads are recorded too).
  static void Start();
  static std::vector<TracedCall> Stop();
};

// Calls per kind.
struct TraceCounts {
  size_t attributes = 0, opens = 0, reads = 0, writes = 0, sizes = 0, closes = 0, registry = 0, userNames = 0,
         other = 0;
  size_t total = 0;
};
TraceCounts CountCalls(const std::vector<TracedCall>& calls);
