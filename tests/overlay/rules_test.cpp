// The overlay logic as free functions, in this process: extensions, the registry switch and the icon naming
// of GetOverlayInfo with buffers of every size.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shellext/overlay/overlayrules.h"
#include "tests/common/faultinject.h"
#include "tests/common/syncfolder.h"
#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"

namespace {

struct ExtensionCase {
  const wchar_t* path;
  const wchar_t* extension;  // null: no extension
};

const ExtensionCase kExtensionCases[] = {
    {L"C:\\a\\b.txt", L"txt"},
    {L"C:\\a.b\\c", nullptr},  // the dot belongs to a folder
    {L"C:\\a\\b.", L""},       // a name ending in a dot
    {L"C:\\a/b.c", L"c"},      // a slash separates nothing here
    {L"C:\\a\\b.tar.qvph", L"qvph"},
    {L".qvph", L"qvph"},  // the first character is looked at too
    {L"abc", nullptr},
    {L"", nullptr},
    {L"C:\\a\\", nullptr},
};

TEST(GetFileExtensionPart, PointsIntoThePathAfterTheLastDotOfTheLastComponent) {
  for (const ExtensionCase& c : kExtensionCases) {
    const wchar_t* got = GetFileExtensionPart(c.path);
    if (c.extension == nullptr) {
      EXPECT_EQ(nullptr, got) << "path " << ToUtf8(c.path);
      continue;
    }
    ASSERT_NE(nullptr, got) << "path " << ToUtf8(c.path);
    const std::wstring path(c.path);
    EXPECT_TRUE(got >= c.path && got <= c.path + path.size()) << "not a pointer into " << ToUtf8(c.path);
    EXPECT_EQ(std::wstring(c.extension), std::wstring(got)) << "path " << ToUtf8(c.path);
  }
  EXPECT_EQ(nullptr, GetFileExtensionPart(nullptr));
}

// The switch's first four bytes decide, whatever the value's type.
struct SwitchCase {
  const char* name;
  int kind;  // 0 key missing, 1 value absent, 2 value set
  DWORD type;
  std::vector<BYTE> bytes;
  bool enabled;
};

TEST(IsOverlayEnabled, FollowsTheFirstFourBytesOfEnableOverlay) {
  const SwitchCase cases[] = {
      {"key missing", 0, 0, {}, false},
      {"value absent", 1, 0, {}, false},
      {"DWORD 0", 2, REG_DWORD, {0, 0, 0, 0}, false},
      {"DWORD 1", 2, REG_DWORD, {1, 0, 0, 0}, true},
      {"DWORD 0x01000000", 2, REG_DWORD, {0, 0, 0, 1}, true},
      {"text 0 (its code units are not 0)", 2, REG_SZ, {'0', 0, 0, 0}, true},
      {"empty text", 2, REG_SZ, {0, 0}, false},
      {"binary of four bytes", 2, REG_BINARY, {0, 0, 1, 0}, true},
      {"longer than four bytes", 2, REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  SettingsKeyGuard guard;
  for (const SwitchCase& c : cases) {
    if (c.kind == 0) {
      if (!guard.RemoveKey()) {
        ADD_FAILURE() << "the settings key has subkeys; cannot test it missing";
        continue;
      }
    } else if (c.kind == 1) {
      guard.RemoveOverlaySwitch();
    } else {
      guard.SetOverlaySwitchRaw(c.type, c.bytes);
    }
    EXPECT_EQ(c.enabled, IsOverlayEnabled()) << c.name;
  }
}

// A switch that cannot be read counts as missing: overlays are off, even where "EnableOverlay" says 1.
TEST(IsOverlayEnabled, SwitchThatCannotBeReadMeansOff) {
  SettingsKeyGuard guard;
  guard.SetOverlaySwitch(1);
  ASSERT_TRUE(IsOverlayEnabled());
  const Fault faults[] = {
      Fault("RegOpenKeyExW", ERROR_ACCESS_DENIED).OnPath(L"Pemrick"),
      Fault("RegQueryValueExW", ERROR_ACCESS_DENIED).OnPath(L"EnableOverlay"),
  };
  for (const Fault& fault : faults) {
    ScopedFault armed(fault);
    EXPECT_FALSE(IsOverlayEnabled()) << fault.function << " " << fault.error;
    EXPECT_EQ(1, armed.Failed()) << fault.function;
  }
  EXPECT_TRUE(IsOverlayEnabled());
}

// GetOverlayInfo's answer for a library in a temporary folder, with and without the icon file beside it.
class OverlayInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    module = tree.Path(L"Pemrickbadge.dll");
    icon = tree.Path(L"rw.ico");
  }

  struct Answer {
    HRESULT hr;
    std::wstring text;
    int index;
    DWORD flags;
    bool canaryIntact;
  };

  // Calls with a buffer of cchMax characters followed by guard characters that must stay untouched.
  Answer Call(int cchMax, int32_t iconIndex = 3) const {
    std::vector<wchar_t> buffer(static_cast<size_t>(cchMax > 0 ? cchMax : 0) + 8, L'#');
    Answer a{E_FAIL, std::wstring(), -7, 0xEEEE, true};
    a.hr = WriteOverlayInfo(module, iconIndex, buffer.data(), cchMax, &a.index, &a.flags);
    for (size_t i = buffer.size() - 8; i < buffer.size(); ++i) a.canaryIntact &= buffer[i] == L'#';
    if (cchMax > 0) a.text.assign(buffer.data(), std::find(buffer.data(), buffer.data() + cchMax, L'\0'));
    return a;
  }

  TempTree tree{L"overlayinfo"};
  std::wstring module;
  std::wstring icon;
};

TEST_F(OverlayInfoTest, PointersAreCheckedBeforeTheBufferSize) {
  wchar_t text[8] = {};
  int index = 0;
  DWORD flags = 0;
  EXPECT_EQ(E_POINTER, WriteOverlayInfo(module, 3, nullptr, 8, &index, &flags));
  EXPECT_EQ(E_POINTER, WriteOverlayInfo(module, 3, text, 0, nullptr, &flags));
  EXPECT_EQ(E_POINTER, WriteOverlayInfo(module, 3, text, 8, &index, nullptr));
  EXPECT_EQ(E_INVALIDARG, WriteOverlayInfo(module, 3, text, 0, &index, &flags));
  EXPECT_EQ(E_INVALIDARG, WriteOverlayInfo(module, 3, text, -1, &index, &flags));
}

TEST_F(OverlayInfoTest, NamesTheLibraryAtItsIconPositionWithoutTheIconFile) {
  const Answer a = Call(MAX_PATH);
  EXPECT_EQ(S_OK, a.hr);
  EXPECT_EQ(module, a.text);
  EXPECT_EQ(3, a.index);
  EXPECT_EQ(static_cast<DWORD>(ISIOI_ICONFILE | ISIOI_ICONINDEX), a.flags);
}

TEST_F(OverlayInfoTest, NamesTheIconFileBesideTheLibraryAndLeavesTheIndex) {
  ASSERT_TRUE(tree.MakeFile(L"rw.ico", "icon"));
  const Answer a = Call(MAX_PATH);
  EXPECT_EQ(S_OK, a.hr);
  EXPECT_EQ(icon, a.text);
  EXPECT_EQ(-7, a.index);
  EXPECT_EQ(static_cast<DWORD>(ISIOI_ICONFILE), a.flags);
}

// A path that does not fit is never cut (a cut path could name another file): empty text, no flags.
TEST_F(OverlayInfoTest, APathThatDoesNotFitIsRefusedWithoutWritingBeyondTheBuffer) {
  for (bool withIcon : {false, true}) {
    if (withIcon) {
      ASSERT_TRUE(tree.MakeFile(L"rw.ico", "icon"));
    }
    const std::wstring& expected = withIcon ? icon : module;
    const int exact = static_cast<int>(expected.size()) + 1;

    const Answer fits = Call(exact);
    EXPECT_EQ(S_OK, fits.hr) << "icon file " << withIcon;
    EXPECT_EQ(expected, fits.text);
    EXPECT_TRUE(fits.canaryIntact);

    for (int cchMax : {exact - 1, 1}) {
      const Answer a = Call(cchMax);
      EXPECT_EQ(E_INVALIDARG, a.hr) << "cchMax " << cchMax << ", icon file " << withIcon;
      EXPECT_EQ(L"", a.text);
      EXPECT_EQ(-7, a.index);
      EXPECT_EQ(0u, a.flags);
      EXPECT_TRUE(a.canaryIntact) << "written beyond cchMax " << cchMax;
    }
  }
}

TEST_F(OverlayInfoTest, EachOverlayLooksForItsOwnIconFile) {
  struct Row {
    int32_t iconIndex;
    const wchar_t* file;
  };
  const Row rows[] = {{0, L"done.ico"}, {2, L"ro.ico"}, {3, L"rw.ico"}};
  for (const Row& row : rows) {
    EXPECT_EQ(module, Call(MAX_PATH, row.iconIndex).text) << "before " << ToUtf8(row.file);
  }
  for (const Row& row : rows) {
    ASSERT_TRUE(tree.MakeFile(row.file, "icon"));
    const Answer a = Call(MAX_PATH, row.iconIndex);
    EXPECT_EQ(tree.Path(row.file), a.text);
    EXPECT_EQ(static_cast<DWORD>(ISIOI_ICONFILE), a.flags);
  }
}

TEST(OverlayIconFilePath, TakesTheFolderUpToTheLastBackslash) {
  EXPECT_EQ(L"C:\\x\\y\\rw.ico", OverlayIconFilePath(L"C:\\x\\y\\Pemrickbadge.dll", 3));
  EXPECT_EQ(L"C:\\done.ico", OverlayIconFilePath(L"C:\\x/y", 0));  // a slash is no separator
  EXPECT_EQ(L"Pemrickbadge.dll\\ro.ico", OverlayIconFilePath(L"Pemrickbadge.dll", 2));
}

}  // namespace
