// What the context-menu library registers: its two COM classes (the menu and the placeholder icon), the menu
// as context-menu handler of all files, shortcuts and folders, and the icon handler of the placeholder file
// class. A per-user installation registers under HKEY_CURRENT_USER, a machine-wide service installation
// under HKEY_LOCAL_MACHINE, with its own display name and CLSIDs, so the two can stand side by side. The
// hooks GetRegistryEntries and UninstallServer (shellext/host/registration.h) are built from these names.
#pragma once

#include "core/stdafx.h"

#include <string>

// The names and keys of one registration.
struct RegistrationInfo {
  std::wstring name;                 // display name: "Tollarin Pemrick 2.6.3" or "Tollarin Pemrick Service 2.6.3"
  std::wstring allFilesHandlerKey;   // context-menu handler of all files, named by name
  std::wstring lnkfileHandlerKey;    // ... of shortcuts
  std::wstring directoryHandlerKey;  // ... of folders
  std::wstring iconHandlerKey;       // icon handler of the file class "Tollarin Pemrick"
  std::wstring menuClsid;            // CLSID text of the menu class
  std::wstring iconClsid;            // CLSID text of the placeholder-icon class
};

// The registration for the registry root of the moment: machine-wide only when it is HKEY_LOCAL_MACHINE.
RegistrationInfo GetRegistrationInfo();
RegistrationInfo GetRegistrationInfoFor(HKEY root);

// Rows in the table of GetRegistryEntries, the end row not counted.
constexpr int kMenuRegistryRowCount = 10;
