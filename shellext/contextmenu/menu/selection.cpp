#include "core/stdafx.h"

#include "shellext/contextmenu/menu/selection.h"

#include <shlwapi.h>

#include <string>

#include "shellext/contextmenu/menu/contextmenuitem.h"
#include "shellext/contextmenu/menu/droplist.h"
#include "shellext/contextmenu/placeholder/placeholdername.h"
#include "shellext/host/statelookup.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

namespace {

// The first item: the synchronised folder it lies in (or is) decides the folder flags.
void ExamineFolder(const std::wstring& path, SelectionState& state) {
  std::wstring root = FindSharedFolderRoot(path);
  if (root.empty()) return;
  state.inFolder = true;
  // A selected synchronised folder is judged by its own record, also inside another synchronised folder.
  if (IsSharedFolderRoot(path)) root = path;
  SharedFolderInfo info;
  ReadSharedFolderInfo(root, info);
  state.selective = info.selective;
  state.readWrite = info.type == SharedFolderType::ReadWrite;
  state.removeAllDisabled = info.disableRemoveFromAll;
  if (!info.owner.empty() && info.owner != GetCurrentUserName()) state.owner = false;
}

}  // namespace

SelectionState ExamineSelection(const DropList& selection) {
  SelectionState state;
  bool examining = true;
  for (size_t i = 0; i < selection.Count() && examining; ++i) {
    const std::wstring path = CutPath(selection.Path(i), MAX_PATH - 1);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // Without the first item no folder is looked up, and outside one nothing more can be offered either.
      if (i == 0) examining = false;
      continue;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) state.anyFolder = true;
    if (i == 0) {
      ExamineFolder(path, state);
      // Outside a selective folder of the current user nothing more can be offered.
      if (!state.inFolder || !state.selective || !state.owner) {
        examining = false;
        continue;
      }
    }
    if (IsPlaceholderPath(path.c_str())) {
      const int32_t status = ReadPlaceholderStatus(path).status;
      if (status >= 0 && status <= 100) {
        state.anyReceiving = true;
      } else {
        state.anyIdlePlaceholder = true;
      }
    } else {
      state.anyPresent = true;
    }
  }
  return state;
}

std::vector<MenuEntry> ChooseMenuItems(const SelectionState& state, bool shareEnabled) {
  std::vector<MenuEntry> entries;
  if (shareEnabled) entries.push_back({&ShareItem, false});
  if (!state.inFolder || !state.selective || !state.owner) return entries;
  if (state.anyFolder || state.anyIdlePlaceholder) entries.push_back({&DownloadItem, false});
  if (state.anyReceiving) entries.push_back({&CancelReceivingItem, false});
  if (state.anyFolder || state.anyPresent) entries.push_back({&RemoveFromThisDeviceItem, false});
  if (!state.removeAllDisabled) {
    entries.push_back({&RemoveFromAllDevicesItem, !state.readWrite || state.anyReceiving});
  }
  return entries;
}

bool IsFileSharingEnabled(HKEY root) {
  ScopedRegKey key;
  if (RegOpenKeyExW(root, L"Software\\Tollarin\\Pemrick", 0, KEY_READ, key.put()) != ERROR_SUCCESS) return true;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  const LSTATUS status = RegQueryValueExW(key.get(), L"ShellMenuFileSharingEnable", nullptr, &type,
                                          reinterpret_cast<BYTE*>(&value), &size);
  return !(status == ERROR_SUCCESS && type == REG_DWORD && value == 0);
}
