// Starting a child program from a test. Under load, Wine's loader now and then fails a start with
// ERROR_INTERNAL_ERROR before any code of the child runs; such a start is tried again, up to three times in all.
// A child that was created is never started a second time, whatever becomes of it.
#pragma once

#include "core/stdafx.h"

#include "util/handleguard.h"

#include <string>

// A started child: its process and thread handles, owned, and its process id.
struct ChildProcess {
  ScopedHandle process;
  ScopedHandle thread;
  DWORD id = 0;
};

// CreateProcessW(program, commandLine, no inheritance, flags); true with child filled, or false with the last
// start's error in *error (when given).
bool StartChildProcess(const std::wstring& program, std::wstring commandLine, ChildProcess* child,
                       DWORD* error = nullptr, DWORD flags = 0);
