// The built Pemrickmenu.dll as Explorer meets it: its file-icon class rows, icons extracted through a fresh
// testhost process, the circle log lines, and no GDI or GDI+ object left behind after many renders.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <objidl.h>
#include <shlobj.h>

#include <gdiplus.h>

#include <set>
#include <string>
#include <vector>

#include "shellext/host/clsid.h"
#include "tests/common/importpatch.h"
#include "tests/common/librarytests.h"
#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tests/placeholder/placeholder_support.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"

namespace {

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(output.substr(at, end - at));
  }
  return lines;
}

std::string SmallSizeText() { return std::to_string(SmallIconSize()) + "x" + std::to_string(SmallIconSize()); }

class DllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    placeholder = tree.Path(L"report.PDF.QVPH");
    ASSERT_TRUE(MakePlaceholder(placeholder));
    ASSERT_TRUE(WriteStatusRecord(placeholder, StatusRecord(35, 1)));
  }
  // The testhost steps that ask one object for its icons the way Explorer does.
  std::vector<std::wstring> IconSteps(const std::wstring& path) const {
    return {L"persistload", path, L"iconlocation", L"extract", L"32", L"16", L"extract", L"32", L"32", L"release"};
  }

  TempTree tree{L"menudll"};
  std::wstring placeholder;
};

TEST_F(DllTest, BothFileIconClsidsServeTheClass) {
  ServerLibrary library;
  ASSERT_TRUE(library.Load(MenuDllPath())) << library.LoadError();
  for (ClsidIndex index : {ClsidIndex::FileIcon, ClsidIndex::ServiceFileIcon}) {
    IExtractIconW* extract = nullptr;
    EXPECT_EQ(library.CreateInstance(ClsidOf(index), IID_IExtractIconW, reinterpret_cast<void**>(&extract)), S_OK);
    ASSERT_NE(extract, nullptr);
    extract->Release();
  }
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(library.GetClassObject(ClsidOf(ClsidIndex::DoneOverlay), IID_IClassFactory, &factory),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
}

TEST_F(DllTest, ExtractSizeRuleInAFreshHostProcess) {
  for (ClsidIndex index : {ClsidIndex::FileIcon, ClsidIndex::ServiceFileIcon}) {
    std::vector<std::wstring> steps = {L"load", MenuDllPath(), L"create", FormatClsid(index), L"IExtractIconW"};
    for (const std::wstring& step : IconSteps(placeholder)) steps.push_back(step);
    steps.insert(steps.end(), {L"create", FormatClsid(index), L"IPersistFile"});
    for (const std::wstring& step : IconSteps(tree.Path(L"report.pdf"))) steps.push_back(step);
    TestHostResult result = RunTestHost(steps);
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    const std::vector<std::string> expected = {
        "load ok", "create 0x00000000", "persistload 0x00000000", "iconlocation 0x00000000 0x00000018",
        "extract 0x00000000 256x256 " + SmallSizeText(),
        "extract 0x00000000 " + SmallSizeText() + " " + SmallSizeText(), "release 0",
        "create 0x00000000", "persistload 0x00000000", "iconlocation 0x00000000 0x00000018",
        "extract 0x80004001 null null", "extract 0x80004001 null null", "release 0"};
    EXPECT_EQ(Lines(result.output), expected);
  }
}

// Machine-wide registration, then creation through the registry as Explorer does (HKLM: Wine merges no
// per-user classes).
TEST_F(DllTest, ExtractThroughTheRegisteredServiceClsid) {
  std::vector<std::wstring> steps = {L"load", MenuDllPath(), L"install", L"S", L"cocreate",
                                     FormatClsid(ClsidIndex::ServiceFileIcon), L"IExtractIconW"};
  for (const std::wstring& step : IconSteps(placeholder)) steps.push_back(step);
  steps.insert(steps.end(), {L"uninstall", L"S"});
  TestHostResult result = RunTestHost(steps);
  ASSERT_EQ(result.exitCode, 0u) << result.output;
  const std::vector<std::string> lines = Lines(result.output);
  const std::vector<std::string> expected = {
      "load ok", "install 0x00000000", "cocreate 0x00000000", "persistload 0x00000000",
      "iconlocation 0x00000000 0x00000018", "extract 0x00000000 256x256 " + SmallSizeText(),
      "extract 0x00000000 " + SmallSizeText() + " " + SmallSizeText(), "release 0", "uninstall 0x00000000"};
  EXPECT_EQ(lines, expected);
}

TEST_F(DllTest, CirclesAreDrawnOnceUntilAnObjectIsReleased) {
  const std::wstring folder = LogFolderPath();
  ASSERT_FALSE(folder.empty());
  const bool madeFolder = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
  const std::wstring log = folder + L"\\ShellExtCM.log";
  LogSwitch logging(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
  logging.Remove();
  const std::wstring negative = tree.Path(L"neg.txt.qvph");
  ASSERT_TRUE(MakePlaceholder(negative));
  ASSERT_TRUE(WriteStatusRecord(negative, StatusRecord(-2, 1)));

  const size_t before = FileSizeOf(log);
  const std::wstring clsid = FormatClsid(ClsidIndex::FileIcon);
  const TestHostResult result = RunTestHost(
      {L"load", MenuDllPath(), L"create", clsid, L"IExtractIconW", L"persistload", placeholder, L"extract", L"32",
       L"16", L"extract", L"32", L"16", L"persistload", negative, L"extract", L"32", L"16", L"release", L"create",
       clsid, L"IExtractIconW", L"persistload", placeholder, L"extract", L"32", L"16", L"release", L"unload"});
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  std::vector<std::wstring> circles;
  for (const std::wstring& m : TesthostMessages(log, before)) {
    if (m.rfind(L"Drawing circle", 0) == 0) circles.push_back(m);
  }
  const std::wstring line = L"Drawing circle with 35 status";
  // Large and small once, nothing for the cached second extract nor for -6, then both again after the release.
  EXPECT_EQ(circles, std::vector<std::wstring>({line, line, line, line}));
  if (madeFolder) {
    DeleteFileW(log.c_str());
    RemoveDirectoryW(folder.c_str());
  }
}

// Counts what the library's own code creates and deletes, through its import table: GDI objects, icon
// handles (by handle, since some come from the shell) and GDI+ objects.
struct ResourceCounts {
  int gdiObjects = 0;
  int deviceContexts = 0;
  std::set<HICON> icons;
  int gdiplusImages = 0;
  int gdiplusGraphics = 0;
  int gdiplusPens = 0;
  int gdiplusBrushes = 0;
};
ResourceCounts counts;

template <typename Fn>
struct Real {
  static Fn fn;
};
template <typename Fn>
Fn Real<Fn>::fn = nullptr;

#define REAL_OF(function) Real<decltype(&function)>::fn

HDC WINAPI CountGetDC(HWND w) {
  HDC dc = REAL_OF(GetDC)(w);
  if (dc != nullptr) ++counts.deviceContexts;
  return dc;
}
int WINAPI CountReleaseDC(HWND w, HDC dc) {
  --counts.deviceContexts;
  return REAL_OF(ReleaseDC)(w, dc);
}
HDC WINAPI CountCreateCompatibleDC(HDC dc) {
  HDC made = REAL_OF(CreateCompatibleDC)(dc);
  if (made != nullptr) ++counts.deviceContexts;
  return made;
}
BOOL WINAPI CountDeleteDC(HDC dc) {
  --counts.deviceContexts;
  return REAL_OF(DeleteDC)(dc);
}
HBITMAP WINAPI CountCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                     DWORD offset) {
  HBITMAP made = REAL_OF(CreateDIBSection)(dc, info, usage, bits, section, offset);
  if (made != nullptr) ++counts.gdiObjects;
  return made;
}
HBITMAP WINAPI CountCreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
  HBITMAP made = REAL_OF(CreateBitmap)(w, h, planes, bits, data);
  if (made != nullptr) ++counts.gdiObjects;
  return made;
}
BOOL WINAPI CountDeleteObject(HGDIOBJ object) {
  --counts.gdiObjects;
  return REAL_OF(DeleteObject)(object);
}
BOOL WINAPI CountGetIconInfo(HICON icon, ICONINFO* info) {
  BOOL ok = REAL_OF(GetIconInfo)(icon, info);
  counts.icons.insert(icon);  // an icon the code holds, wherever it came from
  if (ok && info->hbmColor != nullptr) ++counts.gdiObjects;
  if (ok && info->hbmMask != nullptr) ++counts.gdiObjects;
  return ok;
}
HICON WINAPI CountCreateIconIndirect(ICONINFO* info) {
  HICON icon = REAL_OF(CreateIconIndirect)(info);
  if (icon != nullptr) counts.icons.insert(icon);
  return icon;
}
HICON WINAPI CountDuplicateIcon(HINSTANCE instance, HICON icon) {
  HICON copy = REAL_OF(DuplicateIcon)(instance, icon);
  if (copy != nullptr) counts.icons.insert(copy);
  return copy;
}
BOOL WINAPI CountDestroyIcon(HICON icon) {
  counts.icons.erase(icon);
  return REAL_OF(DestroyIcon)(icon);
}
DWORD_PTR WINAPI CountSHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
  DWORD_PTR result = REAL_OF(SHGetFileInfoW)(path, attributes, info, size, flags);
  if ((flags & SHGFI_ICON) != 0 && result != 0 && info->hIcon != nullptr) counts.icons.insert(info->hIcon);
  return result;
}

using namespace Gdiplus;
GpStatus WINGDIPAPI CountCreateBitmapFromScan0(INT w, INT h, INT stride, PixelFormat format, BYTE* scan0,
                                               GpBitmap** bitmap) {
  GpStatus s = REAL_OF(DllExports::GdipCreateBitmapFromScan0)(w, h, stride, format, scan0, bitmap);
  if (s == Ok) ++counts.gdiplusImages;
  return s;
}
GpStatus WINGDIPAPI CountCloneBitmapAreaI(INT x, INT y, INT w, INT h, PixelFormat format, GpBitmap* source,
                                          GpBitmap** clone) {
  GpStatus s = REAL_OF(DllExports::GdipCloneBitmapAreaI)(x, y, w, h, format, source, clone);
  if (s == Ok) ++counts.gdiplusImages;
  return s;
}
GpStatus WINGDIPAPI CountDisposeImage(GpImage* image) {
  --counts.gdiplusImages;
  return REAL_OF(DllExports::GdipDisposeImage)(image);
}
GpStatus WINGDIPAPI CountGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  GpStatus s = REAL_OF(DllExports::GdipGetImageGraphicsContext)(image, graphics);
  if (s == Ok) ++counts.gdiplusGraphics;
  return s;
}
GpStatus WINGDIPAPI CountDeleteGraphics(GpGraphics* graphics) {
  --counts.gdiplusGraphics;
  return REAL_OF(DllExports::GdipDeleteGraphics)(graphics);
}
GpStatus WINGDIPAPI CountCreatePen1(ARGB colour, REAL width, GpUnit unit, GpPen** pen) {
  GpStatus s = REAL_OF(DllExports::GdipCreatePen1)(colour, width, unit, pen);
  if (s == Ok) ++counts.gdiplusPens;
  return s;
}
GpStatus WINGDIPAPI CountDeletePen(GpPen* pen) {
  --counts.gdiplusPens;
  return REAL_OF(DllExports::GdipDeletePen)(pen);
}
GpStatus WINGDIPAPI CountCreateSolidFill(ARGB colour, GpSolidFill** brush) {
  GpStatus s = REAL_OF(DllExports::GdipCreateSolidFill)(colour, brush);
  if (s == Ok) ++counts.gdiplusBrushes;
  return s;
}
GpStatus WINGDIPAPI CountDeleteBrush(GpBrush* brush) {
  --counts.gdiplusBrushes;
  return REAL_OF(DllExports::GdipDeleteBrush)(brush);
}

// Every counted import of one module redirected for the life of the object; Missing() names those the
// module does not import (whose counts would then prove nothing).
class CountedImports {
 public:
  explicit CountedImports(HMODULE module) : module_(module) {
    Add("GetDC", CountGetDC, &GetDC);
    Add("ReleaseDC", CountReleaseDC, &ReleaseDC);
    Add("CreateCompatibleDC", CountCreateCompatibleDC, &CreateCompatibleDC);
    Add("DeleteDC", CountDeleteDC, &DeleteDC);
    Add("CreateDIBSection", CountCreateDIBSection, &CreateDIBSection);
    Add("CreateBitmap", CountCreateBitmap, &CreateBitmap);
    Add("DeleteObject", CountDeleteObject, &DeleteObject);
    Add("GetIconInfo", CountGetIconInfo, &GetIconInfo);
    Add("CreateIconIndirect", CountCreateIconIndirect, &CreateIconIndirect);
    Add("DuplicateIcon", CountDuplicateIcon, &DuplicateIcon);
    Add("DestroyIcon", CountDestroyIcon, &DestroyIcon);
    Add("SHGetFileInfoW", CountSHGetFileInfoW, &SHGetFileInfoW);
    Add("GdipCreateBitmapFromScan0", CountCreateBitmapFromScan0, &DllExports::GdipCreateBitmapFromScan0);
    Add("GdipCloneBitmapAreaI", CountCloneBitmapAreaI, &DllExports::GdipCloneBitmapAreaI);
    Add("GdipDisposeImage", CountDisposeImage, &DllExports::GdipDisposeImage);
    Add("GdipGetImageGraphicsContext", CountGetImageGraphicsContext, &DllExports::GdipGetImageGraphicsContext);
    Add("GdipDeleteGraphics", CountDeleteGraphics, &DllExports::GdipDeleteGraphics);
    Add("GdipCreatePen1", CountCreatePen1, &DllExports::GdipCreatePen1);
    Add("GdipDeletePen", CountDeletePen, &DllExports::GdipDeletePen);
    Add("GdipCreateSolidFill", CountCreateSolidFill, &DllExports::GdipCreateSolidFill);
    Add("GdipDeleteBrush", CountDeleteBrush, &DllExports::GdipDeleteBrush);
  }
  ~CountedImports() {
    for (auto it = redirects_.rbegin(); it != redirects_.rend(); ++it) delete *it;
  }
  CountedImports(const CountedImports&) = delete;
  CountedImports& operator=(const CountedImports&) = delete;
  const std::vector<std::string>& Missing() const { return missing_; }

 private:
  template <typename Fn>
  void Add(const char* name, Fn replacement, Fn real) {
    auto* redirect = new ScopedImportRedirect(module_, name, replacement, real);
    redirects_.push_back(redirect);
    Real<Fn>::fn = redirect->Original<Fn>();
    if (!redirect->Installed()) missing_.push_back(name);
  }
  HMODULE module_;
  std::vector<ScopedImportRedirect*> redirects_;
  std::vector<std::string> missing_;
};

// Extracts a pair of icons of every kind of placeholder from objects made and released one after another,
// and checks that the library's code holds nothing afterwards. (GetGuiResources is a stub under Wine, so the
// library's own creations and deletions are counted instead.)
TEST_F(DllTest, ManyRendersAndReleasesLeaveNoGdiOrGdiplusObjectBehind) {
  ASSERT_TRUE(MakeSharedFolder(tree.Path(L"sel"), IdentityRecord(2, 1, 0, CurrentUserUtf8())));
  struct Item {
    const wchar_t* name;
    int64_t status;  // 1000: no status record
    int64_t type;
  };
  const Item items[] = {{L"sel\\a.docx.qvph", 1000, 1}, {L"b.txt.qvph", 1000, 1}, {L"c.TXT.qvph", 35, 1},
                        {L"d.pdf.qvph", 100, 1},        {L"Photos.qvph", 50, 2},  {L"e.png.qvph", -2, 1}};
  std::vector<std::wstring> paths;
  for (const Item& item : items) {
    paths.push_back(tree.Path(item.name));
    ASSERT_TRUE(MakePlaceholder(paths.back()));
    if (item.status != 1000) {
      ASSERT_TRUE(WriteStatusRecord(paths.back(), StatusRecord(item.status, item.type)));
    }
  }

  ServerLibrary library;
  ASSERT_TRUE(library.Load(MenuDllPath())) << library.LoadError();
  counts = ResourceCounts();
  {
    CountedImports imports(library.Module());
    EXPECT_EQ(imports.Missing(), std::vector<std::string>());
    int extracted = 0;
    for (int round = 0; round < 20; ++round) {
      IExtractIconW* extract = nullptr;
      ASSERT_EQ(library.CreateInstance(ClsidOf(ClsidIndex::ServiceFileIcon), IID_IExtractIconW,
                                       reinterpret_cast<void**>(&extract)),
                S_OK);
      IPersistFile* persist = nullptr;
      ASSERT_EQ(extract->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
      for (const std::wstring& path : paths) {
        persist->Load(path.c_str(), 0);
        for (UINT sizes : {static_cast<UINT>(MAKELONG(32, 16)), static_cast<UINT>(MAKELONG(16, 16))}) {
          HICON large = nullptr;
          HICON small = nullptr;
          ASSERT_EQ(extract->Extract(path.c_str(), 0, &large, &small, sizes), S_OK);
          ASSERT_NE(large, nullptr);
          ASSERT_NE(small, nullptr);
          // The caller's to destroy: they leave the count as Explorer would take them.
          counts.icons.erase(large);
          counts.icons.erase(small);
          DestroyIcon(large);
          DestroyIcon(small);
          ++extracted;
        }
      }
      persist->Release();
      extract->Release();
    }
    EXPECT_EQ(extracted, 20 * 6 * 2);
  }
  EXPECT_EQ(counts.gdiObjects, 0);
  EXPECT_EQ(counts.deviceContexts, 0);
  EXPECT_EQ(counts.icons.size(), 0u);
  EXPECT_EQ(counts.gdiplusImages, 0);
  EXPECT_EQ(counts.gdiplusGraphics, 0);
  EXPECT_EQ(counts.gdiplusPens, 0);
  EXPECT_EQ(counts.gdiplusBrushes, 0);
}

}  // namespace
