// The shell icon a placeholder starts from: a folder's or a file's, found by attributes alone, and the stock
// folder icon that Windows 6.0 and 6.1 need for a large folder. The shell's answers are read here directly,
// and the version and the stock-icon calls of the code under test are redirected to show which way it goes.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <commoncontrols.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/placeholder/baseicon.h"
#include "tests/common/iconpixels.h"
#include "tests/common/importpatch.h"
#include "tests/placeholder/placeholder_support.h"

namespace {

const IID kImageListIid = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};


// The shell's 256-pixel icon for a name: its index in the system image list, then the jumbo list's icon.
Pixels ShellJumboIcon(const wchar_t* name, DWORD attributes) {
  SHFILEINFOW info{};
  SHGetFileInfoW(name, attributes, &info, sizeof info, 0x4010);  // SHGFI_SYSICONINDEX | attributes
  IImageList* list = nullptr;
  if (FAILED(SHGetImageList(4, kImageListIid, reinterpret_cast<void**>(&list))) || list == nullptr) return {};
  HICON raw = nullptr;
  list->GetIcon(info.iIcon, 0, &raw);
  list->Release();
  ScopedIcon icon(raw);
  return ReadIconPixels(icon.get());
}

Pixels BaseIconPixels(const wchar_t* name, bool large, bool isFolder) {
  GdiplusBitmap bitmap = GetBaseIcon(name, large, isFolder);
  return ReadBitmapPixels(bitmap.get());
}

// What the redirected calls saw and answer.
struct Seen {
  DWORD fakeMajor = 6;
  DWORD fakeMinor = 1;
  int versionChecks = 0;
  int stockCalls = 0;
  SHSTOCKICONID stockId = SIID_DOCNOASSOC;
  UINT stockFlags = 0;
  DWORD stockSize = 0;
  std::wstring stockPath;  // the file the fake stock lookup names
  std::wstring loadedPath;
  HMODULE loadedModule = nullptr;
  int imageCalls = 0;
  HINSTANCE imageModule = nullptr;
  ULONG_PTR imageId = 0;
  UINT imageType = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  UINT imageFlags = 0xFFFFFFFF;
  int imageListCalls = 0;
  int imageListAsked = -1;
};
Seen seen;
Pixels stockPixels;  // the picture the fake LoadImageW answers with

template <typename Fn>
struct Real {
  static Fn fn;
};
template <typename Fn>
Fn Real<Fn>::fn = nullptr;

// A system that is Windows fakeMajor.fakeMinor with no service pack, for the version, service-pack and
// comparison masks the code may combine.
BOOL WINAPI FakeVerifyVersionInfoW(OSVERSIONINFOEXW* wanted, DWORD typeMask, DWORDLONG) {
  ++seen.versionChecks;
  BOOL result = TRUE;
  if ((typeMask & VER_MAJORVERSION) && seen.fakeMajor != wanted->dwMajorVersion) {
    result = seen.fakeMajor > wanted->dwMajorVersion;
  } else if ((typeMask & VER_MINORVERSION) && seen.fakeMinor != wanted->dwMinorVersion) {
    result = seen.fakeMinor > wanted->dwMinorVersion;
  } else if ((typeMask & VER_SERVICEPACKMAJOR) && wanted->wServicePackMajor > 0) {
    result = FALSE;
  }
  if (!result) SetLastError(ERROR_OLD_WIN_VERSION);
  return result;
}

// Names another system file than the shell's own, and an icon index of -4.
HRESULT WINAPI FakeSHGetStockIconInfo(SHSTOCKICONID id, UINT flags, SHSTOCKICONINFO* info) {
  ++seen.stockCalls;
  seen.stockId = id;
  seen.stockFlags = flags;
  seen.stockSize = info->cbSize;
  const size_t length = seen.stockPath.copy(info->szPath, MAX_PATH - 1);
  info->szPath[length] = L'\0';
  info->iIcon = -4;
  info->iSysImageIndex = 3;
  return S_OK;
}

HMODULE WINAPI SeenLoadLibraryW(LPCWSTR path) {
  seen.loadedPath = path != nullptr ? path : L"";
  seen.loadedModule = Real<decltype(&LoadLibraryW)>::fn(path);
  return seen.loadedModule;
}

HANDLE WINAPI FakeLoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  ++seen.imageCalls;
  seen.imageModule = module;
  seen.imageId = reinterpret_cast<ULONG_PTR>(name);
  seen.imageType = type;
  seen.imageWidth = width;
  seen.imageHeight = height;
  seen.imageFlags = flags;
  return MakeIconFromPixels(stockPixels);
}

HRESULT WINAPI SeenSHGetImageList(int list, REFIID iid, void** out) {
  ++seen.imageListCalls;
  seen.imageListAsked = list;
  return Real<decltype(&SHGetImageList)>::fn(list, iid, out);
}

class BaseIconTest : public ::testing::Test {
 protected:
  ScopedGdiplusUser gdiplus;
};

TEST_F(BaseIconTest, FolderGetsTheShellsFolderIconAndFileTheFilesIcon) {
  const wchar_t* name = L"C:\\sync\\Photos.gvp2fldr";
  const Pixels folder = ShellSmallIcon(name, kFolderAttributes);
  const Pixels file = ShellSmallIcon(name, kFileAttributes);
  ASSERT_FALSE(folder.argb.empty());
  ASSERT_FALSE(file.argb.empty());
  ASSERT_NE(folder.argb, file.argb);  // otherwise this test could not tell them apart
  EXPECT_EQ(BaseIconPixels(name, false, true).argb, folder.argb);
  EXPECT_EQ(BaseIconPixels(name, false, false).argb, file.argb);
}

TEST_F(BaseIconTest, LargeFolderOnWindows60And61LoadsTheStockFolderIconAt256) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring stockFile = std::wstring(system) + L"\\user32.dll";
  const wchar_t* name = L"C:\\sync\\Photos.gvp2fldr";
  // The jumbo icons as the shell gives them, read before any redirection.
  const Pixels jumboFolder = ShellJumboIcon(name, kFolderAttributes);
  const Pixels jumboFile = ShellJumboIcon(name, kFileAttributes);
  ASSERT_EQ(jumboFolder.width, 256);
  ASSERT_EQ(jumboFile.width, 256);
  ASSERT_NE(jumboFolder.argb, jumboFile.argb);
  stockPixels = SolidPixels(256, 256, 0xFF2468ACu);
  stockPixels.argb[0] = 0x80135790u;

  const struct {
    DWORD major;
    DWORD minor;
    bool large;
    bool isFolder;
    bool stock;  // whether the stock folder icon is loaded
  } rows[] = {
      {6, 0, true, true, true},    {6, 1, true, true, true},    {6, 2, true, true, false},
      {6, 3, true, true, false},   {10, 0, true, true, false},  {5, 1, true, true, false},
      {6, 1, false, true, false},  {6, 1, true, false, false},
  };
  const HMODULE self = GetModuleHandleW(nullptr);
  for (const auto& row : rows) {
    const std::string label = std::to_string(row.major) + "." + std::to_string(row.minor) +
                              (row.large ? " large" : " small") + (row.isFolder ? " folder" : " file");
    seen = Seen();
    seen.fakeMajor = row.major;
    seen.fakeMinor = row.minor;
    seen.stockPath = stockFile;
    Pixels got;
    {
      ScopedImportRedirect version(self, "VerifyVersionInfoW", &FakeVerifyVersionInfoW, &VerifyVersionInfoW);
      ScopedImportRedirect stockInfo(self, "SHGetStockIconInfo", &FakeSHGetStockIconInfo, &SHGetStockIconInfo);
      ScopedImportRedirect library(self, "LoadLibraryW", &SeenLoadLibraryW, &LoadLibraryW);
      ScopedImportRedirect image(self, "LoadImageW", &FakeLoadImageW, &LoadImageW);
      ScopedImportRedirect imageList(self, "SHGetImageList", &SeenSHGetImageList, &SHGetImageList);
      ASSERT_TRUE(version.Installed() && stockInfo.Installed() && library.Installed() && image.Installed() &&
                  imageList.Installed());
      Real<decltype(&LoadLibraryW)>::fn = library.Original<decltype(&LoadLibraryW)>();
      Real<decltype(&SHGetImageList)>::fn = imageList.Original<decltype(&SHGetImageList)>();
      got = BaseIconPixels(name, row.large, row.isFolder);
    }
    if (row.large && row.isFolder) {
      EXPECT_GE(seen.versionChecks, 1) << label;
    }
    if (row.stock) {
      EXPECT_EQ(seen.stockCalls, 1) << label;
      EXPECT_EQ(seen.stockId, 3) << label;              // SIID_FOLDER
      EXPECT_EQ(seen.stockFlags, 0x4000u) << label;     // SHGSI_SYSICONINDEX
      EXPECT_EQ(seen.stockSize, sizeof(SHSTOCKICONINFO)) << label;
      EXPECT_EQ(seen.loadedPath, stockFile) << label;
      EXPECT_EQ(seen.imageCalls, 1) << label;
      EXPECT_EQ(seen.imageModule, seen.loadedModule) << label;
      EXPECT_EQ(seen.imageId, 4u) << label;              // the index -4, negated
      EXPECT_EQ(seen.imageType, 1u) << label;            // IMAGE_ICON
      EXPECT_EQ(seen.imageWidth, 256) << label;
      EXPECT_EQ(seen.imageHeight, 256) << label;
      EXPECT_EQ(seen.imageFlags, 0u) << label;           // LR_DEFAULTCOLOR
      EXPECT_EQ(seen.imageListCalls, 0) << label;
      EXPECT_EQ(got.argb, stockPixels.argb) << label;
    } else {
      EXPECT_EQ(seen.stockCalls, 0) << label;
      EXPECT_EQ(seen.imageCalls, 0) << label;
      if (row.large) {
        EXPECT_EQ(seen.imageListCalls, 1) << label;
        EXPECT_EQ(seen.imageListAsked, 4) << label;      // SHIL_JUMBO
        EXPECT_EQ(got.width, 256) << label;
        EXPECT_EQ(got.argb, (row.isFolder ? jumboFolder : jumboFile).argb) << label;
      } else {
        EXPECT_EQ(got.argb, ShellSmallIcon(name, row.isFolder ? kFolderAttributes : kFileAttributes).argb) << label;
      }
    }
  }
}

}  // namespace
