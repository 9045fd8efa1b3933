// The "InstallLocation" of the application's uninstall entry.
#pragma once

#include "core/stdafx.h"

#include <string>

// The uninstall entry, below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tollarin Pemrick";
constexpr const wchar_t* kInstallLocationValue = L"InstallLocation";
// Room for the value in UTF-16 code units, its terminating NUL included.
constexpr size_t kInstallLocationCapacity = 260;

// The REG_SZ "InstallLocation" under root's uninstall entry (the 64-bit view, or the 32-bit view when the
// key is missing from the 64-bit one); empty when it is missing, of another type or does not fit.
std::wstring GetInstallLocation(HKEY root);
