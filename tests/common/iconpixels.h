// Icons and bitmaps with known pixels for the drawing tests, and their pixels read back, through plain GDI
// and GDI+ calls independent of the libraries under test. Pixels are 32-bit words 0xAARRGGBB, top row first.
#pragma once

#include "core/stdafx.h"

#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <vector>

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row by row from the top
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// An icon whose colour image is a 32-bit DIB holding pixels exactly (its alpha included) and whose AND mask has
// a bit set wherever maskSet holds true (empty: no bit set). Null on failure; the caller destroys it.
HICON MakeIconFromPixels(const Pixels& pixels, const std::vector<bool>& maskSet = {});
// An icon whose colour image is a 24-bit DIB (no alpha channel at all) of the pixels' colours, with the mask.
HICON MakeIconWithoutAlpha(const Pixels& pixels, const std::vector<bool>& maskSet);

// The pixels of a GDI bitmap as a 32-bit image (alpha as stored), read with GetDIBits; empty on failure.
Pixels ReadGdiBitmapPixels(HBITMAP bitmap);
// The colour pixels of an icon, as ReadGdiBitmapPixels reads them; empty on failure.
Pixels ReadIconPixels(HICON icon);
// The bits per pixel of an icon's colour image; 0 without one.
int IconColourBits(HICON icon);
// The pixels of a GDI+ bitmap read as 32-bit ARGB; empty on failure.
Pixels ReadBitmapPixels(Gdiplus::GpBitmap* bitmap);
// A new 32-bit ARGB GDI+ bitmap holding the pixels; the caller disposes of it (GdipDisposeImage).
Gdiplus::GpBitmap* MakeBitmapFromPixels(const Pixels& pixels);
// Writes the bitmap to a PNG file with GDI+'s PNG encoder.
bool SaveBitmapAsPng(Gdiplus::GpBitmap* bitmap, const wchar_t* path);

// A w x h image of one colour.
Pixels SolidPixels(int width, int height, uint32_t argb);
