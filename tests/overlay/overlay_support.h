// Shared by the overlay tests: where the built library is, the "EnableOverlay" switch (saved and put back),
// and overlay objects made from the library file.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "shellext/host/clsid.h"

class ServerLibrary;

// Full path of the Pemrickbadge.dll under test: the --dll= argument, else the file beside this executable.
std::wstring BadgeDllPath();

// The key of the library's switches under HKEY_CURRENT_USER. Other areas keep values there too, so a test
// that changes it puts every value back as it was (whole key included) when it ends.
class SettingsKeyGuard {
 public:
  SettingsKeyGuard();
  ~SettingsKeyGuard();
  SettingsKeyGuard(const SettingsKeyGuard&) = delete;
  SettingsKeyGuard& operator=(const SettingsKeyGuard&) = delete;

  // "EnableOverlay" as a DWORD, as raw bytes of a type, or absent.
  void SetOverlaySwitch(DWORD value) const;
  void SetOverlaySwitchRaw(DWORD type, const std::vector<BYTE>& bytes) const;
  void RemoveOverlaySwitch() const;
  // Any other value of the key away (for instance the logging switch "ShellExtLog").
  void RemoveValue(const wchar_t* name) const;
  // The whole key away; false when it holds subkeys (which this guard could not restore).
  bool RemoveKey() const;

 private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  bool existed = false;
  bool hasSubkeys = false;
  std::vector<Value> values;
};

// One overlay object of a loaded library (IShellIconOverlayIdentifier), released when it goes.
class OverlayObject {
 public:
  OverlayObject(const ServerLibrary& library, ClsidIndex index);
  ~OverlayObject();
  OverlayObject(const OverlayObject&) = delete;
  OverlayObject& operator=(const OverlayObject&) = delete;

  HRESULT CreateResult() const { return hr; }
  IShellIconOverlayIdentifier* operator->() const { return overlay; }
  IShellIconOverlayIdentifier* get() const { return overlay; }

 private:
  HRESULT hr = E_FAIL;
  IShellIconOverlayIdentifier* overlay = nullptr;
};

// Text of an HRESULT for readable failures ("S_OK", "S_FALSE", else 0x%08X).
std::string HrName(HRESULT hr);

// A file copy; false when it fails.
bool CopyFileTo(const std::wstring& from, const std::wstring& to);
