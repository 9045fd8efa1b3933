// Common definitions of the core library: fixed-width types, the version number and the fatal assertion.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

// 2.6.3 packed as major * 2^24 + minor * 2^16 + patch; printed by the fatal assertion.
constexpr int kVersionNumber = 0x2060003;

// Writes "\nassert failed <source>:<line> (<version>)\n" to stderr and ends the process at once,
// without unwinding: a broken invariant must not run any more code.
[[noreturn]] void FatalAssert(const char* source, int line);

// Each site names the source and line it reports, so the message stays the same whatever the file layout.
#define PEMRICK_ASSERT(cond, source, line)    \
  do {                                        \
    if (!(cond)) ::FatalAssert(source, line); \
  } while (0)
