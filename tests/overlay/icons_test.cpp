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

// Explorer draws an overlay over the whole item icon: every badge keeps to the lower-left quarter (the
// read-only one adds its square at the lower right), so the item's own picture stays visible, and each has a
// light rim that shows it on dark icons.
TEST_F(IconsTest, PositionZeroIsTheGreenDoneDiscInTheLowerLeftQuarter) {
  const std::vector<Pixel> done = Extract(0);
  ASSERT_FALSE(done.empty());
  EXPECT_GT(Share(done, 2, &kGreen), 0.3) << "the disc in the lower left quarter";
  for (int quarter : {0, 1, 3}) EXPECT_LT(Share(done, quarter, nullptr), 0.05) << "quarter " << quarter;
}

bool Light(const Pixel& p) { return p.a > 128 && p.r > 200 && p.g > 200 && p.b > 200; }

TEST_F(IconsTest, PositionsTwoAndThreeAreTheCycleDiscWithAndWithoutTheReadOnlySquare) {
  const std::vector<Pixel> readOnly = Extract(2);
  const std::vector<Pixel> readWrite = Extract(3);
  ASSERT_FALSE(readOnly.empty());
  ASSERT_FALSE(readWrite.empty());
  for (const auto* pixels : {&readOnly, &readWrite}) {
    EXPECT_GT(Share(*pixels, 2, &kDarkGrey), 0.15) << "the disc in the lower left quarter";
    EXPECT_LT(Share(*pixels, 0, nullptr), 0.05) << "the upper half is empty";
    EXPECT_LT(Share(*pixels, 1, nullptr), 0.05) << "the upper half is empty";
  }
  EXPECT_GT(Share(readOnly, 3, &kGrey), 0.25) << "read-only: the grey square at the lower right";
  EXPECT_LT(Share(readWrite, 3, nullptr), 0.05) << "read-write: nothing at the lower right";
}

TEST_F(IconsTest, EveryBadgeHasALightRim) {
  for (int position : {0, 2, 3}) {
    const std::vector<Pixel> pixels = Extract(position);
    ASSERT_FALSE(pixels.empty());
    // The lowest and the leftmost pixel of the disc, whose centre is (8, 24).
    EXPECT_TRUE(Light(pixels[31 * kSize + 8])) << "position " << position;
    EXPECT_TRUE(Light(pixels[24 * kSize + 0])) << "position " << position;
  }
}

}  // namespace
