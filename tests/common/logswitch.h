// The logging switch "ShellExtLog" under one root and registry view, for tests that turn logging on or off:
// put back as it was when the object goes. A value that existed is rewritten; keys and values this object
// made are removed.
#pragma once

#include "core/stdafx.h"

#include "util/handleguard.h"

class LogSwitch {
 public:
  LogSwitch(HKEY root, REGSAM view) : root(root), view(view) {
    ScopedRegKey key;
    hadParent = RegOpenKeyExW(root, kParentKey, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
    hadKey = RegOpenKeyExW(root, kSettingsKey, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
    if (hadKey) {
      DWORD size = sizeof oldData;
      hadValue = RegQueryValueExW(key.get(), kValueName, nullptr, &oldType, oldData, &size) == ERROR_SUCCESS;
      oldSize = size;
    }
  }
  ~LogSwitch() {
    if (hadValue) {
      Set(oldType, oldData, oldSize);
    } else {
      Remove();
    }
    if (!hadKey) RegDeleteKeyExW(root, kSettingsKey, view, 0);
    if (!hadParent) RegDeleteKeyExW(root, kParentKey, view, 0);
  }
  LogSwitch(const LogSwitch&) = delete;
  LogSwitch& operator=(const LogSwitch&) = delete;

  bool Set(DWORD type, const void* data, DWORD size) {
    ScopedRegKey key;
    if (RegCreateKeyExW(root, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    return RegSetValueExW(key.get(), kValueName, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  }
  bool SetDword(DWORD value) { return Set(REG_DWORD, &value, sizeof value); }
  // The value away; the key is neither created nor removed.
  void Remove() {
    ScopedRegKey key;
    if (RegOpenKeyExW(root, kSettingsKey, 0, KEY_SET_VALUE | view, key.put()) == ERROR_SUCCESS) {
      RegDeleteValueW(key.get(), kValueName);
    }
  }

 private:
  static constexpr const wchar_t* kSettingsKey = L"Software\\Tollarin\\Pemrick";
  static constexpr const wchar_t* kParentKey = L"Software\\Tollarin";
  static constexpr const wchar_t* kValueName = L"ShellExtLog";

  HKEY root;
  REGSAM view;
  bool hadParent = false;
  bool hadKey = false;
  bool hadValue = false;
  DWORD oldType = 0;
  BYTE oldData[256] = {};
  DWORD oldSize = 0;
};
