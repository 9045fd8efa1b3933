// Registration of a library: its table of registry values, the driver that writes it, and the two hooks
// that every library supplies (its table and the removal of its keys).
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

// One registry value to write. The key is keyFormat, or keyFormat with formatArg put in for its "%s" when
// formatArg is not empty. A table ends at the first row whose root is null.
struct RegistryEntry {
  HKEY root;               // HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; null ends the table
  std::wstring keyFormat;  // key below root; may hold one "%s"
  std::wstring valueName;  // empty: the key's default value
  uint32_t type;           // registry value type (REG_SZ)
  std::wstring formatArg;  // text for the "%s"; empty: keyFormat is the whole key
  std::wstring data;       // text of the value
};

// Hook, one per library: the first row of its table, valid and unchanged until the process ends.
const RegistryEntry* GetRegistryEntries();

// Hook, one per library: deletes its registration keys (subkeys first, every result ignored), notifies
// the shell with SHChangeNotify(SHCNE_ASSOCCHANGED) and returns true.
bool UninstallServer();

// Unregisters (UninstallServer), then writes every row of GetRegistryEntries() in the process's own
// registry view and notifies the shell. False, at once and without the notification, when a key cannot be
// created; the rows before it stay written.
bool InstallServer();

// The key of one row: keyFormat as it is when formatArg is empty, else formatted with formatArg.
std::wstring RegistryEntryKey(const RegistryEntry& row);

// The path that the library registers for its InprocServer32 keys: its own file's path, read afresh,
// with a final "_new.dll" (exact case) written as ".dll".
std::wstring GetRegisteredModulePath();

// The rule of GetRegisteredModulePath applied to a given path.
std::wstring RegisteredPathFor(const std::wstring& modulePath);

// The product version text, "2.6.3".
std::wstring GetVersionString();

// True only for the command line that selects the machine-wide registration: exactly "S" (null is empty).
bool IsMachineWideCommandLine(const wchar_t* commandLine);
