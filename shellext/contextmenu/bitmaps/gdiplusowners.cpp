#include "shellext/contextmenu/bitmaps/gdiplusowners.h"

using namespace Gdiplus;

GdiplusBitmap MakeBitmap(int width, int height, PixelFormat format) {
  GpBitmap* bitmap = nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  if (DllExports::GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap) != Ok) {
    return nullptr;
  }
  return GdiplusBitmap(bitmap);
}

GdiplusGraphics GraphicsOf(GpBitmap* bitmap) {
  GpGraphics* graphics = nullptr;
  if (bitmap == nullptr || DllExports::GdipGetImageGraphicsContext(bitmap, &graphics) != Ok) return nullptr;
  return GdiplusGraphics(graphics);
}

BitmapSize SizeOf(GpBitmap* bitmap) {
  BitmapSize size;
  UINT width = 0;
  UINT height = 0;
  if (bitmap == nullptr || DllExports::GdipGetImageWidth(bitmap, &width) != Ok ||
      DllExports::GdipGetImageHeight(bitmap, &height) != Ok) {
    return size;
  }
  size.width = static_cast<int>(width);
  size.height = static_cast<int>(height);
  return size;
}

LockedPixels::LockedPixels(GpBitmap* bitmap, UINT lockMode, PixelFormat format) : bitmap_(bitmap) {
  BitmapSize size = SizeOf(bitmap);
  if (size.width == 0 || size.height == 0) return;
  GpRect all(0, 0, size.width, size.height);
  locked_ = DllExports::GdipBitmapLockBits(bitmap, &all, lockMode, format, &data_) == Ok;
}

LockedPixels::~LockedPixels() {
  if (locked_) DllExports::GdipBitmapUnlockBits(bitmap_, &data_);
}
