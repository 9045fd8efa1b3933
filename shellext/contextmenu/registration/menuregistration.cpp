#include "core/stdafx.h"

#include "shellext/contextmenu/registration/menuregistration.h"

#include <shlobj.h>

#include <array>
#include <memory>
#include <mutex>

#include "shellext/host/clsid.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/registration.h"
#include "util/string/strfmt.h"

namespace {

constexpr wchar_t kProductName[] = L"Tollarin Pemrick";
constexpr wchar_t kClsidKeyFormat[] = L"Software\\Classes\\CLSID\\%s";
constexpr wchar_t kInprocKeyFormat[] = L"Software\\Classes\\CLSID\\%s\\InprocServer32";
constexpr wchar_t kSettingsKeyFormat[] = L"Software\\Classes\\CLSID\\%s\\Settings";

using RegistryTable = std::array<RegistryEntry, kMenuRegistryRowCount + 1>;

RegistryTable BuildRegistryTable(HKEY root) {
  const RegistrationInfo info = GetRegistrationInfoFor(root);
  const std::wstring modulePath = GetRegisteredModulePath();
  // Each class: its name, its file and its threading model; then the handler keys that name it.
  return RegistryTable{{
      {root, kClsidKeyFormat, L"", REG_SZ, info.menuClsid, info.name},
      {root, kInprocKeyFormat, L"", REG_SZ, info.menuClsid, modulePath},
      {root, kInprocKeyFormat, L"ThreadingModel", REG_SZ, info.menuClsid, L"Apartment"},
      {root, info.allFilesHandlerKey, L"", REG_SZ, L"", info.menuClsid},
      {root, info.lnkfileHandlerKey, L"", REG_SZ, L"", info.menuClsid},
      {root, info.directoryHandlerKey, L"", REG_SZ, L"", info.menuClsid},
      {root, kClsidKeyFormat, L"", REG_SZ, info.iconClsid, info.name},
      {root, kInprocKeyFormat, L"", REG_SZ, info.iconClsid, modulePath},
      {root, kInprocKeyFormat, L"ThreadingModel", REG_SZ, info.iconClsid, L"Apartment"},
      {root, info.iconHandlerKey, L"", REG_SZ, L"", info.iconClsid},
      {nullptr, L"", L"", REG_SZ, L"", L""},
  }};
}

}  // namespace

RegistrationInfo GetRegistrationInfoFor(HKEY root) {
  const bool machineWide = root == HKEY_LOCAL_MACHINE;
  RegistrationInfo info;
  info.name = kProductName + std::wstring(machineWide ? L" Service " : L" ") + GetVersionString();
  info.allFilesHandlerKey = L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\" + info.name;
  info.lnkfileHandlerKey = L"Software\\Classes\\lnkfile\\shellex\\ContextMenuHandlers\\" + info.name;
  info.directoryHandlerKey = L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\" + info.name;
  info.iconHandlerKey = L"Software\\Classes\\Tollarin Pemrick\\shellex\\IconHandler";
  info.menuClsid = machineWide ? ServiceContextMenuClsid : ContextMenuClsid;
  info.iconClsid = machineWide ? ServiceFileIconClsid : FileIconClsid;
  return info;
}

RegistrationInfo GetRegistrationInfo() { return GetRegistrationInfoFor(RegistryRoot); }

const RegistryEntry* GetRegistryEntries() {
  Log(L"RegisterServer");
  // The table follows the registry root: a process that installs per user and then machine-wide ("S") writes
  // each registration under its own root with its own names, as UninstallServer removes them. A table once
  // handed out stays valid until the process ends, so each root's table is built once and kept.
  static std::mutex lock;
  static std::unique_ptr<RegistryTable> perUser;
  static std::unique_ptr<RegistryTable> machineWide;
  const HKEY root = RegistryRoot;
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<RegistryTable>& table = root == HKEY_LOCAL_MACHINE ? machineWide : perUser;
  if (!table) table.reset(new RegistryTable(BuildRegistryTable(root)));
  return table->data();
}

bool UninstallServer() {
  const RegistrationInfo info = GetRegistrationInfo();
  const HKEY root = RegistryRoot;
  // Subkeys before their keys: RegDeleteKeyW removes only keys without subkeys. The parents the install
  // created ("...\shellex", the file class) stay, as may other handlers below them.
  const std::wstring keys[] = {
      info.allFilesHandlerKey,
      info.lnkfileHandlerKey,
      info.directoryHandlerKey,
      StrFormatW(kInprocKeyFormat, info.menuClsid.c_str()),
      StrFormatW(kSettingsKeyFormat, info.menuClsid.c_str()),
      StrFormatW(kClsidKeyFormat, info.menuClsid.c_str()),
      info.iconHandlerKey,
      StrFormatW(kInprocKeyFormat, info.iconClsid.c_str()),
      StrFormatW(kClsidKeyFormat, info.iconClsid.c_str()),
  };
  for (const std::wstring& key : keys) RegDeleteKeyW(root, key.c_str());
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}
