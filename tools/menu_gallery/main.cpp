// menu_gallery: draws what the two libraries show into PNG files under OUT_DIR:
//   icons_<library>_<group>_<size>.png   every icon of both libraries at every size it holds
//   icons_<library>.png                  all of them on one sheet, on a light and a dark background, small
//                                        sizes also enlarged 4 times
//   menubitmaps.png                      the four menu bitmaps at the menu-check size, enlarged 8 times, as
//                                        the menu gets them (0 to 2 from a real query, 3 as the menu loads it)
//   overlays.png                         each overlay over the shell's icons of a text file, a picture, a
//                                        program and a folder, at 16 and 32 pixels (and 4 times enlarged)
// It also leaves a small fixture (a selectively synchronised folder of the current user holding a folder)
// under OUT_DIR\fixture and prints "select <path>", the item whose menu holds every enabled command.
//
//   menu_gallery OUT_DIR [--menu=PATH] [--badge=PATH]
#include "core/stdafx.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/common/iconpixels.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tools/standin_app/standinprocess.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/menusteps.h"
#include "tools/testhost/serverlibrary.h"

namespace {

constexpr uint32_t kLight = 0xFFF4F4F4;
constexpr uint32_t kDark = 0xFF2B2B2B;

// "over" of a straight-alpha pixel onto an opaque one.
uint32_t Over(uint32_t top, uint32_t below) {
  const uint32_t a = top >> 24;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t t = (top >> shift) & 0xFF;
    const uint32_t b = (below >> shift) & 0xFF;
    out |= ((t * a + b * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

void Fill(Pixels& canvas, int x0, int y0, int w, int h, uint32_t colour) {
  for (int y = y0; y < y0 + h && y < canvas.height; ++y) {
    for (int x = x0; x < x0 + w && x < canvas.width; ++x) canvas.argb[static_cast<size_t>(y) * canvas.width + x] = colour;
  }
}

// Draws image onto canvas at (x0, y0), each pixel as a zoom x zoom block, composited over what is there.
void Blit(Pixels& canvas, const Pixels& image, int x0, int y0, int zoom) {
  for (int y = 0; y < image.height * zoom; ++y) {
    for (int x = 0; x < image.width * zoom; ++x) {
      const int cx = x0 + x;
      const int cy = y0 + y;
      if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
      uint32_t& at = canvas.argb[static_cast<size_t>(cy) * canvas.width + cx];
      at = Over(image.At(x / zoom, y / zoom), at);
    }
  }
}

bool Save(const Pixels& pixels, const std::wstring& path) {
  Gdiplus::GpBitmap* bitmap = MakeBitmapFromPixels(pixels);
  const bool ok = bitmap != nullptr && SaveBitmapAsPng(bitmap, path.c_str());
  if (bitmap != nullptr) Gdiplus::DllExports::GdipDisposeImage(bitmap);
  if (!ok) std::fprintf(stderr, "cannot write %ls\n", path.c_str());
  return ok;
}

// A GDI bitmap's pixels as straight alpha (the menu's bitmaps hold premultiplied pixels).
Pixels BitmapPixels(HBITMAP bitmap) {
  Pixels out = ReadGdiBitmapPixels(bitmap);
  for (uint32_t& p : out.argb) {
    const uint32_t a = p >> 24;
    if (a == 0 || a == 255) continue;
    uint32_t straight = a << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t c = ((p >> shift) & 0xFF) * 255 / a;
      straight |= (c > 255 ? 255 : c) << shift;
    }
    p = straight;
  }
  return out;
}

struct IconEntry {
  int group;
  int size;
  Pixels pixels;
};

// Every icon of every group of the library, at every size the group holds.
std::vector<IconEntry> LibraryIcons(const std::wstring& path) {
  std::vector<IconEntry> icons;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return icons;
  for (int group = 100; group < 120; ++group) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(group), RT_GROUP_ICON);
    if (found == nullptr) continue;
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const int count = dir[4] | dir[5] << 8;
    for (int i = 0; i < count; ++i) {
      const int size = dir[6 + 14 * i] == 0 ? 256 : dir[6 + 14 * i];
      HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(group), IMAGE_ICON, size, size, 0));
      if (icon == nullptr) continue;
      icons.push_back({group, size, ReadIconPixels(icon)});
      DestroyIcon(icon);
    }
  }
  FreeLibrary(module);
  return icons;
}

void DrawLibrary(const std::wstring& out, const std::wstring& name, const std::wstring& path) {
  const std::vector<IconEntry> icons = LibraryIcons(path);
  int width = 8;
  int rowHeight = 0;
  for (const IconEntry& e : icons) {
    Save(e.pixels, out + L"\\icons_" + name + L"_" + std::to_wstring(e.group) + L"_" + std::to_wstring(e.size) + L".png");
  }
  // One row per group: each size once, and the sizes up to 32 also 4 times; the light half above the dark.
  std::vector<int> groups;
  for (const IconEntry& e : icons) {
    if (groups.empty() || groups.back() != e.group) groups.push_back(e.group);
  }
  for (int group : groups) {
    int w = 8;
    int h = 0;
    for (const IconEntry& e : icons) {
      if (e.group != group) continue;
      const int zoom = e.size <= 32 ? 4 : 1;
      w += e.size + 8 + (zoom > 1 ? e.size * zoom + 8 : 0);
      h = std::max(h, e.size * zoom);
    }
    width = std::max(width, w);
    rowHeight += h + 8;
  }
  Pixels sheet;
  sheet.width = width;
  sheet.height = rowHeight * 2 + 8;
  sheet.argb.assign(static_cast<size_t>(sheet.width) * sheet.height, kLight);
  Fill(sheet, 0, rowHeight + 4, sheet.width, rowHeight + 4, kDark);
  for (int half = 0; half < 2; ++half) {
    int y = 8 + half * (rowHeight + 4);
    for (int group : groups) {
      int x = 8;
      int h = 0;
      for (const IconEntry& e : icons) {
        if (e.group != group) continue;
        Blit(sheet, e.pixels, x, y, 1);
        x += e.size + 8;
        if (e.size <= 32) {
          Blit(sheet, e.pixels, x, y, 4);
          x += e.size * 4 + 8;
        }
        h = std::max(h, e.size <= 32 ? e.size * 4 : e.size);
      }
      y += h + 8;
    }
  }
  Save(sheet, out + L"\\icons_" + name + L".png");
}

// The menu of a query on item: its items' bitmaps, in menu order.
std::vector<Pixels> QueriedBitmaps(const std::wstring& menuDll, const std::wstring& item) {
  std::vector<Pixels> bitmaps;
  ServerLibrary library;
  if (!library.Load(menuDll)) return bitmaps;
  GUID clsid;
  ParseGuid(L"{C47E2B00-9D51-0003-0602-3F8A61E07B2D}", &clsid);
  IContextMenu* menu = nullptr;
  if (FAILED(library.CreateInstance(clsid, IID_IContextMenu, reinterpret_cast<void**>(&menu)))) return bitmaps;
  IShellExtInit* init = nullptr;
  menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
  IDataObject* data = MakeDropDataObject(item, true);
  init->Initialize(nullptr, data, nullptr);
  data->Release();
  init->Release();
  HMENU popup = CreatePopupMenu();
  menu->QueryContextMenu(popup, 0, 100, 0x7FFF, 0);
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info);
    bitmaps.push_back(BitmapPixels(info.hbmpItem));
  }
  DestroyMenu(popup);
  menu->Release();
  library.KeepLoaded();
  return bitmaps;
}

void DrawMenuBitmaps(const std::wstring& out, const std::wstring& menuDll, const std::wstring& item) {
  std::vector<Pixels> bitmaps = QueriedBitmaps(menuDll, item);
  // share, sync, remove from this, remove from all: the sync picture once, then remove and destroy.
  std::vector<Pixels> shown;
  if (bitmaps.size() >= 4) shown = {bitmaps[0], bitmaps[2], bitmaps[3]};
  const int cx = GetSystemMetrics(SM_CXMENUCHECK);
  const int cy = GetSystemMetrics(SM_CYMENUCHECK);
  HMODULE module = LoadLibraryExW(menuDll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  HICON stop = module ? static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(107), IMAGE_ICON, cx, cy, 0)) : nullptr;
  if (stop != nullptr) {
    shown.push_back(ReadIconPixels(stop));
    DestroyIcon(stop);
  }
  if (module != nullptr) FreeLibrary(module);
  constexpr int kZoom = 8;
  Pixels sheet;
  sheet.width = 8 + static_cast<int>(shown.size()) * (cx * kZoom + cx + 24);
  sheet.height = 2 * (cy * kZoom + 16) + 8;
  sheet.argb.assign(static_cast<size_t>(sheet.width) * sheet.height, kLight);
  Fill(sheet, 0, sheet.height / 2, sheet.width, sheet.height / 2, kDark);
  for (int half = 0; half < 2; ++half) {
    int x = 8;
    for (const Pixels& p : shown) {
      Blit(sheet, p, x, 8 + half * (sheet.height / 2), 1);
      Blit(sheet, p, x + cx + 8, 8 + half * (sheet.height / 2), kZoom);
      x += cx * kZoom + cx + 24;
    }
  }
  Save(sheet, out + L"\\menubitmaps.png");
}

// The shell's icon of a kind of item, by name and attributes only.
Pixels TypeIcon(const wchar_t* name, DWORD attributes, bool small) {
  SHFILEINFOW info = {};
  SHGetFileInfoW(name, attributes, &info, sizeof info,
                 SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (small ? SHGFI_SMALLICON : SHGFI_LARGEICON));
  Pixels pixels;
  if (info.hIcon != nullptr) {
    pixels = ReadIconPixels(info.hIcon);
    DestroyIcon(info.hIcon);
  }
  return pixels;
}

void DrawOverlays(const std::wstring& out, const std::wstring& badgeDll) {
  struct Kind {
    const wchar_t* name;
    DWORD attributes;
  };
  const Kind kinds[] = {{L"notes.txt", FILE_ATTRIBUTE_NORMAL},
                        {L"photo.jpg", FILE_ATTRIBUTE_NORMAL},
                        {L"setup.exe", FILE_ATTRIBUTE_NORMAL},
                        {L"Folder", FILE_ATTRIBUTE_DIRECTORY}};
  const int overlays[] = {103, 105, 106};  // done, read-only, read-write
  HMODULE badge = LoadLibraryExW(badgeDll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (badge == nullptr) return;
  Pixels sheet;
  sheet.width = 8 + 4 * (16 * 4 + 32 * 4 + 24);
  sheet.height = 8 + 2 * 3 * (32 * 4 + 8);
  sheet.argb.assign(static_cast<size_t>(sheet.width) * sheet.height, kLight);
  Fill(sheet, 0, sheet.height / 2, sheet.width, sheet.height / 2, kDark);
  for (int half = 0; half < 2; ++half) {
    for (int o = 0; o < 3; ++o) {
      const int y = 8 + half * (sheet.height / 2) + o * (32 * 4 + 8);
      int x = 8;
      for (const Kind& kind : kinds) {
        for (int size : {16, 32}) {
          Pixels picture = TypeIcon(kind.name, kind.attributes, size == 16);
          HICON overlay = static_cast<HICON>(LoadImageW(badge, MAKEINTRESOURCEW(overlays[o]), IMAGE_ICON, size, size, 0));
          if (overlay != nullptr && picture.width == size) {
            // Explorer draws the overlay over the whole item icon.
            const Pixels badgePixels = ReadIconPixels(overlay);
            Pixels composed = picture;
            for (size_t i = 0; i < composed.argb.size() && i < badgePixels.argb.size(); ++i) {
              const uint32_t top = badgePixels.argb[i];
              const uint32_t below = composed.argb[i];
              const uint32_t ta = top >> 24;
              const uint32_t ba = below >> 24;
              const uint32_t a = ta + ba * (255 - ta) / 255;
              if (a == 0) continue;
              uint32_t p = a << 24;
              for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t c = (((top >> shift) & 0xFF) * ta + ((below >> shift) & 0xFF) * ba * (255 - ta) / 255) / a;
                p |= (c > 255 ? 255 : c) << shift;
              }
              composed.argb[i] = p;
            }
            Blit(sheet, composed, x, y, 4);
          }
          if (overlay != nullptr) DestroyIcon(overlay);
          x += size * 4 + 8;
        }
        x += 8;
      }
    }
  }
  FreeLibrary(badge);
  Save(sheet, out + L"\\overlays.png");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: menu_gallery OUT_DIR [--menu=PATH] [--badge=PATH]\n");
    return 2;
  }
  const std::wstring out = argv[1];
  std::wstring menuDll = ExecutableDirectory() + L"\\Pemrickmenu.dll";
  std::wstring badgeDll = ExecutableDirectory() + L"\\Pemrickbadge.dll";
  for (int i = 2; i < argc; ++i) {
    if (std::wcsncmp(argv[i], L"--menu=", 7) == 0) menuDll = argv[i] + 7;
    if (std::wcsncmp(argv[i], L"--badge=", 8) == 0) badgeDll = argv[i] + 8;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  int status = 0;
  {
    MakeFolderChain(out);
    const std::wstring root = out + L"\\fixture\\Synchronised";
    const std::wstring item = root + L"\\Holiday photos";
    if (!MakeSharedFolder(root, IdentityRecord(2, 1, 0, CurrentUserUtf8())) || !MakeFolderChain(item)) {
      std::fprintf(stderr, "cannot make the fixture\n");
      status = 1;
    }
    DrawLibrary(out, L"Pemrickmenu", menuDll);
    DrawLibrary(out, L"Pemrickbadge", badgeDll);
    {
      StandIn app({L"--lifetime-ms=20000"});
      if (app.Ok() && app.WaitAnnounced(false)) {
        DrawMenuBitmaps(out, menuDll, item);
      } else {
        std::fprintf(stderr, "the stand-in did not announce its pipe: no menu bitmaps\n");
        status = 1;
      }
    }
    DrawOverlays(out, badgeDll);
    std::printf("select %ls\n", item.c_str());
  }
  Gdiplus::GdiplusShutdown(token);
  CoUninitialize();
  return status;
}
