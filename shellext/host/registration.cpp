#include "core/stdafx.h"

#include "shellext/host/registration.h"

#include <shlobj.h>

#include "shellext/host/moduleglobals.h"
#include "util/handleguard.h"
#include "util/string/strfmt.h"

std::wstring RegistryEntryKey(const RegistryEntry& row) {
  if (row.formatArg.empty()) return row.keyFormat;
  return StrFormatW(row.keyFormat.c_str(), row.formatArg.c_str());
}

bool InstallServer() {
  const RegistryEntry* rows = GetRegistryEntries();
  // The earlier registration under the same root goes first, so nothing stale survives an install.
  UninstallServer();
  for (const RegistryEntry* row = rows; row != nullptr && row->root != nullptr; ++row) {
    std::wstring key = RegistryEntryKey(*row);
    ScopedRegKey handle;
    // No view flag: the keys go to the process's own registry view.
    LONG status = RegCreateKeyExW(row->root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, handle.put(), nullptr);
    if (status != ERROR_SUCCESS) return false;
    // The text with its terminating NUL; a value that cannot be set is not reported.
    RegSetValueExW(handle.get(), row->valueName.c_str(), 0, row->type,
                   reinterpret_cast<const BYTE*>(row->data.c_str()),
                   static_cast<DWORD>((row->data.size() + 1) * sizeof(wchar_t)));
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}

std::wstring RegisteredPathFor(const std::wstring& modulePath) {
  // An update is installed beside the running library as "<name>_new.dll" and renamed later; register
  // the name it will have.
  static const std::wstring kNewSuffix = L"_new.dll";
  if (modulePath.size() > kNewSuffix.size() &&
      modulePath.compare(modulePath.size() - kNewSuffix.size(), kNewSuffix.size(), kNewSuffix) == 0) {
    return modulePath.substr(0, modulePath.size() - kNewSuffix.size()) + L".dll";
  }
  return modulePath;
}

std::wstring GetRegisteredModulePath() { return RegisteredPathFor(ReadModuleFileName(ModuleInstance)); }

std::wstring GetVersionString() {
  // Static initialisers of the libraries build their names from this; the fixed form of the formatter
  // needs nothing that is initialised at load (see FormatClsid).
  wchar_t text[32];
  StrFormatToBufferW(text, sizeof(text) / sizeof(text[0]), L"%d.%d.%d", 2, 6, 3);
  return text;
}

bool IsMachineWideCommandLine(const wchar_t* commandLine) {
  return commandLine != nullptr && commandLine[0] == L'S' && commandLine[1] == L'\0';
}
