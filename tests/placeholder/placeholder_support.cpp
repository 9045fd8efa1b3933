#include "tests/placeholder/placeholder_support.h"

#include <cmath>

#include "shellext/contextmenu/placeholder/baseicon.h"
#include "shellext/contextmenu/placeholder/fade.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/progresscircle.h"
#include "util/critsec.h"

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
  int y = static_cast<int>(std::floor(centre + radius * std::sin(a)));
  return p.At(x, y);
}

bool IsCached(const std::wstring& key) {
  CriticalSectionGuard guard(&IconCacheLock);
  return FindCachedBitmap(key) != nullptr;
}

int SmallIconSize() { return GetSystemMetrics(SM_CXSMICON); }

std::wstring MenuDllPath() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring path;
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.rfind(L"--dll=", 0) == 0) path = arg.substr(6);
  }
  if (argv != nullptr) LocalFree(argv);
  if (path.empty()) {
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    path = self;
    path = path.substr(0, path.rfind(L'\\') + 1) + L"Pemrickmenu.dll";
  }
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}
