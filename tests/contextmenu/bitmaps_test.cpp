// The menu bitmaps, made in this process by the library's own code (linked from the same objects as the DLL):
// icon files beside the library win over the resources one by one, every bitmap has the menu-check size, and
// menus made on several threads at once start GDI+ exactly once at a time and end with it shut down.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <objidl.h>

#include <gdiplus.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/bitmaps/menubitmaps.h"
#include "shellext/contextmenu/menu/shellcontextmenu.h"
#include "shellext/host/moduleglobals.h"

#include <shlobj.h>
#include "tests/common/gdipluswatch.h"
#include "tests/common/iconpixels.h"
#include "tests/common/tempfiles.h"
#include "tests/contextmenu/menu_support.h"

namespace {

struct BitmapInfo {
  int width = 0;
  int height = 0;
  uint32_t middle = 0;  // 0xAARRGGBB
};
BitmapInfo Describe(HBITMAP bitmap) {
  const Pixels pixels = ReadGdiBitmapPixels(bitmap);
  BitmapInfo out;
  BITMAP info = {};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return out;
  out.width = info.bmWidth;
  out.height = info.bmHeight;
  if (!pixels.argb.empty()) out.middle = pixels.At(pixels.width / 2, pixels.height / 2);
  return out;
}

// The library "lives" in a folder of the test's own; the resources of this test program hold no menu icons,
// so a bitmap exists exactly when its file lies there.
class MenuBitmapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree_.Ok());
    savedPath_ = ModulePath;
    ModulePath = tree_.Path(L"Pemrickmenu.dll");
  }
  void TearDown() override { ModulePath = savedPath_; }
  void Put(int index, const std::string& bytes) {
    ASSERT_TRUE(tree_.MakeFile(kMenuBitmapSources[index].fileName, bytes));
  }

  TempTree tree_{L"menubitmaps"};
  std::wstring savedPath_;
};

TEST_F(MenuBitmapsTest, FilesBesideTheLibraryWinOneByOneAtTheMenuCheckSize) {
  Put(1, IconFile(16, 0xFF1020C0, true));
  Put(3, IconFile(32, 0xFF20A040, true));  // the stop picture, which no item uses, is made all the same
  ShellContextMenu* menu = new ShellContextMenu();
  menu->AddRef();
  const std::vector<ScopedBitmap>& bitmaps = menu->Bitmaps();
  ASSERT_EQ(4u, bitmaps.size());
  EXPECT_EQ(nullptr, bitmaps[0].get());
  EXPECT_EQ(nullptr, bitmaps[2].get());
  const int cx = GetSystemMetrics(SM_CXMENUCHECK);
  const int cy = GetSystemMetrics(SM_CYMENUCHECK);
  for (int index : {1, 3}) {
    const BitmapInfo info = Describe(bitmaps[static_cast<size_t>(index)].get());
    EXPECT_EQ(cx, info.width) << index;
    EXPECT_EQ(cy, info.height) << index;
  }
  EXPECT_EQ(0xFF1020C0u, Describe(bitmaps[1].get()).middle);
  EXPECT_EQ(0xFF20A040u, Describe(bitmaps[3].get()).middle);
  menu->Release();
}

// An older icon without an alpha channel takes its transparency from the mask, which here hides nothing: the
// picture is opaque rather than gone.
TEST_F(MenuBitmapsTest, AnIconWithoutAlphaIsDrawnByItsMask) {
  Put(0, IconFile(16, 0x00C04020, false));
  ShellContextMenu* menu = new ShellContextMenu();
  menu->AddRef();
  EXPECT_EQ(0xFFC04020u, Describe(menu->Bitmaps()[0].get()).middle);
  menu->Release();
}

// Explorer asks for IUnknown to compare objects: it must be one pointer, the IShellExtInit part.
TEST_F(MenuBitmapsTest, IUnknownIsOnePointerTheShellExtInitPart) {
  ShellContextMenu* menu = new ShellContextMenu();
  IUnknown* first = nullptr;
  IUnknown* second = nullptr;
  IShellExtInit* init = nullptr;
  IContextMenu* contextMenu = nullptr;
  ASSERT_EQ(S_OK, menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first)));
  ASSERT_EQ(S_OK, menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second)));
  ASSERT_EQ(S_OK, menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)));
  ASSERT_EQ(S_OK, menu->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&contextMenu)));
  EXPECT_EQ(first, second);
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(init));
  EXPECT_NE(static_cast<void*>(first), static_cast<void*>(contextMenu));
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, menu->QueryInterface(IID_IContextMenu2, &other));
  EXPECT_EQ(nullptr, other);
  contextMenu->Release();
  init->Release();
  second->Release();
  EXPECT_EQ(0u, first->Release());
}

TEST_F(MenuBitmapsTest, MenusOnSeveralThreadsAtOnceRunOneGdiplusAndEndWithNone) {
  for (int i = 0; i < kMenuBitmapCount; ++i) Put(i, IconFile(16, 0xFF404040, true));
  GdiplusWatch gdiplus;
  ASSERT_TRUE(gdiplus.Installed());
  ASSERT_EQ(0u, GdiplusUsers);

  std::atomic<int> incomplete{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&incomplete] {
      for (int round = 0; round < 25; ++round) {
        ShellContextMenu* menu = new ShellContextMenu();
        menu->AddRef();
        // Each bitmap needs GDI+ running while the menu is made.
        for (const ScopedBitmap& bitmap : menu->Bitmaps()) {
          if (!bitmap) ++incomplete;
        }
        menu->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, incomplete.load());
  EXPECT_EQ(1, gdiplus.MostRunning());
  EXPECT_GE(gdiplus.Startups(), 1);
  EXPECT_EQ(0, gdiplus.Running());
  EXPECT_EQ(0u, GdiplusUsers);
}

}  // namespace
