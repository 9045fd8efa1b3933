// What the overlay library registers: its three COM classes and their entries in Explorer's list of overlay
// identifiers, always under HKEY_LOCAL_MACHINE. The hooks GetRegistryEntries and UninstallServer
// (shellext/host/registration.h) are defined from these names.
#pragma once

#include "core/stdafx.h"

#include <string>

// Explorer's list of overlay identifiers; one subkey per identifier, named by the identifier.
constexpr wchar_t kOverlayIdentifiersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";

// Built at load, in this order (a name needs the base name, a key its name). Explorer takes the identifiers
// in name order and shows only the first few of all installed ones, so the names begin with " !" to sort
// early.
extern const std::wstring OverlayBaseName;  // "Tollarin Pemrick 2.6.3"
extern const std::wstring RWOverlayName;    // " !Tollarin Pemrick 2.6.3RW"
extern const std::wstring RWOverlayKey;     // kOverlayIdentifiersKey + RWOverlayName
extern const std::wstring ROOverlayName;    // " !Tollarin Pemrick 2.6.3RO"
extern const std::wstring ROOverlayKey;
extern const std::wstring DoneOverlayName;  // " !Tollarin Pemrick 2.6.3Done"
extern const std::wstring DoneOverlayKey;
extern const std::wstring ClassesKeyPrefix;  // "Software\Classes\"

// Rows in the table of GetRegistryEntries, the end row not counted.
constexpr int kOverlayRegistryRowCount = 12;
