#include "tests/common/iconpixels.h"

#include <cstring>
#include <cwchar>

using namespace Gdiplus;

namespace {

HBITMAP MakeDib(int width, int height, int bits, void** data) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, data, nullptr, 0);
  ReleaseDC(nullptr, screen);
  return dib;
}

HBITMAP MakeMask(int width, int height, const std::vector<bool>& maskSet) {
  // Rows of a monochrome bitmap are padded to 16 bits.
  const int stride = ((width + 15) / 16) * 2;
  std::vector<BYTE> bits(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + x;
      if (i < maskSet.size() && maskSet[i]) bits[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
    }
  }
  return CreateBitmap(width, height, 1, 1, bits.data());
}

HICON MakeIcon(HBITMAP colour, HBITMAP mask) {
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = (colour != nullptr && mask != nullptr) ? CreateIconIndirect(&info) : nullptr;
  if (colour != nullptr) DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace

Pixels SolidPixels(int width, int height, uint32_t argb) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), argb);
  return p;
}

HICON MakeIconFromPixels(const Pixels& pixels, const std::vector<bool>& maskSet) {
  void* data = nullptr;
  HBITMAP colour = MakeDib(pixels.width, pixels.height, 32, &data);
  if (colour != nullptr) std::memcpy(data, pixels.argb.data(), pixels.argb.size() * 4);
  return MakeIcon(colour, MakeMask(pixels.width, pixels.height, maskSet));
}

HICON MakeIconWithoutAlpha(const Pixels& pixels, const std::vector<bool>& maskSet) {
  void* data = nullptr;
  HBITMAP colour = MakeDib(pixels.width, pixels.height, 24, &data);
  if (colour != nullptr) {
    const int stride = ((pixels.width * 3 + 3) / 4) * 4;
    BYTE* bytes = static_cast<BYTE*>(data);
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        uint32_t c = pixels.At(x, y);
        BYTE* p = bytes + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        p[0] = static_cast<BYTE>(c);
        p[1] = static_cast<BYTE>(c >> 8);
        p[2] = static_cast<BYTE>(c >> 16);
      }
    }
  }
  return MakeIcon(colour, MakeMask(pixels.width, pixels.height, maskSet));
}

int IconColourBits(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  int bits = 0;
  if (info.hbmColor != nullptr) {
    BITMAP bm{};
    if (GetObjectW(info.hbmColor, sizeof bm, &bm) != 0) bits = bm.bmBitsPixel;
    DeleteObject(info.hbmColor);
  }
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return bits;
}

Pixels ReadGdiBitmapPixels(HBITMAP bitmap) {
  Pixels p;
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof bm, &bm) == 0) return p;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> argb(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
  HDC screen = GetDC(nullptr);
  if (GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), argb.data(), &bi, DIB_RGB_COLORS) ==
      bm.bmHeight) {
    p.width = bm.bmWidth;
    p.height = bm.bmHeight;
    p.argb = std::move(argb);
  }
  ReleaseDC(nullptr, screen);
  return p;
}

Pixels ReadIconPixels(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return Pixels();
  Pixels p = ReadGdiBitmapPixels(info.hbmColor);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return p;
}

Pixels ReadBitmapPixels(GpBitmap* bitmap) {
  Pixels p;
  UINT width = 0;
  UINT height = 0;
  if (bitmap == nullptr || DllExports::GdipGetImageWidth(bitmap, &width) != Ok ||
      DllExports::GdipGetImageHeight(bitmap, &height) != Ok) {
    return p;
  }
  GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  BitmapData data{};
  if (DllExports::GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.argb.resize(static_cast<size_t>(width) * height);
  for (UINT y = 0; y < height; ++y) {
    std::memcpy(&p.argb[static_cast<size_t>(y) * width], static_cast<BYTE*>(data.Scan0) + y * data.Stride,
                width * 4);
  }
  DllExports::GdipBitmapUnlockBits(bitmap, &data);
  return p;
}

GpBitmap* MakeBitmapFromPixels(const Pixels& pixels) {
  GpBitmap* bitmap = nullptr;
  if (DllExports::GdipCreateBitmapFromScan0(pixels.width, pixels.height, 0, PixelFormat32bppARGB, nullptr,
                                            &bitmap) != Ok) {
    return nullptr;
  }
  GpRect all(0, 0, pixels.width, pixels.height);
  BitmapData data{};
  if (DllExports::GdipBitmapLockBits(bitmap, &all, ImageLockModeWrite, PixelFormat32bppARGB, &data) == Ok) {
    for (int y = 0; y < pixels.height; ++y) {
      std::memcpy(static_cast<BYTE*>(data.Scan0) + y * data.Stride, &pixels.argb[static_cast<size_t>(y) * pixels.width],
                  static_cast<size_t>(pixels.width) * 4);
    }
    DllExports::GdipBitmapUnlockBits(bitmap, &data);
  }
  return bitmap;
}

bool SaveBitmapAsPng(GpBitmap* bitmap, const wchar_t* path) {
  UINT count = 0;
  UINT size = 0;
  if (DllExports::GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
  std::vector<BYTE> buffer(size);
  ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (DllExports::GdipGetImageEncoders(count, size, codecs) != Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType != nullptr && wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      return DllExports::GdipSaveImageToFile(bitmap, path, &codecs[i].Clsid, nullptr) == Ok;
    }
  }
  return false;
}
