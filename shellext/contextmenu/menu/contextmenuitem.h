// The five commands of the context menu, as process globals built at load in menu order. Each takes its
// command offset (its id's distance from idCmdFirst, and what InvokeCommand and GetCommandString receive)
// from NextCommandOffset, so the offsets are 1 to 5 and offset 0 is never used.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

#include "shellext/contextmenu/commands/messages.h"

struct ContextMenuItem {
  ContextMenuItem(uint32_t bitmapIndex, uint32_t stringId, CommandAction action, const wchar_t* addedLogLine);

  // Fills text and utf8Text from TextTable[stringId], up to its first NUL.
  void LoadText();

  uint32_t commandOffset;  // 1 to 5, in menu order
  uint32_t bitmapIndex;    // index into the menu's bitmaps
  uint32_t stringId;       // index into TextTable
  std::string utf8Text;    // text as UTF-8: the answer to an ANSI help-text request
  std::wstring text;       // the menu text in the current language; empty until the first menu is made
  CommandAction action;    // what choosing it sends
  const wchar_t* addedLogLine;  // logged when it is added to a menu
};

// One more than the largest offset once the items are built (6): QueryContextMenu's result.
extern uint32_t NextCommandOffset;

extern ContextMenuItem ShareItem;
extern ContextMenuItem DownloadItem;
extern ContextMenuItem CancelReceivingItem;
extern ContextMenuItem RemoveFromThisDeviceItem;
extern ContextMenuItem RemoveFromAllDevicesItem;

constexpr int kMenuItemCount = 5;
// The items in menu order.
extern ContextMenuItem* const MenuItems[kMenuItemCount];

// The item whose offset equals offset (the whole value); null for none.
ContextMenuItem* FindMenuItem(UINT_PTR offset);
