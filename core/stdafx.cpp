#include "core/stdafx.h"

#include <cstdio>
#include <cstdlib>

void FatalAssert(const char* source, int line) {
  std::fprintf(stderr, "\nassert failed %s:%d (%d)\n", source, line, kVersionNumber);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  std::_Exit(3);  // not reached: TerminateProcess does not return for the own process
}
