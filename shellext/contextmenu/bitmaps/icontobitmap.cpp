#include "shellext/contextmenu/bitmaps/icontobitmap.h"

#include <algorithm>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"

using namespace Gdiplus;

namespace {

// The pixels of a bitmap as top-down 32-bit words (blue, green, red, alpha bytes); height rows of width each.
// For a 1-bit bitmap each word is 0x00FFFFFF where the bit is set and 0 where it is clear. False on failure.
bool ReadPixels(HBITMAP bitmap, int width, int height, std::vector<uint32_t>& pixels) {
  ScopedScreenDc screen;
  if (screen.get() == nullptr) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) ==
         height;
}

}  // namespace

GdiplusBitmap IconToBitmap(HICON icon) {
  if (icon == nullptr) return nullptr;
  ICONINFO iconInfo{};
  if (!GetIconInfo(icon, &iconInfo)) return nullptr;
  ScopedBitmap colour(iconInfo.hbmColor);
  ScopedBitmap mask(iconInfo.hbmMask);
  if (!mask) return nullptr;

  BITMAP maskInfo{};
  if (GetObjectW(mask.get(), sizeof maskInfo, &maskInfo) == 0) return nullptr;
  int width = maskInfo.bmWidth;
  // A monochrome icon stacks its AND mask over its XOR image in one bitmap of twice the height.
  int height = colour ? maskInfo.bmHeight : maskInfo.bmHeight / 2;
  if (colour) {
    BITMAP colourInfo{};
    if (GetObjectW(colour.get(), sizeof colourInfo, &colourInfo) == 0) return nullptr;
    width = colourInfo.bmWidth;
    height = colourInfo.bmHeight;
  }
  if (width <= 0 || height <= 0) return nullptr;

  std::vector<uint32_t> pixels;
  std::vector<uint32_t> maskPixels;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (colour) {
    if (!ReadPixels(colour.get(), width, height, pixels)) return nullptr;
    bool anyAlpha = false;
    for (uint32_t pixel : pixels) {
      if ((pixel & 0xFF000000u) != 0) {
        anyAlpha = true;
        break;
      }
    }
    if (!anyAlpha) {
      if (!ReadPixels(mask.get(), width, height, maskPixels)) return nullptr;
      for (size_t i = 0; i < count; ++i) {
        pixels[i] = (maskPixels[i] & 0x00FFFFFFu) != 0 ? (pixels[i] & 0x00FFFFFFu) : (pixels[i] | 0xFF000000u);
      }
    }
  } else {
    if (!ReadPixels(mask.get(), width, height * 2, maskPixels)) return nullptr;
    pixels.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
      bool transparent = (maskPixels[i] & 0x00FFFFFFu) != 0;
      uint32_t image = maskPixels[i + count] & 0x00FFFFFFu;
      // Where the AND bit is set the screen shows through (or is inverted): nothing of the icon is drawn there.
      pixels[i] = transparent ? 0 : (image | 0xFF000000u);
    }
  }

  GdiplusBitmap result = MakeArgbBitmap(width, height);
  if (!result) return nullptr;
  LockedPixels target(result.get(), ImageLockModeWrite, PixelFormat32bppARGB);
  if (!target.locked()) return nullptr;
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    std::copy(source, source + width, target.Row(y));
  }
  return result;
}
