/*
 * Helpers for the overlay tests: they find the built library, create its overlay objects, and set
 * the per-user registry values that steer it. SettingsKeyGuard copies the settings key's values
 * when constructed and puts them back when destroyed, so a test declares it before its first
 * change. The setters in between open the key afresh each time, and the key on disk is the only
 * state they share. OverlayObject holds one reference and must go before the library it came from
 * is unloaded.
 */
#include "core/stdafx.h"

#include "tests/overlay/overlay_support.h"

#include <shellapi.h>

#include <cstdio>

#include "tests/common/librarytests.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"
#include "util/handleguard.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tollarin\\Pemrick";
constexpr wchar_t kOverlaySwitch[] = L"EnableOverlay";

// Opens the key when it exists and makes it otherwise, so a switch can be set even after
// RemoveKey.
ScopedRegKey CreateSettingsKey() {
  ScopedRegKey key;
  RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                  key.put(), nullptr);
  return key;
}

}  // namespace

std::wstring BadgeDllPath() {
  static const std::wstring path = LibraryUnderTest(L"Pemrickbadge.dll");
  return path;
}

SettingsKeyGuard::SettingsKeyGuard() {
  ScopedRegKey key;
  // existed stays false for a missing key, which tells the destructor to delete the key and not to
  // refill it.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
  existed = true;
  DWORD subkeys = 0;
  RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  hasSubkeys = subkeys != 0;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // RegEnumValueW overwrites both lengths with the actual ones, so they are set again for each
    // value.
    DWORD nameLength = 256;
    BYTE data[4096];
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    values.push_back(Value{std::wstring(name, nameLength), type, std::vector<BYTE>(data, data + size)});
  }
}

SettingsKeyGuard::~SettingsKeyGuard() {
  if (!existed) {
    if (!hasSubkeys) RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
    return;
  }
  // The test may have removed the whole key, so it is made again if need be.
  ScopedRegKey key = CreateSettingsKey();
  // Values that appeared during the test go; the saved ones come back.
  for (;;) {
    wchar_t name[256];
    DWORD nameLength = 256;
    // Always index 0, because each deletion moves the remaining values down. A failed deletion
    // ends the loop, which would otherwise meet the same value forever.
    if (RegEnumValueW(key.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (RegDeleteValueW(key.get(), name) != ERROR_SUCCESS) break;
  }
  for (const Value& value : values) {
    RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, value.data.data(),
                   static_cast<DWORD>(value.data.size()));
  }
}

void SettingsKeyGuard::SetOverlaySwitch(DWORD value) const {
  // Passes the number as its four bytes in memory order: 1 becomes 01 00 00 00.
  SetOverlaySwitchRaw(REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&value),
                                                   reinterpret_cast<BYTE*>(&value) + sizeof value));
}

void SettingsKeyGuard::SetOverlaySwitchRaw(DWORD type, const std::vector<BYTE>& bytes) const {
  ScopedRegKey key = CreateSettingsKey();
  RegSetValueExW(key.get(), kOverlaySwitch, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void SettingsKeyGuard::RemoveOverlaySwitch() const { RemoveValue(kOverlaySwitch); }

// Makes the key when it is missing, so afterwards the value is absent but the key exists.
// RemoveKey is the way to test without the key.
void SettingsKeyGuard::RemoveValue(const wchar_t* name) const {
  ScopedRegKey key = CreateSettingsKey();
  RegDeleteValueW(key.get(), name);
}

// True means the key is gone, also when it was never there. A key with subkeys is left alone and
// gives false.
bool SettingsKeyGuard::RemoveKey() const {
  {
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return true;
    DWORD subkeys = 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    if (subkeys != 0) return false;
  }
  return RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey) == ERROR_SUCCESS;
}

// On failure overlay is not assigned, so tests check CreateResult before using the object.
OverlayObject::OverlayObject(const ServerLibrary& library, ClsidIndex index) {
  void* object = nullptr;
  hr = library.CreateInstance(ClsidOf(index), IID_IShellIconOverlayIdentifier, &object);
  if (SUCCEEDED(hr)) overlay = static_cast<IShellIconOverlayIdentifier*>(object);
}

OverlayObject::~OverlayObject() {
  if (overlay != nullptr) overlay->Release();
}

// Gives failures readable text: E_NOINTERFACE appears as 0x80004002.
std::string HrName(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == S_FALSE) return "S_FALSE";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

