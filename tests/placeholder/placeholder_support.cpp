/*
 * Turns icons and bitmaps into pixel arrays that placeholder tests can compare. ShellSmallIcon
 * asks Windows directly, while FadedBaseIcon goes through the library's own base icon and fade, so
 * the first can check the second. RingPixel takes its position from the library's circle geometry,
 * and IsCached looks into the shared icon cache under its lock.
 */
#include "tests/placeholder/placeholder_support.h"

#include <shellapi.h>

#include <cmath>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/placeholder/baseicon.h"
#include "shellext/contextmenu/placeholder/fade.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/progresscircle.h"
#include "tests/common/librarytests.h"
#include "util/critsec.h"

Pixels ShellSmallIcon(const wchar_t* name, DWORD attributes) {
  SHFILEINFOW info{};
  SHGetFileInfoW(name, attributes, &info, sizeof info, 0x111);  // SHGFI_ICON | SHGFI_SMALLICON | attributes
  // SHGetFileInfoW leaves the returned icon to its caller to destroy, hence the owner.
  ScopedIcon icon(info.hIcon);
  return ReadIconPixels(icon.get());
}

Pixels FadedBaseIcon(const std::wstring& typeName, bool large, bool isFolder) {
  GdiplusBitmap base = GetBaseIcon(typeName, large, isFolder);
  FadeTowardsWhite(base.get());
  return ReadBitmapPixels(base.get());
}

uint32_t RingPixel(const Pixels& p, double degrees) {
  CircleGeometry g = CircleGeometryFor(p.width, p.height);
  const double centre = g.ringOffset + g.ringDiameter / 2.0;
  const double radius = g.ringDiameter / 2.0;
  const double a = degrees * 3.14159265358979 / 180.0;
  int x = static_cast<int>(std::floor(centre + radius * std::cos(a)));
  // Bitmap rows grow downwards, so -90 degrees, with sine -1, is the top of the ring.
  int y = static_cast<int>(std::floor(centre + radius * std::sin(a)));
  return p.At(x, y);
}

bool IsCached(const std::wstring& key) {
  CriticalSectionGuard guard(&IconCacheLock);
  return FindCachedBitmap(key) != nullptr;
}

int SmallIconSize() { return GetSystemMetrics(SM_CXSMICON); }

std::wstring MenuDllPath() {
  static const std::wstring path = LibraryUnderTest(L"Pemrickmenu.dll");
  return path;
}
