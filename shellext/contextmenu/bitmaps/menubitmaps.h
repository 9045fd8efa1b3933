// The pictures beside the context menu's items: four icons, each from its file beside the library when that
// loads, else from the library's own icon resource, turned into 32-bit bitmaps with alpha of the size of a
// menu check mark.
#pragma once

#include "core/stdafx.h"

#include <string>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"

constexpr int kMenuBitmapCount = 4;

// The icon file (beside the library) and the icon resource of each bitmap index: 0 sync, 1 remove,
// 2 destroy, 3 stop (used by no item).
struct MenuBitmapSource {
  const wchar_t* fileName;
  int resourceId;
};
extern const MenuBitmapSource kMenuBitmapSources[kMenuBitmapCount];

// Exactly kMenuBitmapCount entries afterwards, each null when its bitmap could not be made. Needs GDI+
// running (a live GDI+ user).
void LoadMenuBitmaps(std::vector<ScopedBitmap>& bitmaps);

// The folder of modulePath up to its last backslash, with that backslash, followed by fileName (the whole
// of modulePath and a backslash when it has none).
std::wstring FileBesideModule(const std::wstring& modulePath, const wchar_t* fileName);

// Attaches bitmaps[bitmapIndex] (also a null one) to the item at position of hmenu, and gives the whole menu
// the style MNS_CHECKORBMP, so the pictures share the check-mark column. Nothing for an index out of range.
void SetMenuItemBitmap(const std::vector<ScopedBitmap>& bitmaps, HMENU hmenu, UINT position, uint32_t bitmapIndex);

// The context-menu library's own module handle, without adding a reference; null on failure.
HMODULE GetThisModuleHandle();
