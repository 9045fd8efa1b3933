// The pictures inside the built library: icon positions 0, 2 and 3 are the done, read-only and read-write
// badges that GetOverlayInfo names when no icon file lies beside the library.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/overlay/overlay_support.h"

namespace {

constexpr int kSize = 32;

struct Pixel {
  int r, g, b, a;
};

// The icon's 32-bit colour and alpha, top row first; empty when the icon has no colour bitmap.
std::vector<Pixel> IconPixels(HICON icon) {
  std::vector<Pixel> pixels;
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return pixels;
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = kSize;
  bmi.bmiHeader.biHeight = -kSize;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  std::vector<BYTE> bgra(kSize * kSize * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = info.hbmColor ? GetDIBits(dc, info.hbmColor, 0, kSize, bgra.data(), &bmi, DIB_RGB_COLORS) : 0;
  DeleteDC(dc);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (rows != kSize) return pixels;
  for (int i = 0; i < kSize * kSize; ++i) {
    pixels.push_back({bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i], bgra[4 * i + 3]});
  }
  return pixels;
}

struct Colour {
  int r, g, b;
};
constexpr Colour kGreen = {46, 160, 67};
constexpr Colour kDarkGrey = {51, 51, 51};
constexpr Colour kGrey = {128, 128, 128};

bool Near(const Pixel& p, const Colour& c) {
  return p.a > 200 && std::abs(p.r - c.r) < 24 && std::abs(p.g - c.g) < 24 && std::abs(p.b - c.b) < 24;
}

// Share of the quarter's pixels (0 upper left, 1 upper right, 2 lower left, 3 lower right) that are of the
// colour, and share that is opaque at all.
double Share(const std::vector<Pixel>& pixels, int quarter, const Colour* colour) {
  int hits = 0;
  const int x0 = (quarter % 2) * kSize / 2;
  const int y0 = (quarter / 2) * kSize / 2;
  for (int y = y0; y < y0 + kSize / 2; ++y) {
    for (int x = x0; x < x0 + kSize / 2; ++x) {
      const Pixel& p = pixels[y * kSize + x];
      hits += colour != nullptr ? Near(p, *colour) : p.a > 200;
    }
  }
  return hits / double(kSize * kSize / 4);
}

class IconsTest : public ::testing::Test {
 protected:
  std::vector<Pixel> Extract(int position) {
    HICON icon = nullptr;
    UINT id = 0;
    const UINT got = PrivateExtractIconsW(BadgeDllPath().c_str(), position, kSize, kSize, &icon, &id, 1, 0);
    EXPECT_EQ(1u, got) << "icon position " << position;
    std::vector<Pixel> pixels;
    if (got == 1 && icon != nullptr) {
      pixels = IconPixels(icon);
      DestroyIcon(icon);
    }
    EXPECT_EQ(static_cast<size_t>(kSize * kSize), pixels.size()) << "icon position " << position;
    return pixels;
  }
};

TEST_F(IconsTest, TheLibraryHoldsFourIconGroups) {
  EXPECT_EQ(4u, ExtractIconExW(BadgeDllPath().c_str(), -1, nullptr, nullptr, 0));
}

TEST_F(IconsTest, PositionZeroIsTheGreenDoneDisc) {
  const std::vector<Pixel> done = Extract(0);
  ASSERT_FALSE(done.empty());
  for (int quarter = 0; quarter < 4; ++quarter) {
    EXPECT_GT(Share(done, quarter, &kGreen), 0.4) << "quarter " << quarter;
  }
  EXPECT_EQ(0, done[0].a) << "the corner lies outside the disc";
}

TEST_F(IconsTest, PositionsTwoAndThreeAreTheCycleDiscWithAndWithoutTheReadOnlySquare) {
  const std::vector<Pixel> readOnly = Extract(2);
  const std::vector<Pixel> readWrite = Extract(3);
  ASSERT_FALSE(readOnly.empty());
  ASSERT_FALSE(readWrite.empty());
  for (const auto* pixels : {&readOnly, &readWrite}) {
    EXPECT_GT(Share(*pixels, 2, &kDarkGrey), 0.4) << "the disc in the lower left quarter";
    EXPECT_LT(Share(*pixels, 0, nullptr), 0.05) << "the upper half is empty";
    EXPECT_LT(Share(*pixels, 1, nullptr), 0.05) << "the upper half is empty";
  }
  EXPECT_GT(Share(readOnly, 3, &kGrey), 0.4) << "read-only: the grey square at the lower right";
  EXPECT_LT(Share(readWrite, 3, nullptr), 0.05) << "read-write: nothing at the lower right";
}

}  // namespace
