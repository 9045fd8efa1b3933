#include "core/stdafx.h"

#include "shellext/contextmenu/menu/contextmenuitem.h"

#include "util/string/texttable.h"
#include "util/string/utf8.h"

// Constant-initialised, so it holds 1 before any item below is built.
uint32_t NextCommandOffset = 1;

ContextMenuItem::ContextMenuItem(uint32_t bitmapIndex, uint32_t stringId, CommandAction action,
                                 const wchar_t* addedLogLine)
    : commandOffset(NextCommandOffset++),
      bitmapIndex(bitmapIndex),
      stringId(stringId),
      action(action),
      addedLogLine(addedLogLine) {}

void ContextMenuItem::LoadText() {
  const std::wstring& entry = TextTable[stringId];
  text = entry.substr(0, entry.find(L'\0'));
  utf8Text = WideToUtf8(text);
}

// Definition order is menu order and fixes the offsets 1 to 5.
ContextMenuItem ShareItem(0, 261, CommandAction::Share, L"Added menu item - share with pemrick");
ContextMenuItem DownloadItem(0, 262, CommandAction::Download, L"Added menu item - download");
ContextMenuItem CancelReceivingItem(0, 258, CommandAction::CancelReceiving, L"Added menu item - cancel downloading");
ContextMenuItem RemoveFromThisDeviceItem(1, 260, CommandAction::RemoveFromThisDevice,
                                         L"Added menu item - remove from this");
ContextMenuItem RemoveFromAllDevicesItem(2, 259, CommandAction::RemoveFromAllDevices,
                                         L"Added menu item - remove from all");

ContextMenuItem* const MenuItems[kMenuItemCount] = {&ShareItem, &DownloadItem, &CancelReceivingItem,
                                                    &RemoveFromThisDeviceItem, &RemoveFromAllDevicesItem};

ContextMenuItem* FindMenuItem(UINT_PTR offset) {
  for (ContextMenuItem* item : MenuItems) {
    if (item->commandOffset == offset) return item;
  }
  return nullptr;
}
