// Diagnostic hook of the core library. Callers pass a category bit and a printf-style wide format
// with its arguments; this build discards everything without formatting it, so a call costs nothing.
#pragma once

#include "core/stdafx.h"

#include <cstdint>

constexpr uint32_t kDebugLogFileInfo = 0x2;
constexpr uint32_t kDebugLogZip = 0x800;

template <typename... Args>
inline void DebugLog(uint32_t /*category*/, const wchar_t* /*format*/, const Args&... /*args*/) {}
