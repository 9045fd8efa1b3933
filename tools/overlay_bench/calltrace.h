// Records the file-system, registry and account calls that one module makes, by redirecting its import
// table, and replays a recording with the same calls made directly: the floor that the module's own work is
// measured against.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <string>
#include <vector>

// One call of a recording. Handles and keys are replayed by the position of the call that made them.
struct TracedCall {
  enum Kind {
    kAttributes,  // GetFileAttributesW(path)
    kOpen,        // CreateFileW(path, access, share, disposition, flags)
    kRead,        // ReadFile(opened, count)
    kSize,        // GetFileSize / GetFileSizeEx(opened)
    kClose,       // CloseHandle(opened)
    kRegOpen,     // RegOpenKeyExW(root, path, sam)
    kRegQuery,    // RegQueryValueExW(opened, path as the value name, count)
    kRegClose,    // RegCloseKey(opened)
    kUserName,    // GetUserNameW(count)
  };
  Kind kind;
  std::wstring path;
  DWORD a = 0, b = 0, c = 0, d = 0;  // the call's numbers (access, share, disposition, flags; sam; counts)
  HKEY root = nullptr;
  long opener = -1;  // for calls on a handle or key: the index of the call that opened it; -1 when unknown
};

struct TraceCounts {
  size_t attributes = 0, opens = 0, reads = 0, sizes = 0, registryOpens = 0, registryQueries = 0, userNames = 0;
};

class CallTrace {
 public:
  // Redirects the module's imports of the traced functions; false when none of them was found.
  static bool Install(HMODULE module);
  // Records the calls made until Stop (one thread at a time).
  static void Start();
  static std::vector<TracedCall> Stop();
};

TraceCounts CountCalls(const std::vector<TracedCall>& calls);

// Makes every call of the recording once, directly, in its order.
void Replay(const std::vector<TracedCall>& calls);
