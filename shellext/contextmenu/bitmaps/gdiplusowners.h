// RAII owners of GDI+ objects made through the flat API: bitmaps, graphics, pens and brushes. The flat API is
// used rather than the wrapper classes because their allocation reports failure by a null pointer from an
// operator new that promises never to return one, and a failed wrapper constructor still leaves an object.
#pragma once

#include "core/stdafx.h"

#include <objidl.h>

#include <gdiplus.h>

#include <memory>

struct GdiplusImageDeleter {
  void operator()(Gdiplus::GpImage* image) const noexcept { Gdiplus::DllExports::GdipDisposeImage(image); }
};
struct GdiplusGraphicsDeleter {
  void operator()(Gdiplus::GpGraphics* graphics) const noexcept { Gdiplus::DllExports::GdipDeleteGraphics(graphics); }
};
struct GdiplusPenDeleter {
  void operator()(Gdiplus::GpPen* pen) const noexcept { Gdiplus::DllExports::GdipDeletePen(pen); }
};
struct GdiplusBrushDeleter {
  void operator()(Gdiplus::GpBrush* brush) const noexcept { Gdiplus::DllExports::GdipDeleteBrush(brush); }
};

// The one owner of a GDI+ bitmap; null means no bitmap.
using GdiplusBitmap = std::unique_ptr<Gdiplus::GpBitmap, GdiplusImageDeleter>;
using GdiplusGraphics = std::unique_ptr<Gdiplus::GpGraphics, GdiplusGraphicsDeleter>;
using GdiplusPen = std::unique_ptr<Gdiplus::GpPen, GdiplusPenDeleter>;
using GdiplusBrush = std::unique_ptr<Gdiplus::GpSolidFill, GdiplusBrushDeleter>;

// A new w x h bitmap in the pixel format, made without pixel data so every pixel is 0 (fully transparent);
// null on failure.
GdiplusBitmap MakeBitmap(int width, int height, Gdiplus::PixelFormat format);
// The same in 32-bit ARGB (not premultiplied).
inline GdiplusBitmap MakeArgbBitmap(int width, int height) { return MakeBitmap(width, height, PixelFormat32bppARGB); }

// A graphics object that draws on bitmap, at GDI+'s default settings; null on failure.
GdiplusGraphics GraphicsOf(Gdiplus::GpBitmap* bitmap);

// Width and height of a bitmap; 0 and 0 for null or on failure.
struct BitmapSize {
  int width = 0;
  int height = 0;
};
BitmapSize SizeOf(Gdiplus::GpBitmap* bitmap);

// Locks all pixels of a bitmap in a pixel format for the life of the object; locked() says whether it worked.
// Row y starts at Row(y), which follows the locked data's stride (negative for bottom-up data).
class LockedPixels {
 public:
  LockedPixels(Gdiplus::GpBitmap* bitmap, UINT lockMode, Gdiplus::PixelFormat format);
  ~LockedPixels();
  LockedPixels(const LockedPixels&) = delete;
  LockedPixels& operator=(const LockedPixels&) = delete;

  bool locked() const { return locked_; }
  int width() const { return static_cast<int>(data_.Width); }
  int height() const { return static_cast<int>(data_.Height); }
  Gdiplus::PixelFormat format() const { return data_.PixelFormat; }
  uint32_t* Row(int y) const {
    return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data_.Scan0) + static_cast<ptrdiff_t>(y) * data_.Stride);
  }

 private:
  Gdiplus::GpBitmap* bitmap_;
  Gdiplus::BitmapData data_{};
  bool locked_ = false;
};
