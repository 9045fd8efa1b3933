// GetOverlayInfo of a copy of the built library in a folder of its own, with and without the icon files
// beside it.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/syncfolder.h"
#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"

namespace {

// The result of one GetOverlayInfo call with its outputs. An output the call did not write keeps
// the preset from AskOverlayInfo.
struct Answer {
  HRESULT hr;
  std::wstring file;
  int index;
  DWORD flags;
};

// cchMax may be at most MAX_PATH * 2, because the element at that index is read as a guard.
Answer AskOverlayInfo(IShellIconOverlayIdentifier* overlay, int cchMax = MAX_PATH * 2) {
  // One element longer than the largest cchMax, so the guard exists even then.
  wchar_t file[MAX_PATH * 2 + 1];
  std::fill(file, file + MAX_PATH * 2 + 1, L'#');
  // -7 and 0xEEEE are values no test expects from a call that writes, so they mark an untouched
  // output.
  Answer a{E_FAIL, std::wstring(), -7, 0xEEEE};
  a.hr = overlay->GetOverlayInfo(file, cchMax, &a.index, &a.flags);
  EXPECT_EQ(L'#', file[cchMax]) << "written beyond cchMax " << cchMax;
  // Ends at the first null, or at cchMax when there is none. A missing terminator therefore shows
  // up as trailing # characters in the compared path.
  a.file.assign(file, std::find(file, file + cchMax, L'\0'));
  return a;
}

class IconFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    dll = tree.Path(L"Pemrickbadge.dll");
    // The tests work on a copy, so icon files can be put beside it without touching the build's
    // own folder.
    ASSERT_TRUE(CopyFileTo(BadgeDllPath(), dll));
    ASSERT_TRUE(library.Load(dll)) << "error " << library.LoadError();
  }
  // Windows refuses to delete a DLL that is still loaded, so the copy is unloaded before the
  // members, tree among them, are destroyed.
  void TearDown() override { library.Unload(); }

  TempTree tree{L"iconfiles"};
  std::wstring dll;
  ServerLibrary library;
};

struct Row {
  ClsidIndex overlay;
  int picture;
  const wchar_t* iconFile;
};
// The order matters: round n of the test below adds the file of row n - 1, so the rows before
// index n have theirs.
const Row kRows[] = {{ClsidIndex::RWFolderOverlay, 3, L"rw.ico"},
                     {ClsidIndex::ROFolderOverlay, 2, L"ro.ico"},
                     {ClsidIndex::DoneOverlay, 0, L"done.ico"}};

// Each icon file is added in turn: an overlay names its own file once it is there, and the library until then.
TEST_F(IconFilesTest, AnOverlayNamesItsIconFileWhenPresentElseTheLibraryAtItsPosition) {
  // With present at 2, rw.ico and ro.ico exist: rows 0 and 1 must name their own files, while row
  // 2 still names the library at position 0.
  for (size_t present = 0; present <= 3; ++present) {
    if (present > 0) {
      // The content is no valid icon, so the answer can depend only on the file being there.
      ASSERT_TRUE(tree.MakeFile(kRows[present - 1].iconFile, "not even an icon"));
    }
    for (size_t i = 0; i < 3; ++i) {
      const Row& row = kRows[i];
      SCOPED_TRACE(ToUtf8(row.iconFile) + ", icon files present: " + std::to_string(present));
      OverlayObject overlay(library, row.overlay);
      ASSERT_EQ(S_OK, overlay.CreateResult());
      const Answer a = AskOverlayInfo(overlay.get());
      EXPECT_EQ(S_OK, a.hr);
      if (i < present) {
        EXPECT_EQ(tree.Path(row.iconFile), a.file);
        // With a file of its own the index is left unwritten, and the flags do not announce one.
        EXPECT_EQ(-7, a.index);
        EXPECT_EQ(static_cast<DWORD>(ISIOI_ICONFILE), a.flags);
      } else {
        EXPECT_EQ(dll, a.file);
        EXPECT_EQ(row.picture, a.index);
        EXPECT_EQ(static_cast<DWORD>(ISIOI_ICONFILE | ISIOI_ICONINDEX), a.flags);
      }
    }
  }
}

// The file test is made at every call, on the same object.
TEST_F(IconFilesTest, TheIconFileIsLookedForAtEveryCall) {
  // One object serves all three calls, so an answer remembered from an earlier call would fail
  // after the file is made or deleted.
  OverlayObject overlay(library, ClsidIndex::RWFolderOverlay);
  ASSERT_EQ(S_OK, overlay.CreateResult());
  EXPECT_EQ(dll, AskOverlayInfo(overlay.get()).file);
  ASSERT_TRUE(tree.MakeFile(L"rw.ico", "x"));
  EXPECT_EQ(tree.Path(L"rw.ico"), AskOverlayInfo(overlay.get()).file);
  ASSERT_TRUE(DeleteFileW(tree.Path(L"rw.ico").c_str()));
  EXPECT_EQ(dll, AskOverlayInfo(overlay.get()).file);
}

TEST_F(IconFilesTest, ABufferTooSmallForThePathGetsNoPartOfIt) {
  OverlayObject overlay(library, ClsidIndex::DoneOverlay);
  ASSERT_EQ(S_OK, overlay.CreateResult());
  // The characters of the path plus its terminating null: the smallest size that must succeed.
  const int exact = static_cast<int>(dll.size()) + 1;
  const Answer fits = AskOverlayInfo(overlay.get(), exact);
  EXPECT_EQ(S_OK, fits.hr);
  EXPECT_EQ(dll, fits.file);
  const Answer shortBy1 = AskOverlayInfo(overlay.get(), exact - 1);
  EXPECT_EQ(E_INVALIDARG, shortBy1.hr);
  // The text is empty because the call put a null first; an untouched buffer would read as #
  // characters. The flags are cleared too, but the index keeps its preset.
  EXPECT_EQ(L"", shortBy1.file);
  EXPECT_EQ(0u, shortBy1.flags);
  EXPECT_EQ(-7, shortBy1.index);
}

}  // namespace
