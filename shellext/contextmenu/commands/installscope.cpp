#include "shellext/contextmenu/commands/installscope.h"

#include "shellext/contextmenu/commands/installlocation.h"
#include "shellext/host/moduleglobals.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

#include <atomic>
#include <string>

namespace {

// Menus on several Explorer threads may decide at once; they reach the same value, and an atomic keeps
// that race well defined without a lock.
std::atomic<uint32_t> processScope{static_cast<uint32_t>(InstallScope::Unknown)};

// What identifies a file whatever path reaches it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexLow = 0;
  DWORD indexHigh = 0;
};

bool ReadFileIdentity(const std::wstring& path, FileIdentity& identity) {
  ScopedHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.indexLow = info.nFileIndexLow;
  identity.indexHigh = info.nFileIndexHigh;
  return true;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.indexLow == b.indexLow && a.indexHigh == b.indexHigh;
}

}  // namespace

InstallScope GetInstallScope() { return static_cast<InstallScope>(processScope.load(std::memory_order_relaxed)); }

void SetInstallScope(InstallScope scope) {
  processScope.store(static_cast<uint32_t>(scope), std::memory_order_relaxed);
}

void DecideInstallScope() {
  if (GetInstallScope() != InstallScope::Unknown) return;
  const std::wstring user = GetInstallLocation(HKEY_CURRENT_USER);
  const std::wstring machine = GetInstallLocation(HKEY_LOCAL_MACHINE);
  if (user.empty()) {
    if (!machine.empty()) SetInstallScope(InstallScope::Service);
    return;
  }
  if (machine.empty()) {
    SetInstallScope(InstallScope::User);
    return;
  }

  // Both installations exist: ours is the one whose folder holds this very library file.
  FileIdentity library;
  if (!ReadFileIdentity(ModulePath, library)) return;
  const std::wstring name = GetFileNamePart(ModulePath.c_str());
  const struct {
    const std::wstring& folder;
    InstallScope scope;
  } candidates[] = {{user, InstallScope::User}, {machine, InstallScope::Service}};
  for (const auto& candidate : candidates) {
    FileIdentity found;
    if (ReadFileIdentity(candidate.folder + L"\\" + name, found) && SameFile(found, library)) {
      SetInstallScope(candidate.scope);
      return;
    }
  }
}
