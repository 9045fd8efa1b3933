// A registry key tree as stable text, for tests to compare against what a registration should have written.
//
//   key HKCU\Software\Example
//   value "" REG_SZ 12 "hello"
//   value "Count" REG_DWORD 4 0x00000002
//   key HKCU\Software\Example\Sub
//
// One line per key (its full name), then one per value: name, type, size in bytes and data. Subkeys and
// values come in case-insensitive name order; every line ends with "\n". REG_SZ and REG_EXPAND_SZ data is
// the text up to its first NUL, with '"' and control characters written as \xHH; REG_MULTI_SZ the texts
// joined by "|"; REG_DWORD and REG_QWORD hexadecimal; anything else its bytes in hexadecimal. A key that
// cannot be opened gives the one line "missing <name>".
#pragma once

#include "core/stdafx.h"

#include <string>

// Root names: HKCU, HKLM, HKCR, HKU (also the long HKEY_ forms).
bool ParseRegistryRoot(const std::wstring& name, HKEY* root);
std::wstring RegistryRootName(HKEY root);

// view: 0 (the process's own), KEY_WOW64_64KEY or KEY_WOW64_32KEY.
std::wstring DumpRegistryTree(HKEY root, const std::wstring& subkey, REGSAM view = 0);

// Splits "HKCU\Software\X" into its root and subkey.
bool ParseRegistryPath(const std::wstring& path, HKEY* root, std::wstring* subkey);
