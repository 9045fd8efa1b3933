// What the context menu offers for a selection: the selection examined against the application's records,
// and the items that follow from it.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <vector>

class DropList;
struct ContextMenuItem;

// Only the first item decides the synchronised folder, its owner and its kind; every item adds to the four
// "any" flags.
struct SelectionState {
  bool inFolder = false;           // the first item lies in (or is) a synchronised folder
  bool selective = false;          // that folder is selectively synchronised
  bool owner = true;               // its record names the current user, or nobody
  bool readWrite = false;          // its record gives read-write access
  bool removeAllDisabled = false;  // its record disables "remove from all devices"
  bool anyFolder = false;
  bool anyIdlePlaceholder = false;  // a placeholder with no download in progress
  bool anyReceiving = false;        // a placeholder being downloaded (status 0 to 100)
  bool anyPresent = false;          // a file or folder present on disk
};

// Examines the items of the selection in order (paths cut to 259 characters, as Explorer's buffer holds).
// Items whose attributes cannot be read are skipped; when the first one is, no folder is looked up and no
// later item is examined.
SelectionState ExamineSelection(const DropList& selection);

struct MenuEntry {
  const ContextMenuItem* item;
  bool greyed;
};

// The items to add, in menu order: share when sharing is on, then the folder commands when the first item
// lies in a selectively synchronised folder of the current user.
std::vector<MenuEntry> ChooseMenuItems(const SelectionState& state, bool shareEnabled);

// "ShellMenuFileSharingEnable" under root\Software\Tollarin\Pemrick: sharing is off only when it is the
// DWORD 0; a missing key or value, or one of another type, leaves it on.
bool IsFileSharingEnabled(HKEY root);
