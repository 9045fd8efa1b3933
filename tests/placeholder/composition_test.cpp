// The pieces of a placeholder icon on known pixels: the fade, the cache keys, the progress circle and the
// bitmap-to-icon step.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/placeholder/bitmaptoicon.h"
#include "shellext/contextmenu/placeholder/fade.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/progresscircle.h"
#include "tests/common/iconpixels.h"
#include "tests/placeholder/placeholder_support.h"
#include "util/critsec.h"

namespace {

class CompositionTest : public ::testing::Test {
 protected:
  ScopedGdiplusUser gdiplus;
};

TEST(FadeTest, ChannelIsAQuarterColourAndThreeQuartersWhiteTruncated) {
  const struct {
    int in;
    int out;
  } rows[] = {{0, 191}, {1, 191}, {3, 192}, {4, 192}, {128, 223}, {200, 241}, {254, 254}, {255, 255}};
  for (const auto& row : rows) EXPECT_EQ(FadeChannel(static_cast<uint8_t>(row.in)), row.out) << row.in;
}

TEST_F(CompositionTest, FadeChangesColoursInPlaceAndKeepsAlpha) {
  Pixels p;
  p.width = 2;
  p.height = 2;
  p.argb = {0xFF000000u, 0x00000000u, 0x80FF8000u, 0xFFFFFFFFu};
  GdiplusBitmap bitmap(MakeBitmapFromPixels(p));
  ASSERT_TRUE(bitmap);
  FadeTowardsWhite(bitmap.get());
  Pixels out = ReadBitmapPixels(bitmap.get());
  EXPECT_EQ(out.At(0, 0), 0xFFBFBFBFu);  // black opaque -> (191, 191, 191)
  EXPECT_EQ(out.At(1, 0) >> 24, 0u);     // transparent stays transparent
  EXPECT_EQ(out.At(0, 1), 0x80FFDFBFu);  // 255 -> 255, 128 -> 223, 0 -> 191; alpha 128 kept
  EXPECT_EQ(out.At(1, 1), 0xFFFFFFFFu);
}

TEST(CacheKeyTest, TypeKeysRunFromTheLastPointAnywhereInThePath) {
  const struct {
    const wchar_t* typeName;
    bool large;
    const wchar_t* key;
  } rows[] = {
      {L"C:\\docs\\plan.docx", true, L".docxL"},
      {L"C:\\docs\\plan.docx", false, L".docxS"},
      {L"C:\\a.b\\README", true, L".b\\READMEL"},
      {L"C:\\docs\\README", true, L".L"},
      {L"C:\\docs\\b.DOCX", true, L".DOCXL"},
      {L"C:\\docs\\x.tar.gz", false, L".gzS"},
      {L"C:\\docs\\folder.gvp2fldr", true, L".gvp2fldrL"},
  };
  for (const auto& row : rows) EXPECT_EQ(MakeTypeCacheKey(row.typeName, row.large), row.key) << row.typeName;
}

TEST(CacheKeyTest, PlaceholdersShareATypeKeyAcrossFoldersButNotAcrossLetterCase) {
  EXPECT_EQ(MakeTypeCacheKey(L"C:\\one\\a.docx", true), MakeTypeCacheKey(L"D:\\two\\a.docx", true));
  EXPECT_NE(MakeTypeCacheKey(L"C:\\one\\a.docx", true), MakeTypeCacheKey(L"C:\\one\\b.DOCX", true));
  EXPECT_NE(MakeTypeCacheKey(L"C:\\one\\a.docx", true), MakeTypeCacheKey(L"C:\\one\\a.docx", false));
}

TEST(CacheKeyTest, StatusKeysAreSignedDecimalAndNeverLookLikeTypeKeys) {
  const struct {
    int32_t status;
    bool large;
    const wchar_t* key;
  } rows[] = {{0, true, L"0L"}, {35, false, L"35S"}, {100, true, L"100L"}, {-1, true, L"-1L"}, {-6, false, L"-6S"}};
  for (const auto& row : rows) {
    EXPECT_EQ(MakeStatusCacheKey(row.status, row.large), row.key) << row.status;
    EXPECT_NE(MakeStatusCacheKey(row.status, row.large)[0], L'.');
  }
}

TEST_F(CompositionTest, CacheReplacesAndClearsItsBitmaps) {
  ClearIconCache();
  {
    CriticalSectionGuard guard(&IconCacheLock);
    Gdiplus::GpBitmap* first = CacheBitmap(L"0L", MakeArgbBitmap(2, 2));
    EXPECT_EQ(FindCachedBitmap(L"0L"), first);
    Gdiplus::GpBitmap* second = CacheBitmap(L"0L", MakeArgbBitmap(3, 3));
    EXPECT_EQ(FindCachedBitmap(L"0L"), second);
    EXPECT_EQ(SizeOf(FindCachedBitmap(L"0L")).width, 3);
    EXPECT_EQ(FindCachedBitmap(L"0S"), nullptr);
  }
  EXPECT_EQ(IconCacheSize(), 1u);
  ClearIconCache();
  EXPECT_EQ(IconCacheSize(), 0u);
}

TEST(CircleGeometryTest, LargeAndSmallIcons) {
  const struct {
    int size;
    CircleGeometry g;
  } rows[] = {{256, {35, 179, 53, 143, 16, 24}}, {16, {2, 11, 3, 8, 1, 1.5f}}};
  for (const auto& row : rows) {
    CircleGeometry g = CircleGeometryFor(row.size, row.size);
    EXPECT_EQ(g.discOffset, row.g.discOffset) << row.size;
    EXPECT_EQ(g.discDiameter, row.g.discDiameter) << row.size;
    EXPECT_EQ(g.ringOffset, row.g.ringOffset) << row.size;
    EXPECT_EQ(g.ringDiameter, row.g.ringDiameter) << row.size;
    EXPECT_EQ(g.ringPen, row.g.ringPen) << row.size;
    EXPECT_EQ(g.arcPen, row.g.arcPen) << row.size;
  }
  EXPECT_EQ(ArcSweep(5), 18.0f);
  EXPECT_EQ(ArcSweep(50), 180.0f);
  EXPECT_EQ(ArcSweep(100), 360.0f);
}

constexpr uint32_t kGrey = kRingGrey;
constexpr uint32_t kBlue = kArcBlue;

TEST_F(CompositionTest, CircleAt256ShowsDiscRingAndArcForEachStatus) {
  // Angles on the ring: just after the top (-85), right (0), just before the bottom (85), bottom-left (135),
  // left (180) and just before the top (-100).
  const double angles[] = {-85, 0, 85, 135, 180, -100};
  const struct {
    int32_t status;
    uint32_t ring[6];
  } rows[] = {
      {0, {kGrey, kGrey, kGrey, kGrey, kGrey, kGrey}},
      {35, {kBlue, kBlue, kGrey, kGrey, kGrey, kGrey}},  // -92 to 34 degrees
      {50, {kBlue, kBlue, kBlue, kGrey, kGrey, kGrey}},  // -92 to 88 degrees
      {100, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}},
  };
  for (const auto& row : rows) {
    GdiplusBitmap overlay = MakeArgbBitmap(256, 256);
    DrawProgressCircle(overlay.get(), row.status);
    Pixels p = ReadBitmapPixels(overlay.get());
    ASSERT_EQ(p.width, 256);
    EXPECT_EQ(p.At(124, 124), kDiscWhite) << row.status;  // inside the ring: the disc alone
    EXPECT_EQ(p.At(40, 124), kDiscWhite) << row.status;   // between the disc's edge and the ring
    EXPECT_EQ(p.At(20, 124), 0u) << row.status;            // outside the disc
    EXPECT_EQ(p.At(0, 0), 0u) << row.status;
    EXPECT_EQ(p.At(255, 255), 0u) << row.status;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RingPixel(p, angles[i]), row.ring[i]) << row.status << " at " << angles[i];
  }
}

TEST_F(CompositionTest, CircleAt256ArcStartsTwoDegreesBeforeTheTopWithAPenHalfAsWideAgain) {
  // The ring's centre line is a circle about (124.5, 124.5) of radius 71.5; the ring's pen covers radii 63.5
  // to 79.5, the arc's 59.5 to 83.5. The arc begins on the radius at -92 degrees, which crosses the ring's
  // band between x 121.6 and 122.4 (at -90 degrees it would be x 124.5).
  const struct {
    int x;
    int y;
    uint32_t colour;
    const char* where;
  } rows[] = {
      {123, 56, kBlue, "on the ring's band between -92 and -90 degrees"},
      {121, 56, kGrey, "on the ring's band before the arc begins"},
      {123, 43, kBlue, "above the ring's band, in the arc's, where it begins"},
      {121, 43, kDiscWhite, "above the ring's band before the arc begins"},
      {206, 124, kBlue, "at 0 degrees, radius 82: the arc's band beyond the ring's"},
      {185, 124, kBlue, "at 0 degrees, radius 61: the arc's band inside the ring's"},
      {43, 124, kDiscWhite, "at 180 degrees, radius 82: no arc, outside the ring"},
      {47, 124, kGrey, "at 180 degrees, radius 78: the ring"},
      {60, 124, kGrey, "at 180 degrees, radius 65: the ring"},
      {64, 124, kDiscWhite, "at 180 degrees, radius 61: no arc, inside the ring"},
  };
  GdiplusBitmap overlay = MakeArgbBitmap(256, 256);
  DrawProgressCircle(overlay.get(), 35);
  Pixels p = ReadBitmapPixels(overlay.get());
  ASSERT_EQ(p.width, 256);
  for (const auto& row : rows) {
    EXPECT_EQ(p.At(row.x, row.y), row.colour) << "(" << row.x << ", " << row.y << ") " << row.where;
  }
}

TEST_F(CompositionTest, CircleAt16ShowsDiscRingAndArc) {
  const struct {
    int32_t status;
    uint32_t right;   // 0 degrees
    uint32_t lowerLeft;  // 135 degrees (at 16 pixels the end of a half arc, 88 degrees, still covers the bottom)
    uint32_t left;    // 180 degrees
  } rows[] = {{0, kGrey, kGrey, kGrey}, {35, kBlue, kGrey, kGrey}, {50, kBlue, kGrey, kGrey}, {100, kBlue, kBlue, kBlue}};
  for (const auto& row : rows) {
    GdiplusBitmap overlay = MakeArgbBitmap(16, 16);
    DrawProgressCircle(overlay.get(), row.status);
    Pixels p = ReadBitmapPixels(overlay.get());
    ASSERT_EQ(p.width, 16);
    EXPECT_EQ(p.At(7, 7), kDiscWhite) << row.status;
    EXPECT_EQ(p.At(0, 0), 0u) << row.status;
    EXPECT_EQ(p.At(15, 15), 0u) << row.status;
    EXPECT_EQ(RingPixel(p, 0), row.right) << row.status;
    EXPECT_EQ(RingPixel(p, 135), row.lowerLeft) << row.status;
    EXPECT_EQ(RingPixel(p, 180), row.left) << row.status;
  }
}

TEST_F(CompositionTest, NegativeStatusOrNoBitmapDrawsNothing) {
  GdiplusBitmap overlay = MakeArgbBitmap(16, 16);
  DrawProgressCircle(overlay.get(), -6);
  DrawProgressCircle(overlay.get(), -1);
  DrawProgressCircle(nullptr, 50);
  Pixels p = ReadBitmapPixels(overlay.get());
  for (uint32_t pixel : p.argb) ASSERT_EQ(pixel, 0u);
}

TEST_F(CompositionTest, BitmapToIconKeepsPixelsUprightWithAlpha) {
  Pixels p = SolidPixels(256, 256, 0x00000000u);
  p.argb[0] = 0xFF112233u;                  // top-left
  p.argb[255] = 0x80445566u;                // top-right
  p.argb[255 * 256] = 0x40778899u;          // bottom-left
  p.argb[256 * 256 - 1] = 0xFFAABBCCu;      // bottom-right
  GdiplusBitmap bitmap(MakeBitmapFromPixels(p));
  ScopedIcon icon(BitmapToIcon(bitmap.get()));
  ASSERT_TRUE(icon);
  EXPECT_EQ(IconColourBits(icon.get()), 32);
  Pixels out = ReadIconPixels(icon.get());
  ASSERT_EQ(out.width, 256);
  ASSERT_EQ(out.height, 256);
  EXPECT_EQ(out.At(0, 0), 0xFF112233u);
  EXPECT_EQ(out.At(255, 0), 0x80445566u);
  EXPECT_EQ(out.At(0, 255), 0x40778899u);
  EXPECT_EQ(out.At(255, 255), 0xFFAABBCCu);
  EXPECT_EQ(out.At(100, 100), 0u);
  EXPECT_EQ(BitmapToIcon(nullptr), nullptr);
}

TEST_F(CompositionTest, BitmapToIconOfAnotherPixelFormatGivesAWhiteIcon) {
  GdiplusBitmap bitmap = MakeBitmap(4, 3, PixelFormat24bppRGB);
  ScopedIcon icon(BitmapToIcon(bitmap.get()));
  ASSERT_TRUE(icon);
  Pixels out = ReadIconPixels(icon.get());
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 3);
  for (uint32_t pixel : out.argb) EXPECT_EQ(pixel, 0xFFFFFFFFu);
}

}  // namespace
