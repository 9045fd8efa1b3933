#include "shellext/contextmenu/placeholder/bitmaptoicon.h"

#include <cstring>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"

using namespace Gdiplus;

HICON BitmapToIcon(GpBitmap* bitmap) {
  if (bitmap == nullptr) return nullptr;
  const BitmapSize size = SizeOf(bitmap);
  const int w = size.width;
  const int h = size.height;
  if (w <= 0 || h <= 0) return nullptr;

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(BITMAPV5HEADER);
  header.bV5Width = w;
  header.bV5Height = h;  // positive: rows bottom-up
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  ScopedBitmap dib;
  {
    ScopedScreenDc screen;
    if (screen.get() == nullptr) return nullptr;
    dib.reset(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                               nullptr, 0));
    if (!dib || bits == nullptr) return nullptr;
    ScopedMemoryDc memory(CreateCompatibleDC(screen.get()));
    if (!memory) return nullptr;
    ScopedSelection selection(memory.get(), dib.get());
    if (selection.ok()) PatBlt(memory.get(), 0, 0, w, h, WHITENESS);
    GdiFlush();
  }

  PixelFormat own = 0;
  DllExports::GdipGetImagePixelFormat(bitmap, &own);
  if (own == PixelFormat32bppARGB) {
    LockedPixels pixels(bitmap, ImageLockModeRead, own);
    if (pixels.locked()) {
      uint32_t* target = static_cast<uint32_t*>(bits);
      for (int y = h - 1; y >= 0; --y) {
        std::memcpy(target, pixels.Row(y), static_cast<size_t>(w) * 4);
        target += w;
      }
    }
  }

  // An all-zero AND mask: the alpha channel alone decides what shows.
  const size_t maskStride = static_cast<size_t>((w + 15) / 16) * 2;
  std::vector<BYTE> maskBits(maskStride * static_cast<size_t>(h), 0);
  ScopedBitmap mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
  if (!mask) return nullptr;

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = dib.get();
  return CreateIconIndirect(&info);
}
