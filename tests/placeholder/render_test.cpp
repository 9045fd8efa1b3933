// Whole placeholder icons composed from real placeholders and synchronised folders on disk.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/renderplaceholder.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tests/placeholder/placeholder_support.h"

namespace {

constexpr int64_t kFileType = 1;
constexpr int64_t kFolderType = 2;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    // The cache outlives a single test; entries left by an earlier one would falsify the IsCached
    // and IconCacheSize checks.
    ClearIconCache();
  }
  void TearDown() override { ClearIconCache(); }

  // A placeholder at relative with a status record (none when status is absent).
  std::wstring Placeholder(const std::wstring& relative, bool withStatus = false, int64_t status = 0,
                           int64_t type = kFileType) {
    std::wstring path = tree.Path(relative);
    EXPECT_TRUE(MakePlaceholder(path));
    if (withStatus) {
      EXPECT_TRUE(WriteStatusRecord(path, StatusRecord(status, type)));
    }
    return path;
  }
  Pixels Render(const std::wstring& path, bool large) {
    ScopedIcon icon(RenderPlaceholderIcon(path.c_str(), path, large));
    return ReadIconPixels(icon.get());
  }
  // The placeholder's path without ".qvph": what its type icon is looked up by.
  static std::wstring TypeName(const std::wstring& path) { return path.substr(0, path.size() - 5); }

  // Constructed before SetUp and destroyed after TearDown, so ClearIconCache drops the cached
  // bitmaps while this GDI+ user still exists.
  ScopedGdiplusUser gdiplus;
  TempTree tree{L"render"};
};

TEST_F(RenderTest, NoProgressInASelectiveFolderShowsTheFadedIconAlone) {
  // The second value of the identity record is 1 here and 0 in the test of the "full" folder; that
  // alone makes a missing status show no circle.
  ASSERT_TRUE(MakeSharedFolder(tree.Path(L"sel"), IdentityRecord(2, 1, 0, CurrentUserUtf8())));
  const std::wstring path = Placeholder(L"sel\\notes.txt.qvph");
  for (bool large : {true, false}) {
    Pixels icon = Render(path, large);
    Pixels faded = FadedBaseIcon(TypeName(path), large, false);
    ASSERT_FALSE(faded.argb.empty());
    EXPECT_EQ(icon.width, large ? 256 : SmallIconSize());
    EXPECT_EQ(icon.argb, faded.argb) << "large " << large;
    // Neither key may appear: an overlay cached for 0 or -1 would mean that a circle was composed
    // for a placeholder without a status record.
    EXPECT_FALSE(IsCached(MakeStatusCacheKey(0, large)));
    EXPECT_FALSE(IsCached(MakeStatusCacheKey(-1, large)));
  }
  EXPECT_TRUE(IsCached(L".txtL"));
  EXPECT_TRUE(IsCached(L".txtS"));
  // Recorded progress in the same folder, even 0, gets its circle.
  Pixels started = Render(Placeholder(L"sel\\started.txt.qvph", true, 0), true);
  // Fatal, because RingPixel derives its coordinates from the size of the icon and means nothing
  // if rendering failed.
  ASSERT_EQ(started.width, 256);
  EXPECT_EQ(RingPixel(started, -90), kRingGrey);
  EXPECT_TRUE(IsCached(L"0L"));
}

TEST_F(RenderTest, NoProgressElsewhereDrawsTheEmptyCircleOfStatusZero) {
  ASSERT_TRUE(MakeSharedFolder(tree.Path(L"full"), IdentityRecord(2, 0, 0, CurrentUserUtf8())));
  const std::wstring inFull = Placeholder(L"full\\notes.txt.qvph");
  const std::wstring outside = Placeholder(L"loose\\notes.txt.qvph");
  for (const std::wstring& path : {inFull, outside}) {
    // Both paths lead to the same keys, so without clearing, the "0L" found for the second path
    // could stem from the first.
    ClearIconCache();
    Pixels icon = Render(path, true);
    Pixels faded = FadedBaseIcon(TypeName(path), true, false);
    ASSERT_EQ(icon.width, 256);
    EXPECT_EQ(RingPixel(icon, -90), kRingGrey);
    EXPECT_EQ(RingPixel(icon, 45), kRingGrey);
    // White blended over white changes nothing, so this point must be one where the faded type
    // icon is not already white.
    EXPECT_NE(icon.At(124, 124), faded.At(124, 124));  // under the white disc
    EXPECT_EQ(icon.At(0, 0), faded.At(0, 0));           // outside the circle
    EXPECT_TRUE(IsCached(L"0L"));
    EXPECT_FALSE(IsCached(L"-1L"));
  }
}

// Measured clockwise from the top, the right-hand point lies at 25 percent and the left-hand one
// at 75 percent. So 35 covers only the first and 100 covers both.
TEST_F(RenderTest, ProgressDrawsTheArcOverTheRing) {
  const struct {
    int64_t stored;
    uint32_t right;  // 0 degrees
    uint32_t left;   // 180 degrees
  } rows[] = {{35, kArcBlue, kRingGrey}, {100, kArcBlue, kArcBlue}, {37, kArcBlue, kRingGrey}};
  for (const auto& row : rows) {
    // The status is part of the name, giving each row its own file, such as "p35.txt.qvph". The
    // cache is kept between rows so that 37 can meet the overlay made for 35.
    const std::wstring path = Placeholder(L"p" + std::to_wstring(row.stored) + L".txt.qvph", true, row.stored);
    Pixels icon = Render(path, true);
    ASSERT_EQ(icon.width, 256);
    EXPECT_EQ(RingPixel(icon, 0), row.right) << row.stored;
    EXPECT_EQ(RingPixel(icon, 180), row.left) << row.stored;
  }
  // 37 is rounded down to 35 and shares its overlay.
  EXPECT_TRUE(IsCached(L"35L"));
  // "35L" was already there after the first row, so it is this missing key that shows 37 got no
  // overlay of its own.
  EXPECT_FALSE(IsCached(L"37L"));
}

TEST_F(RenderTest, StatusBelowMinusOneGetsATransparentOverlayOfItsOwn) {
  // A stored -2 reads back as -6.
  const std::wstring path = Placeholder(L"neg.txt.qvph", true, -2);
  Pixels icon = Render(path, true);
  // Every pixel must match: the overlay is composed and cached, yet leaves the type icon
  // untouched.
  EXPECT_EQ(icon.argb, FadedBaseIcon(TypeName(path), true, false).argb);
  EXPECT_TRUE(IsCached(L"-6L"));
}

TEST_F(RenderTest, FolderPlaceholdersShareTheFadedFolderIconWhateverTheirNames) {
  // One name has no dot and the other has one, so a lookup by extension would give them different
  // keys. Status -2 keeps the circle out, which allows whole icons to be compared.
  const std::wstring photos = Placeholder(L"Photos.qvph", true, -2, kFolderType);
  const std::wstring dotted = Placeholder(L"v1.2.qvph", true, -2, kFolderType);
  Pixels folder = FadedBaseIcon(L"x", true, true);
  ASSERT_FALSE(folder.argb.empty());
  EXPECT_EQ(Render(photos, true).argb, folder.argb);
  EXPECT_EQ(Render(dotted, true).argb, folder.argb);
  EXPECT_TRUE(IsCached(L".gvp2fldrL"));
  EXPECT_FALSE(IsCached(L".L"));
  EXPECT_FALSE(IsCached(L".2L"));
  EXPECT_EQ(IconCacheSize(), 2u);  // the folder icon and the overlay of -6
}

TEST_F(RenderTest, SmallFolderPlaceholderShowsTheShellsFolderIconFaded) {
  // Status -2 reads back as -6: no circle, so the icon is the faded type icon alone.
  const std::wstring path = Placeholder(L"report.txt.qvph", true, -2, kFolderType);
  // The expected picture is built from the shell's icon and a fade written out below, not with
  // FadedBaseIcon, so an error in the library's lookup or fade cannot cancel itself out.
  const Pixels folder = ShellSmallIcon(L"report.txt", kFolderAttributes);
  ASSERT_FALSE(folder.argb.empty());
  // If the folder and file icons were equal, a render that wrongly used the ".txt" icon would pass
  // unnoticed.
  ASSERT_NE(folder.argb, ShellSmallIcon(L"report.txt", kFileAttributes).argb);
  Pixels expected = folder;
  for (uint32_t& pixel : expected.argb) {
    // Alpha is kept and only the three colour bytes fade: 0 becomes 191, 128 becomes 223 and 255
    // stays 255, the fraction being dropped.
    uint32_t faded = pixel & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
      const float c = static_cast<float>((pixel >> shift) & 0xFFu);
      faded |= static_cast<uint32_t>(c * 0.25f + 191.25f) << shift;  // a quarter colour, three quarters white
    }
    pixel = faded;
  }
  EXPECT_EQ(Render(path, false).argb, expected.argb);
}

TEST_F(RenderTest, TypeIconsAreCachedPerTypeAndLetterCase) {
  Render(Placeholder(L"one\\a.docx.qvph"), true);
  // Another folder but the same extension and status, so both cached bitmaps are reused and the
  // count stays at 2.
  Render(Placeholder(L"two\\a.docx.qvph"), true);
  EXPECT_EQ(IconCacheSize(), 2u);  // ".docxL" and "0L"
  // Adds one entry only: the type icon is stored anew for the upper-case extension, while the
  // overlay "0L" is shared.
  Render(Placeholder(L"one\\b.DOCX.qvph"), true);
  EXPECT_TRUE(IsCached(L".DOCXL"));
  EXPECT_EQ(IconCacheSize(), 3u);
}

TEST_F(RenderTest, ExtensionOfThePlaceholderIsFoundInAnyLetterCase) {
  const std::wstring path = Placeholder(L"report.pdf.QVPH");
  Pixels icon = Render(path, false);
  EXPECT_EQ(icon.width, SmallIconSize());
  // The key comes from "report.pdf", so the upper-case suffix was recognised and removed before
  // the type was looked up.
  EXPECT_TRUE(IsCached(L".pdfS"));
}

}  // namespace
