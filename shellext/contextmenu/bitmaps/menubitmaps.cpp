#include "core/stdafx.h"

#include "shellext/contextmenu/bitmaps/menubitmaps.h"

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"
#include "shellext/contextmenu/bitmaps/icontobitmap.h"
#include "shellext/host/moduleglobals.h"

using namespace Gdiplus;

const MenuBitmapSource kMenuBitmapSources[kMenuBitmapCount] = {
    {L"menu_sync.ico", 110},
    {L"menu_remove.ico", 108},
    {L"menu_destroy.ico", 109},
    {L"menu_stop.ico", 107},
};

namespace {

// The icon at the menu-check size: the file beside the library wins over the resource.
ScopedIcon LoadMenuIcon(HMODULE module, const MenuBitmapSource& source, int cx, int cy) {
  const std::wstring path = FileBesideModule(ModulePath, source.fileName);
  ScopedIcon icon(static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, cx, cy, LR_LOADFROMFILE)));
  if (!icon) {
    icon.reset(static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(source.resourceId), IMAGE_ICON, cx, cy, 0)));
  }
  return icon;
}

// The icon's pixels drawn onto a cx x cy canvas, as an HBITMAP with alpha; null when any step fails.
ScopedBitmap MakeMenuBitmap(HICON icon, int cx, int cy) {
  GdiplusBitmap source = IconToBitmap(icon);
  if (!source) return nullptr;
  GdiplusBitmap canvas = MakeArgbBitmap(cx, cy);
  GdiplusGraphics graphics = GraphicsOf(canvas.get());
  if (!graphics) return nullptr;
  DllExports::GdipDrawImageRectI(graphics.get(), source.get(), 0, 0, cx, cy);
  graphics.reset();
  source.reset();
  HBITMAP bitmap = nullptr;
  if (DllExports::GdipCreateHBITMAPFromBitmap(canvas.get(), &bitmap, 0) != Ok) return nullptr;
  return ScopedBitmap(bitmap);
}

}  // namespace

std::wstring FileBesideModule(const std::wstring& modulePath, const wchar_t* fileName) {
  const size_t slash = modulePath.rfind(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? modulePath : modulePath.substr(0, slash);
  return folder + L"\\" + fileName;
}

void LoadMenuBitmaps(std::vector<ScopedBitmap>& bitmaps) {
  bitmaps.clear();
  bitmaps.resize(kMenuBitmapCount);
  const int cx = GetSystemMetrics(SM_CXMENUCHECK);
  const int cy = GetSystemMetrics(SM_CYMENUCHECK);
  const HMODULE module = GetThisModuleHandle();
  if (module == nullptr) return;
  for (int i = 0; i < kMenuBitmapCount; ++i) {
    ScopedIcon icon = LoadMenuIcon(module, kMenuBitmapSources[i], cx, cy);
    if (icon) bitmaps[static_cast<size_t>(i)] = MakeMenuBitmap(icon.get(), cx, cy);
  }
}

void SetMenuItemBitmap(const std::vector<ScopedBitmap>& bitmaps, HMENU hmenu, UINT position, uint32_t bitmapIndex) {
  if (bitmapIndex >= bitmaps.size()) return;
  MENUITEMINFOW item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_BITMAP;
  item.hbmpItem = bitmaps[bitmapIndex].get();
  SetMenuItemInfoW(hmenu, position, TRUE, &item);
  MENUINFO menu = {};
  menu.cbSize = sizeof menu;
  menu.fMask = MIM_STYLE;
  menu.dwStyle = MNS_CHECKORBMP;
  SetMenuInfo(hmenu, &menu);
}

HMODULE GetThisModuleHandle() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&GetThisModuleHandle), &module)) {
    return nullptr;
  }
  return module;
}
