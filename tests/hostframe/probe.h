// The probe library: a small COM server built on the shared host frame, so that the frame's exports run in
// a real DLL (DllMain, ModuleInstance, ModulePath, DllInstall) and testhost can be driven against it.
//
// Its one class answers IShellIconOverlayIdentifier: IsMemberOf gives S_OK for a path ending in ".yes",
// throws std::bad_alloc for ".oom" and std::runtime_error for ".throw" (the barrier answers S_FALSE), and
// S_FALSE otherwise; GetOverlayInfo names ModulePath with ObjectCount as the index; GetPriority gives 0.
// Its registration: under RegistryRoot, kProbeKey\Registration (default value "user" or "machine") with
// an InprocServer32 subkey holding the registered module path; under HKEY_LOCAL_MACHINE only, also the
// class's CLSID keys, so that CoCreateInstance finds it. Its log file is kProbeLogName, one per build, so the
// x64 and x86 runs never share one.
#pragma once

#include "core/stdafx.h"

constexpr const wchar_t* kProbeKey = L"Software\\PemrickHostframeProbe";
constexpr const wchar_t* kProbeClsidText = L"{5B1F3C2E-8D47-4A96-B0E1-7C3D2A9F4E61}";
constexpr GUID kProbeClsid = {0x5B1F3C2E, 0x8D47, 0x4A96, {0xB0, 0xE1, 0x7C, 0x3D, 0x2A, 0x9F, 0x4E, 0x61}};
constexpr const wchar_t* kProbeLogName =
    sizeof(void*) == 8 ? L"ShellExtHostframeProbe-x64.log" : L"ShellExtHostframeProbe-x86.log";
