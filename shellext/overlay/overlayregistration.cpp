#include "core/stdafx.h"

#include "shellext/overlay/overlayregistration.h"

#include <shlobj.h>

#include <array>

#include "shellext/host/clsid.h"
#include "shellext/host/registration.h"
#include "util/string/strfmt.h"

// In dependency order: static initialisers of one file run in the order of definition.
const std::wstring OverlayBaseName = L"Tollarin Pemrick " + GetVersionString();
const std::wstring RWOverlayName = L" !" + OverlayBaseName + L"RW";
const std::wstring RWOverlayKey = kOverlayIdentifiersKey + RWOverlayName;
const std::wstring ROOverlayName = L" !" + OverlayBaseName + L"RO";
const std::wstring ROOverlayKey = kOverlayIdentifiersKey + ROOverlayName;
const std::wstring DoneOverlayName = L" !" + OverlayBaseName + L"Done";
const std::wstring DoneOverlayKey = kOverlayIdentifiersKey + DoneOverlayName;
const std::wstring ClassesKeyPrefix = L"Software\\Classes\\";

namespace {

constexpr wchar_t kClsidKeyFormat[] = L"CLSID\\%s";
constexpr wchar_t kInprocKeyFormat[] = L"CLSID\\%s\\InprocServer32";

// One overlay identifier: its CLSID text, its identifier name and the key of its entry in Explorer's list.
// Read-write first, then read-only, then done: the order of the rows and of the deletions.
struct OverlayIdentity {
  const std::wstring* clsid;
  const std::wstring* name;
  const std::wstring* key;
};

const OverlayIdentity kOverlays[] = {
    {&RWFolderOverlayClsid, &RWOverlayName, &RWOverlayKey},
    {&ROFolderOverlayClsid, &ROOverlayName, &ROOverlayKey},
    {&DoneOverlayClsid, &DoneOverlayName, &DoneOverlayKey},
};

using RegistryTable = std::array<RegistryEntry, kOverlayRegistryRowCount + 1>;

// Every row goes to HKEY_LOCAL_MACHINE whatever RegistryRoot holds: Explorer reads overlay identifiers only
// from there.
RegistryTable BuildRegistryTable() {
  const std::wstring modulePath = GetRegisteredModulePath();
  const std::wstring clsidKey = ClassesKeyPrefix + kClsidKeyFormat;
  const std::wstring inprocKey = ClassesKeyPrefix + kInprocKeyFormat;
  RegistryTable table;
  size_t row = 0;
  for (const OverlayIdentity& overlay : kOverlays) {
    table[row++] = {HKEY_LOCAL_MACHINE, clsidKey, L"", REG_SZ, *overlay.clsid, *overlay.name};
    table[row++] = {HKEY_LOCAL_MACHINE, inprocKey, L"", REG_SZ, *overlay.clsid, modulePath};
    table[row++] = {HKEY_LOCAL_MACHINE, inprocKey, L"ThreadingModel", REG_SZ, *overlay.clsid, L"Apartment"};
    table[row++] = {HKEY_LOCAL_MACHINE, *overlay.key, L"", REG_SZ, L"", *overlay.clsid};
  }
  table[row] = {nullptr, L"", L"", REG_SZ, L"", L""};
  return table;
}

}  // namespace

const RegistryEntry* GetRegistryEntries() {
  static const RegistryTable table = BuildRegistryTable();
  return table.data();
}

bool UninstallServer() {
  // Subkeys before their keys: RegDeleteKeyW removes only keys without subkeys. Explorer's list itself stays.
  for (const OverlayIdentity& overlay : kOverlays) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, overlay.key->c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (ClassesKeyPrefix + StrFormatW(kInprocKeyFormat, overlay.clsid->c_str())).c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (ClassesKeyPrefix + StrFormatW(kClsidKeyFormat, overlay.clsid->c_str())).c_str());
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}
