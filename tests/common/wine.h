// Tests that need a facility Wine lacks skip themselves when they run under Wine, and run on Windows.
#pragma once

#include "core/stdafx.h"

inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Skips the current test under Wine with the given reason.
#define SKIP_UNDER_WINE(reason)                            \
  do {                                                     \
    if (RunningUnderWine()) GTEST_SKIP() << "Wine: " << reason; \
  } while (0)
