// The file-icon class as Explorer uses it: its interfaces, Load, GetIconLocation, Extract and release.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/placeholdername.h"
#include "shellext/contextmenu/placeholder/shellfileicon.h"
#include "shellext/host/classfactory.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tests/placeholder/placeholder_support.h"
#include "util/critsec.h"
#include "util/string/utf8.h"

namespace {

// One object made through its class factory, as Explorer makes it.
class FileIconObject {
 public:
  explicit FileIconObject(REFIID iid = IID_IExtractIconW) {
    ClassFactory<ShellFileIcon> factory;
    factory.AddRef();
    hr = factory.CreateInstance(nullptr, iid, reinterpret_cast<void**>(&unknown));
  }
  ~FileIconObject() {
    if (unknown != nullptr) unknown->Release();
  }
  FileIconObject(const FileIconObject&) = delete;
  FileIconObject& operator=(const FileIconObject&) = delete;

  IExtractIconW* Extractor() const { return static_cast<IExtractIconW*>(Query(IID_IExtractIconW)); }
  IPersistFile* Persist() const { return static_cast<IPersistFile*>(Query(IID_IPersistFile)); }
  // The interface asked for, with its reference released at once (the object keeps living through unknown).
  void* Query(REFIID iid) const {
    void* p = nullptr;
    if (unknown != nullptr && SUCCEEDED(unknown->QueryInterface(iid, &p))) static_cast<IUnknown*>(p)->Release();
    return p;
  }

  HRESULT hr = E_FAIL;
  IUnknown* unknown = nullptr;
};

class FileIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    ClearIconCache();
  }
  void TearDown() override { ClearIconCache(); }
  // Something in the cache, so that emptying it shows.
  static void FillCache() {
    CriticalSectionGuard guard(&IconCacheLock);
    CacheBitmap(L"0L", MakeArgbBitmap(2, 2));
  }

  ScopedGdiplusUser gdiplus;
  TempTree tree{L"fileicon"};
};

TEST_F(FileIconTest, AsksForIPersistOrAnUnknownInterfaceFailAndEmptyTheCache) {
  for (REFIID iid : {IID_IPersist, IID_IClassFactory}) {
    FillCache();
    FileIconObject object(iid);
    EXPECT_EQ(object.hr, E_NOINTERFACE);
    EXPECT_EQ(object.unknown, nullptr);
    EXPECT_EQ(IconCacheSize(), 0u);
  }
}

TEST_F(FileIconTest, IUnknownIsTheExtractIconPartThroughEitherPart) {
  FileIconObject object(IID_IPersistFile);
  ASSERT_EQ(object.hr, S_OK);
  IPersistFile* persist = object.Persist();
  IExtractIconW* extract = object.Extractor();
  ASSERT_NE(persist, nullptr);
  ASSERT_NE(extract, nullptr);
  void* viaPersist = nullptr;
  void* viaExtract = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IUnknown, &viaPersist), S_OK);
  ASSERT_EQ(extract->QueryInterface(IID_IUnknown, &viaExtract), S_OK);
  EXPECT_EQ(viaPersist, viaExtract);
  EXPECT_EQ(viaPersist, static_cast<void*>(extract));
  static_cast<IUnknown*>(viaPersist)->Release();
  static_cast<IUnknown*>(viaExtract)->Release();
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(persist->QueryInterface(IID_IPersist, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(FileIconTest, UnusedPersistMethodsAreNotImplementedAndTouchNothing) {
  FileIconObject object;
  IPersistFile* persist = object.Persist();
  CLSID clsid = ClsidOf(ClsidIndex::FileIcon);
  LPOLESTR current = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(persist->GetClassID(&clsid), E_NOTIMPL);
  EXPECT_TRUE(IsEqualCLSID(clsid, ClsidOf(ClsidIndex::FileIcon)));
  EXPECT_EQ(persist->IsDirty(), E_NOTIMPL);
  EXPECT_EQ(persist->Save(L"x", TRUE), E_NOTIMPL);
  EXPECT_EQ(persist->SaveCompleted(L"x"), E_NOTIMPL);
  EXPECT_EQ(persist->GetCurFile(&current), E_NOTIMPL);
  EXPECT_EQ(current, reinterpret_cast<LPOLESTR>(1));
}

TEST_F(FileIconTest, GetIconLocationSetsOnlyTheFlags) {
  FileIconObject object;
  wchar_t file[8] = L"keep";
  int index = 7;
  UINT flags = 0xFFFF0000u;
  EXPECT_EQ(object.Extractor()->GetIconLocation(GIL_FORSHELL, file, 8, &index, &flags), S_OK);
  EXPECT_EQ(flags, 0x18u);
  EXPECT_EQ(index, 7);
  EXPECT_STREQ(file, L"keep");
}

TEST_F(FileIconTest, LoadKeepsAtMost259Characters) {
  FileIconObject object;
  ShellFileIcon* icon = static_cast<ShellFileIcon*>(object.Persist());
  const std::wstring exact(254, L'a');
  const struct {
    std::wstring given;
    std::wstring kept;
  } rows[] = {
      {L"C:\\x.qvph", L"C:\\x.qvph"},
      {exact + L".qvph", exact + L".qvph"},                       // 259: kept whole
      {exact + L"b.qvph", exact + L"b.qvp"},                      // 260: cut
      {std::wstring(400, L'c') + L".qvph", std::wstring(259, L'c')},
      {L"", L""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(object.Persist()->Load(row.given.c_str(), STGM_READ), S_OK);
    EXPECT_EQ(std::wstring(icon->FileName()), row.kept) << row.given.size();
  }
  EXPECT_EQ(object.Persist()->Load(nullptr, STGM_READ), E_POINTER);
}

// The one rule by which the menu and the icon handler know a placeholder: the last extension, ".qvph" with
// only its ASCII letters folded.
TEST(PlaceholderName, TheLastExtensionIsQvphWithOnlyAsciiCaseFolded) {
  struct Case {
    const wchar_t* path;
    bool placeholder;
  };
  const Case cases[] = {
      {L"C:\\a\\report.pdf.qvph", true},  {L"C:\\a\\REPORT.PDF.QVPH", true}, {L"C:\\a\\r.QvPh", true},
      {L"C:\\a\\.qvph", true},            {L"r.qv\u00ADph", false},              {L"r.\u00ADqvph", false},
      {L"r.\uFF51vph", false},               {L"r.qvph\u200B", false},              {L"r.qvph.txt", false},
      {L"r.qvp", false},                      {L"r.qvphx", false},                    {L"C:\\x.qvph\\file", false},
      {L"r.qvph ", false},                    {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.placeholder, IsPlaceholderPath(c.path)) << WideToUtf8(c.path);
  EXPECT_FALSE(IsPlaceholderPath(nullptr));
}

TEST_F(FileIconTest, ExtractDeclinesFilesThatAreNotPlaceholdersAndWritesNothing) {
  FileIconObject object;
  const std::wstring cut = std::wstring(254, L'a') + L"b.qvph";  // cut to "...b.qvp"
  // A soft hyphen has no sort weight, yet the name is not a placeholder's.
  for (const std::wstring& name : {tree.Path(L"report.pdf"), tree.Path(L"report.qvph.txt"), cut, std::wstring(),
                                   tree.Path(L"r.qv\u00ADph")}) {
    object.Persist()->Load(name.c_str(), 0);
    HICON large = reinterpret_cast<HICON>(1);
    HICON small = reinterpret_cast<HICON>(2);
    EXPECT_EQ(object.Extractor()->Extract(name.c_str(), 0, &large, &small, MAKELONG(256, 16)), E_NOTIMPL) << name;
    EXPECT_EQ(large, reinterpret_cast<HICON>(1));
    EXPECT_EQ(small, reinterpret_cast<HICON>(2));
  }
}

// The sizes of the icons Extract writes for each request; 0 for a handle not written (left null), -1 for an
// output not asked for.
TEST_F(FileIconTest, ExtractSizeRuleAndOutputsNotAskedFor) {
  const std::wstring path = tree.Path(L"report.PDF.QVPH");
  ASSERT_TRUE(MakePlaceholder(path));
  const int s = SmallIconSize();
  const struct {
    const char* name;
    UINT sizes;
    bool askLarge;
    bool askSmall;
    int largeSize;
    int smallSize;
  } rows[] = {
      {"sizes differ", MAKELONG(32, 16), true, true, 256, s},
      {"sizes equal", MAKELONG(32, 32), true, true, s, s},
      {"sizes differ, small only", MAKELONG(48, 16), false, true, -1, s},
      {"sizes differ, large only", MAKELONG(48, 16), true, false, 256, -1},
      {"sizes equal, small only", MAKELONG(16, 16), false, true, -1, s},
      {"sizes equal, large only", MAKELONG(16, 16), true, false, s, -1},
      {"neither", MAKELONG(32, 16), false, false, -1, -1},
  };
  for (const auto& row : rows) {
    FileIconObject object;
    object.Persist()->Load(path.c_str(), 0);
    HICON large = nullptr;
    HICON small = nullptr;
    EXPECT_EQ(object.Extractor()->Extract(path.c_str(), 0, row.askLarge ? &large : nullptr,
                                          row.askSmall ? &small : nullptr, row.sizes),
              S_OK)
        << row.name;
    ScopedIcon ownLarge(large);
    ScopedIcon ownSmall(small);
    if (row.largeSize > 0) {
      EXPECT_EQ(ReadIconPixels(large).width, row.largeSize) << row.name;
    }
    if (row.smallSize > 0) {
      EXPECT_EQ(ReadIconPixels(small).width, row.smallSize) << row.name;
    }
    if (row.askLarge && row.askSmall) {
      EXPECT_NE(large, small) << row.name;
    }
    if (row.askLarge && row.askSmall && row.largeSize == row.smallSize) {
      EXPECT_EQ(ReadIconPixels(large).argb, ReadIconPixels(small).argb) << row.name;
    }
  }
}

TEST_F(FileIconTest, ReleasingAnyObjectEmptiesTheWholeCache) {
  const std::wstring path = tree.Path(L"a.txt.qvph");
  ASSERT_TRUE(MakePlaceholder(path));
  FileIconObject keeper;
  {
    FileIconObject other;
    keeper.Persist()->Load(path.c_str(), 0);
    HICON large = nullptr;
    HICON small = nullptr;
    ASSERT_EQ(keeper.Extractor()->Extract(path.c_str(), 0, &large, &small, MAKELONG(32, 16)), S_OK);
    ScopedIcon ownLarge(large);
    ScopedIcon ownSmall(small);
    EXPECT_EQ(IconCacheSize(), 4u);  // ".txtL", ".txtS", "0L", "0S"
  }
  EXPECT_EQ(IconCacheSize(), 0u);
}

// Objects on several threads at once meet only in the icon cache: renders and the emptying that every release
// does must take turns, so each render still gets whole icons.
TEST_F(FileIconTest, RendersAndReleasesOnManyThreadsAtOnce) {
  const std::wstring names[] = {L"a.txt.qvph", L"b.pdf.qvph", L"c.docx.qvph", L"d.TXT.qvph"};
  std::vector<std::wstring> paths;
  for (const std::wstring& name : names) {
    paths.push_back(tree.Path(name));
    ASSERT_TRUE(MakePlaceholder(paths.back()));
  }
  ASSERT_TRUE(WriteStatusRecord(paths[1], StatusRecord(50, 1)));
  const int small = SmallIconSize();
  // One render here first: under Wine, threads that make a process's first shell icon look-ups at the same
  // moment deadlock in the loader, with or without this library (a bare program of SHGetFileInfoW and
  // SHGetImageList calls on six threads does the same).
  {
    FileIconObject first;
    first.Persist()->Load(paths[0].c_str(), 0);
    HICON large = nullptr;
    HICON smallIcon = nullptr;
    ASSERT_EQ(first.Extractor()->Extract(paths[0].c_str(), 0, &large, &smallIcon, MAKELONG(32, 16)), S_OK);
    ScopedIcon ownLarge(large);
    ScopedIcon ownSmall(smallIcon);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t]() {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      for (int round = 0; round < 25; ++round) {
        FileIconObject object;
        const std::wstring& path = paths[(t + round) % paths.size()];
        object.Persist()->Load(path.c_str(), 0);
        HICON large = nullptr;
        HICON smallIcon = nullptr;
        if (object.Extractor()->Extract(path.c_str(), 0, &large, &smallIcon, MAKELONG(32, 16)) != S_OK) ++failures;
        ScopedIcon ownLarge(large);
        ScopedIcon ownSmall(smallIcon);
        if (ReadIconPixels(large).width != 256 || ReadIconPixels(smallIcon).width != small) ++failures;
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(IconCacheSize(), 0u);
}

TEST_F(FileIconTest, EachObjectIsAGdiplusUserWhileItLives) {
  const uint32_t before = GdiplusUsers;
  {
    FileIconObject one;
    FileIconObject two;
    EXPECT_EQ(GdiplusUsers, before + 2);
  }
  EXPECT_EQ(GdiplusUsers, before);
}

}  // namespace
