// Whether the application is installed for this user only or as a machine-wide service, decided once per
// process from the application's uninstall entries.
#pragma once

#include "core/stdafx.h"

#include <cstdint>

enum class InstallScope : uint32_t {
  Unknown = 0,  // not decided yet: both command pipes are tried, the per-user one first
  User = 1,     // uninstall entry under HKEY_CURRENT_USER: per-user pipe only; the application may be started
  Service = 2,  // uninstall entry under HKEY_LOCAL_MACHINE: service pipe only; never started by us
};

// The process-wide scope: Unknown when the library loads, then set at most once by DecideInstallScope.
// Read by QueryContextMenu and SendCommand.
InstallScope GetInstallScope();
// Sets the process-wide scope. Only DecideInstallScope and tests call it.
void SetInstallScope(InstallScope scope);

// While the scope is Unknown: User when only HKEY_CURRENT_USER has an "InstallLocation", Service when only
// HKEY_LOCAL_MACHINE has one, and when both have one, the scope of the location whose folder holds this
// library's own file (compared by volume and file index, so another path form or a hard link still matches).
// Anything else leaves the scope Unknown, to be decided again at the next call.
void DecideInstallScope();
