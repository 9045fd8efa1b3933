// Process globals that every part of a shell-extension library reads: its own module handle and file path,
// the registry root it registers under and reads its switches from, and the count of its live objects.
// Each library links its own copy, so each holds one set per process. They are plain globals without a
// lock; see the writers for when each one changes.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

// The library's own module handle (not the host executable's); set by DllMain at process attach.
extern HINSTANCE ModuleInstance;

// Full path of the library file; filled by the first DllGetClassObject call, empty in a process that only
// registers or unregisters the library.
extern std::wstring ModulePath;

// HKEY_CURRENT_USER at load; DllInstall with the command line "S" sets HKEY_LOCAL_MACHINE, for good.
extern HKEY RegistryRoot;

// Live class factories, COM objects and command-sender threads. Plain increments: nothing reads it, there
// is no DllCanUnloadNow.
extern uint32_t ObjectCount;

// The full path of a module's file (null: the host executable). Unlike a fixed MAX_PATH buffer, a longer
// path is returned whole rather than cut.
std::wstring ReadModuleFileName(HMODULE module);
