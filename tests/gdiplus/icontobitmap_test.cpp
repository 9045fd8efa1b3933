#include <gtest/gtest.h>

#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/bitmaps/icontobitmap.h"
#include "tests/common/iconpixels.h"

namespace {

// A 3 x 2 picture with a different pixel in every place, so a flipped or shifted copy shows.
Pixels Sample(uint32_t alphaMask) {
  Pixels p;
  p.width = 3;
  p.height = 2;
  p.argb = {0xFF0000FFu, 0x80FF0000u, 0x0000FF00u, 0x40102030u, 0xFFFFFFFFu, 0xC0808080u};
  for (uint32_t& pixel : p.argb) pixel &= alphaMask;
  return p;
}

class IconToBitmapTest : public ::testing::Test {
 protected:
  ScopedGdiplusUser gdiplus;
};

TEST_F(IconToBitmapTest, AlphaIconKeepsEveryPixelAndIgnoresTheMask) {
  Pixels source = Sample(0xFFFFFFFFu);
  // The mask claims the opaque first pixel is transparent: with an alpha channel the alpha wins.
  ScopedIcon icon(MakeIconFromPixels(source, {true, false, false, false, false, false}));
  ASSERT_TRUE(icon);
  GdiplusBitmap bitmap = IconToBitmap(icon.get());
  ASSERT_TRUE(bitmap);
  Pixels out = ReadBitmapPixels(bitmap.get());
  ASSERT_EQ(out.width, 3);
  ASSERT_EQ(out.height, 2);
  EXPECT_EQ(out.argb, source.argb);
}

TEST_F(IconToBitmapTest, IconWithoutAlphaTakesTransparencyFromItsMask) {
  const std::vector<bool> mask = {true, false, false, false, true, false};
  struct Case {
    const char* name;
    bool noAlphaChannel;  // 24-bit colour image rather than 32-bit with every alpha 0
  };
  const Case cases[] = {{"32-bit, alpha all 0", false}, {"24-bit", true}};
  for (const Case& c : cases) {
    Pixels colours = Sample(0x00FFFFFFu);
    ScopedIcon icon(c.noAlphaChannel ? MakeIconWithoutAlpha(colours, mask) : MakeIconFromPixels(colours, mask));
    ASSERT_TRUE(icon) << c.name;
    Pixels out = ReadBitmapPixels(IconToBitmap(icon.get()).get());
    ASSERT_EQ(out.argb.size(), 6u) << c.name;
    for (size_t i = 0; i < 6; ++i) {
      uint32_t alpha = out.argb[i] >> 24;
      EXPECT_EQ(alpha, mask[i] ? 0u : 255u) << c.name << " pixel " << i;
      if (!mask[i]) {
        EXPECT_EQ(out.argb[i] & 0xFFFFFFu, colours.argb[i]) << c.name << " pixel " << i;
      }
    }
  }
}

TEST_F(IconToBitmapTest, MonochromeIconGivesBlackAndWhiteWhereTheMaskLetsItShow) {
  // 8 x 1: AND bits 1100 0000, XOR bits 1010 1010 (each row padded to 16 bits).
  const BYTE andBits[] = {0xC0, 0x00};
  const BYTE xorBits[] = {0xAA, 0x00};
  ScopedIcon icon(CreateIcon(nullptr, 8, 1, 1, 1, andBits, xorBits));
  ASSERT_TRUE(icon);
  Pixels out = ReadBitmapPixels(IconToBitmap(icon.get()).get());
  ASSERT_EQ(out.width, 8);
  ASSERT_EQ(out.height, 1);
  const uint32_t expected[] = {0, 0, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.At(x, 0), expected[x]) << "x " << x;
}

TEST_F(IconToBitmapTest, NoIconGivesNoBitmap) { EXPECT_FALSE(IconToBitmap(nullptr)); }

}  // namespace
