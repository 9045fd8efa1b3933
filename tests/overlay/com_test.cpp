// The COM face of the built library: which CLSIDs it serves, what its objects answer to QueryInterface,
// AddRef, Release, GetOverlayInfo and GetPriority, and creation through the registry after DllInstall.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"

namespace {

// The string is built from the returned length, so a failed call, which returns 0, gives the empty
// text.
std::wstring ModuleFileName(HMODULE module) {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
  return std::wstring(path, n);
}

class ComTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so no test inherits a loaded library from
  // another. A fatal failure here also skips the test body, which would otherwise run without a
  // library.
  void SetUp() override { ASSERT_TRUE(library.Load(BadgeDllPath())) << "error " << library.LoadError(); }
  ServerLibrary library;
};

TEST_F(ComTest, ServesOnlyTheThreeOverlayClsids) {
  GUID almost = ClsidOf(ClsidIndex::DoneOverlay);
  // Flips one bit in the last byte, so a comparison that stops short of the full 16 bytes would
  // wrongly accept this id.
  almost.Data4[7] ^= 1;
  const struct {
    const char* name;
    GUID clsid;
    HRESULT expected;
  } rows[] = {
      {"context menu", ClsidOf(ClsidIndex::ContextMenu), CLASS_E_CLASSNOTAVAILABLE},
      {"file icon", ClsidOf(ClsidIndex::FileIcon), CLASS_E_CLASSNOTAVAILABLE},
      {"read-write", ClsidOf(ClsidIndex::RWFolderOverlay), S_OK},
      {"read-only", ClsidOf(ClsidIndex::ROFolderOverlay), S_OK},
      {"done", ClsidOf(ClsidIndex::DoneOverlay), S_OK},
      {"service context menu", ClsidOf(ClsidIndex::ServiceContextMenu), CLASS_E_CLASSNOTAVAILABLE},
      {"service file icon", ClsidOf(ClsidIndex::ServiceFileIcon), CLASS_E_CLASSNOTAVAILABLE},
      {"done with one byte changed", almost, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& row : rows) {
    // Starts non-null, so a refused request passes only if the call itself writes null.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(HrName(row.expected), HrName(library.GetClassObject(row.clsid, IID_IClassFactory, &factory))) << row.name;
    EXPECT_EQ(row.expected == S_OK, factory != nullptr) << row.name;
    if (factory != nullptr) static_cast<IUnknown*>(factory)->Release();
  }
}

// Each class is told apart by its picture: the library itself at position 3, 2 or 0 (no icon files lie beside
// the build's library).
TEST_F(ComTest, EachClassNamesItsOwnPictureAtPriorityZero) {
  const struct {
    ClsidIndex index;
    int picture;
  } rows[] = {{ClsidIndex::RWFolderOverlay, 3}, {ClsidIndex::ROFolderOverlay, 2}, {ClsidIndex::DoneOverlay, 0}};
  for (const auto& row : rows) {
    // Lives for one round of the loop, so its reference is given back before the fixture's library
    // goes.
    OverlayObject overlay(library, row.index);
    ASSERT_EQ(S_OK, overlay.CreateResult());
    wchar_t file[MAX_PATH * 2] = {};
    // -1 is none of the expected positions, so a call that leaves the index unwritten cannot pass.
    int index = -1;
    DWORD flags = 0;
    EXPECT_EQ(S_OK, overlay->GetOverlayInfo(file, MAX_PATH * 2, &index, &flags));
    EXPECT_EQ(ModuleFileName(library.Module()), std::wstring(file));
    EXPECT_EQ(row.picture, index);
    EXPECT_EQ(static_cast<DWORD>(ISIOI_ICONFILE | ISIOI_ICONINDEX), flags);

    int priority = -1;
    EXPECT_EQ(S_OK, overlay->GetPriority(&priority));
    EXPECT_EQ(0, priority);
    EXPECT_EQ(E_POINTER, overlay->GetPriority(nullptr));
    // Two arguments are bad here, the null index and the zero size, and the null pointer decides
    // the result. The next call has only the bad size and gets E_INVALIDARG.
    EXPECT_EQ(E_POINTER, overlay->GetOverlayInfo(file, 0, nullptr, &flags));
    EXPECT_EQ(E_INVALIDARG, overlay->GetOverlayInfo(file, 0, &index, &flags));
  }
}

TEST_F(ComTest, ObjectsAnswerIUnknownAndTheOverlayInterfaceOnly) {
  for (ClsidIndex index : {ClsidIndex::RWFolderOverlay, ClsidIndex::ROFolderOverlay, ClsidIndex::DoneOverlay}) {
    void* refused = reinterpret_cast<void*>(1);
    // The class itself is served and only the interface is refused, hence E_NOINTERFACE and not
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(HrName(E_NOINTERFACE), HrName(library.CreateInstance(ClsidOf(index), IID_IContextMenu, &refused)));
    EXPECT_EQ(nullptr, refused);

    void* object = nullptr;
    ASSERT_EQ(S_OK, library.CreateInstance(ClsidOf(index), IID_IUnknown, &object));
    IUnknown* unknown = static_cast<IUnknown*>(object);
    void* overlay = nullptr;
    EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IShellIconOverlayIdentifier, &overlay));
    // Both interfaces share one address and one count, which is why the references below can all
    // be returned through unknown.
    EXPECT_EQ(object, overlay);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(HrName(E_NOINTERFACE), HrName(unknown->QueryInterface(IID_IClassFactory, &other)));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(HrName(E_POINTER), HrName(unknown->QueryInterface(IID_IUnknown, nullptr)));
    // One reference from CreateInstance, one from QueryInterface.
    EXPECT_EQ(3u, unknown->AddRef());
    // The count runs 3, 2, 1, 0. Had either refused query above kept a reference, AddRef would
    // have given 4. After the last Release neither unknown nor overlay may be used.
    EXPECT_EQ(2u, unknown->Release());
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_EQ(0u, unknown->Release());
  }
}

// Explorer creates the objects through the registry. Each step runs in a fresh process, so the class is
// found from what DllInstall wrote, not from a library already loaded.
TEST(ComRegistration, TheThreeClassesAreCreatedThroughTheRegistryAfterInstall) {
  const std::wstring dll = BadgeDllPath();
  TestHostResult install = RunTestHost({L"load", dll, L"install", L""});
  // Stops the test when installing fails, since the rows would then say nothing. The checks after
  // it are EXPECTs, so a failing row still lets the uninstall run.
  ASSERT_EQ("load ok\ninstall 0x00000000\n", install.output);

  const struct {
    // The ids are spelled out and not taken from ClsidOf, so this test does not follow a change
    // made there.
    const wchar_t* clsid;
    const char* picture;
  } rows[] = {{L"{C47E2B02-9D51-0003-0602-3F8A61E07B2D}", "3"},
              {L"{C47E2B03-9D51-0003-0602-3F8A61E07B2D}", "2"},
              {L"{C47E2B04-9D51-0003-0602-3F8A61E07B2D}", "0"}};
  for (const auto& row : rows) {
    const TestHostResult created =
        RunTestHost({L"cocreate", row.clsid, L"IShellIconOverlayIdentifier", L"overlayinfo", L"release"});
    // For the first row the middle line reads "overlayinfo 0x00000000 3 0x00000003" and then the
    // library's path: result, position, flags (ISIOI_ICONFILE 1 plus ISIOI_ICONINDEX 2) and file.
    // "release 0" shows that no other reference was left.
    EXPECT_EQ("cocreate 0x00000000\noverlayinfo 0x00000000 " + std::string(row.picture) + " 0x00000003 " +
                  ToUtf8(dll) + "\nrelease 0\n",
              created.output);
  }

  TestHostResult uninstall = RunTestHost({L"load", dll, L"uninstall", L""});
  EXPECT_EQ("load ok\nuninstall 0x00000000\n", uninstall.output);
  // 0x80040154 is REGDB_E_CLASSNOTREG: after uninstalling, COM finds none of the three classes.
  for (const auto& row : rows) {
    EXPECT_EQ("cocreate 0x80040154\n", RunTestHost({L"cocreate", row.clsid, L"IShellIconOverlayIdentifier"}).output);
  }
}

}  // namespace
