#include "shellext/contextmenu/commands/installlocation.h"

#include "util/handleguard.h"

#include <cwchar>

std::wstring GetInstallLocation(HKEY root) {
  ScopedRegKey key;
  // The 32-bit view is only a fallback for a key missing from the 64-bit one, not for a missing value.
  if (RegOpenKeyExW(root, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS &&
      RegOpenKeyExW(root, kUninstallKey, 0, KEY_READ | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS) {
    return std::wstring();
  }
  wchar_t buffer[kInstallLocationCapacity];
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(key.get(), kInstallLocationValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::wstring();
  }
  // Stored text need not end with a NUL: never read past what the registry returned.
  const size_t units = size / sizeof(wchar_t);
  return std::wstring(buffer, wcsnlen(buffer, units));
}
