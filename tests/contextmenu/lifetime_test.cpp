// What the built library's menus hold and give back over many lives: each one's four bitmaps and the icons
// they are drawn from, the data object it was initialised with and every medium its queries obtained. GDI
// objects are counted through the library's import slots (GetGuiResources is a stub under Wine).
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <objidl.h>
#include <shlobj.h>

#include <gdiplus.h>

#include <set>

#include "shellext/host/clsid.h"
#include "tests/common/importpatch.h"
#include "tests/contextmenu/menu_support.h"
#include "tools/testhost/menusteps.h"
#include "tools/testhost/serverlibrary.h"

namespace {

// The menu bitmaps by handle (the library also deletes bitmaps that icons hand it, which are not counted here).
std::set<HGDIOBJ> bitmapsHeld;
int iconsHeld = 0;
decltype(&Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap) realCreateHbitmap = nullptr;
decltype(&DeleteObject) realDeleteObject = nullptr;
decltype(&LoadImageW) realLoadImage = nullptr;
decltype(&DestroyIcon) realDestroyIcon = nullptr;

Gdiplus::GpStatus WINGDIPAPI CountCreateHbitmap(Gdiplus::GpBitmap* bitmap, HBITMAP* made, Gdiplus::ARGB background) {
  const Gdiplus::GpStatus status = realCreateHbitmap(bitmap, made, background);
  if (status == Gdiplus::Ok && *made != nullptr) bitmapsHeld.insert(*made);
  return status;
}
BOOL WINAPI CountDeleteObject(HGDIOBJ object) {
  bitmapsHeld.erase(object);
  return realDeleteObject(object);
}
HANDLE WINAPI CountLoadImage(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  HANDLE image = realLoadImage(module, name, type, cx, cy, flags);
  if (image != nullptr && type == IMAGE_ICON) ++iconsHeld;
  return image;
}
BOOL WINAPI CountDestroyIcon(HICON icon) {
  const BOOL destroyed = realDestroyIcon(icon);
  if (destroyed) --iconsHeld;
  return destroyed;
}

TEST(MenuLifetime, TwoHundredMenusGiveBackTheirBitmapsDataObjectsAndMedia) {
  ServerLibrary library;
  ASSERT_TRUE(library.Load(MenuDllPath())) << library.LoadError();
  const HMODULE module = library.Module();
  ScopedImportRedirect createHbitmap(module, "GdipCreateHBITMAPFromBitmap", &CountCreateHbitmap,
                                     &Gdiplus::DllExports::GdipCreateHBITMAPFromBitmap);
  ScopedImportRedirect deleteObject(module, "DeleteObject", &CountDeleteObject, &DeleteObject);
  ScopedImportRedirect loadImage(module, "LoadImageW", &CountLoadImage, &LoadImageW);
  ScopedImportRedirect destroyIcon(module, "DestroyIcon", &CountDestroyIcon, &DestroyIcon);
  ASSERT_TRUE(createHbitmap.Installed() && deleteObject.Installed() && loadImage.Installed() && destroyIcon.Installed());
  realCreateHbitmap = createHbitmap.Original<decltype(realCreateHbitmap)>();
  realDeleteObject = deleteObject.Original<decltype(realDeleteObject)>();
  realLoadImage = loadImage.Original<decltype(realLoadImage)>();
  realDestroyIcon = destroyIcon.Original<decltype(realDestroyIcon)>();
  bitmapsHeld.clear();
  iconsHeld = 0;

  const DataObjectCounts before = DataObjectsSoFar();
  int bitmapsMade = 0;
  for (int round = 0; round < 200; ++round) {
    IShellExtInit* init = nullptr;
    ASSERT_EQ(S_OK, library.CreateInstance(ClsidOf(ClsidIndex::ContextMenu), IID_IShellExtInit,
                                           reinterpret_cast<void**>(&init)));
    bitmapsMade += static_cast<int>(bitmapsHeld.size());
    IDataObject* data = MakeDropDataObject(L"C:\\nowhere\\a.txt|C:\\nowhere\\b.txt", true);
    EXPECT_EQ(S_OK, init->Initialize(nullptr, data, nullptr));
    data->Release();
    IContextMenu* menu = nullptr;
    ASSERT_EQ(S_OK, init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)));
    HMENU popup = CreatePopupMenu();
    // With or without a pipe announced, each query obtains the selection and gives back the one before.
    menu->QueryContextMenu(popup, 0, 100, 200, CMF_NORMAL);
    menu->QueryContextMenu(popup, 0, 100, 200, CMF_NORMAL);
    DestroyMenu(popup);
    menu->Release();
    EXPECT_EQ(0u, init->Release());
    ASSERT_EQ(0u, bitmapsHeld.size()) << "round " << round;
  }
  EXPECT_EQ(0, iconsHeld);
  // Four bitmaps each, every one made (a menu that made none would prove nothing).
  EXPECT_EQ(200 * 4, bitmapsMade);
  const DataObjectCounts after = DataObjectsSoFar();
  EXPECT_EQ(before.live, after.live);
  EXPECT_EQ(400, after.mediaHanded - before.mediaHanded);
  EXPECT_EQ(400, after.mediaReleased - before.mediaReleased);
}

}  // namespace
