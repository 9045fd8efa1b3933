// IsMemberOf of the three overlay objects of the built library, over a tree of synchronised folders, under
// every state of the "EnableOverlay" switch.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "tests/common/syncfolder.h"
#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"

namespace {

// Every ASCII letter in the other case: a name that differs from the user's only in letter case.
std::string OtherCase(std::string text) {
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
  }
  return text;
}

struct Row {
  const wchar_t* path;  // below the tree
  bool makeFile;        // the fixture creates it as a file (other rows are folders it makes, or nothing)
  bool rw;
  bool ro;
  bool done;
};

// What each overlay answers with overlays switched on.
const Row kRows[] = {
    {L"rw", false, true, false, false},
    {L"rw\\f.txt", true, false, false, false},  // read-write but not selective
    {L"rw\\inner", false, false, true, false},  // a nested root gets its own badge
    {L"rw\\inner\\f.txt", true, false, false, false},  // the outermost root decides, and it is not selective
    {L"ro", false, false, true, false},
    {L"ro\\f.txt", true, false, false, false},
    {L"rwsel", false, true, false, false},
    {L"rwsel\\f.txt", true, false, false, true},
    {L"rwsel\\a\\b\\c\\deep.txt", true, false, false, true},
    {L"rwsel\\sub", false, false, false, false},  // a folder never gets the done badge
    {L"rwsel\\p.qvph", true, false, false, false},  // a placeholder
    {L"rwsel\\p.QVPH", true, false, false, true},
    {L"rwsel\\p.qvphx", true, false, false, true},
    {L"rwsel\\p.qvph.txt", true, false, false, true},
    {L"rwsel\\qvph", true, false, false, true},
    {L"rwsel\\.pemrick\\note.txt", true, false, false, false},
    {L"rwsel\\.pemrick\\ID", false, false, false, false},
    {L"rwsel\\gone.txt", false, false, false, false},  // not on disk
    {L"rosel", false, false, true, false},
    {L"rosel\\f.txt", true, false, false, true},  // read-only folders alike
    {L"othercase", false, false, false, false},   // owner differs in letter case only
    {L"othercase\\f.txt", true, false, false, false},
    {L"type3", false, false, false, false},
    {L"type3\\f.txt", true, false, false, true},  // the type is not looked at by the done rule
    {L"noowner", false, false, false, false},
    {L"noowner\\f.txt", true, false, false, false},
    {L"norecord", false, false, false, false},  // the record cannot be read
    {L"norecord\\f.txt", true, false, false, false},
    {L"plain", false, false, false, false},
    {L"plain\\f.txt", true, false, false, false},
};

class MembershipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree.reset(new TempTree(L"membership"));
    ASSERT_TRUE(tree->Ok());
    const std::string user = CurrentUserUtf8();
    ASSERT_FALSE(user.empty());
    ASSERT_NE(user, OtherCase(user)) << "the user name has no letters";
    const TempTree& t = *tree;
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"rw"), IdentityRecord(2, 0, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"rw\\inner"), IdentityRecord(1, 1, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"ro"), IdentityRecord(1, 0, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"rwsel"), IdentityRecord(2, 1, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"rosel"), IdentityRecord(1, 1, 1, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"othercase"), IdentityRecord(2, 1, 0, OtherCase(user))));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"type3"), IdentityRecord(3, 1, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"noowner"), {IntField("type", 2), IntField("mode", 1)}));
    ASSERT_TRUE(MakeSharedFolderMarker(t.Path(L"norecord")));
    ASSERT_TRUE(t.MakeFolder(L"plain"));
    ASSERT_TRUE(t.MakeFolder(L"rwsel\\sub"));
    for (const Row& row : kRows) {
      if (row.makeFile) {
        ASSERT_TRUE(t.MakeFile(row.path, "content")) << ToUtf8(row.path);
      }
    }
    library.reset(new ServerLibrary());
    ASSERT_TRUE(library->Load(BadgeDllPath())) << "error " << library->LoadError();
  }
  static void TearDownTestSuite() {
    library.reset();
    tree.reset();
  }

  // Each overlay's answer for every row, compared with the row's expectation (all false while off).
  static void ExpectAnswers(bool switchedOn, const char* state) {
    OverlayObject rw(*library, ClsidIndex::RWFolderOverlay);
    OverlayObject ro(*library, ClsidIndex::ROFolderOverlay);
    OverlayObject done(*library, ClsidIndex::DoneOverlay);
    ASSERT_EQ(S_OK, rw.CreateResult());
    ASSERT_EQ(S_OK, ro.CreateResult());
    ASSERT_EQ(S_OK, done.CreateResult());
    for (const Row& row : kRows) {
      const std::wstring path = tree->Path(row.path);
      // The attributes Explorer passes are deliberately wrong: every test is made on the path itself.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      const DWORD misleading = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY;
      const struct {
        const char* name;
        IShellIconOverlayIdentifier* overlay;
        bool expected;
      } answers[] = {{"read-write", rw.get(), row.rw}, {"read-only", ro.get(), row.ro}, {"done", done.get(), row.done}};
      for (const auto& a : answers) {
        const HRESULT expected = a.expected && switchedOn ? S_OK : S_FALSE;
        EXPECT_EQ(HrName(expected), HrName(a.overlay->IsMemberOf(path.c_str(), misleading)))
            << a.name << " overlay, " << ToUtf8(row.path) << ", switch " << state;
      }
    }
  }

  static std::unique_ptr<TempTree> tree;
  static std::unique_ptr<ServerLibrary> library;
};

std::unique_ptr<TempTree> MembershipTest::tree;
std::unique_ptr<ServerLibrary> MembershipTest::library;

TEST_F(MembershipTest, BadgesFollowTypeOwnerAndSelectiveFlagWhenSwitchedOn) {
  SettingsKeyGuard guard;
  guard.SetOverlaySwitch(1);
  ExpectAnswers(true, "1");
  guard.SetOverlaySwitch(0x10000);
  ExpectAnswers(true, "0x10000");
}

TEST_F(MembershipTest, NoBadgeAtAllWhileSwitchedOff) {
  SettingsKeyGuard guard;
  guard.SetOverlaySwitch(0);
  ExpectAnswers(false, "0");
  guard.RemoveOverlaySwitch();
  ExpectAnswers(false, "absent");
  ASSERT_TRUE(guard.RemoveKey()) << "the settings key has subkeys";
  ExpectAnswers(false, "key missing");
}

TEST_F(MembershipTest, ANullPathIsTheEmptyPath) {
  SettingsKeyGuard guard;
  guard.SetOverlaySwitch(1);
  for (ClsidIndex index : {ClsidIndex::RWFolderOverlay, ClsidIndex::ROFolderOverlay, ClsidIndex::DoneOverlay}) {
    OverlayObject overlay(*library, index);
    ASSERT_EQ(S_OK, overlay.CreateResult());
    EXPECT_EQ(S_FALSE, overlay->IsMemberOf(nullptr, 0));
    EXPECT_EQ(S_FALSE, overlay->IsMemberOf(L"", 0));
  }
}

// Relative to the current folder, "s\abc" is a file in a selective folder; "s\ab" is one too, but a path of 4
// characters never gets the done badge.
TEST_F(MembershipTest, PathsShorterThanFiveCharactersNeverGetTheDoneBadge) {
  SettingsKeyGuard guard;
  guard.SetOverlaySwitch(1);
  TempTree cwdTree(L"shortpath");
  ASSERT_TRUE(cwdTree.Ok());
  ASSERT_TRUE(MakeSharedFolder(cwdTree.Path(L"s"), IdentityRecord(2, 1, 0, CurrentUserUtf8())));
  ASSERT_TRUE(cwdTree.MakeFile(L"s\\ab", "x"));
  ASSERT_TRUE(cwdTree.MakeFile(L"s\\abc", "x"));

  wchar_t previous[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(MAX_PATH * 2, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(cwdTree.Root().c_str()));
  OverlayObject done(*library, ClsidIndex::DoneOverlay);
  const HRESULT four = done->IsMemberOf(L"s\\ab", 0);
  const HRESULT five = done->IsMemberOf(L"s\\abc", 0);
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(HrName(S_FALSE), HrName(four));
  EXPECT_EQ(HrName(S_OK), HrName(five));
}

}  // namespace

namespace {

// Under Wine the process's user name comes from WINEUSERNAME; a name of 256 characters or more cannot be read
// (GetCurrentUserName gives the empty text). Restores the name when it goes.
class UnreadableUserName {
 public:
  UnreadableUserName() {
    wchar_t old[1024];
    const DWORD n = GetEnvironmentVariableW(kVariable, old, 1024);
    hadOld = n > 0 && n < 1024;
    if (hadOld) oldValue.assign(old, n);
    SetEnvironmentVariableW(kVariable, std::wstring(300, L'u').c_str());
  }
  ~UnreadableUserName() { SetEnvironmentVariableW(kVariable, hadOld ? oldValue.c_str() : nullptr); }
  UnreadableUserName(const UnreadableUserName&) = delete;
  UnreadableUserName& operator=(const UnreadableUserName&) = delete;

  // Whether a name of at most 256 characters is still readable (then this test cannot run here).
  static bool NameStillReadable() {
    wchar_t name[257];
    DWORD size = 257;
    return GetUserNameW(name, &size) != FALSE;
  }

 private:
  static constexpr const wchar_t* kVariable = L"WINEUSERNAME";
  bool hadOld = false;
  std::wstring oldValue;
};

// A record without an owner and a user name that cannot be read: both are empty, so the owner test passes.
TEST_F(MembershipTest, NoOwnerMatchesAUserNameThatCannotBeRead) {
  SettingsKeyGuard guard;
  guard.SetOverlaySwitch(1);
  UnreadableUserName unreadable;
  if (UnreadableUserName::NameStillReadable()) GTEST_SKIP() << "the user name cannot be made unreadable here";
  OverlayObject rw(*library, ClsidIndex::RWFolderOverlay);
  OverlayObject done(*library, ClsidIndex::DoneOverlay);
  EXPECT_EQ(HrName(S_OK), HrName(rw->IsMemberOf(tree->Path(L"noowner").c_str(), 0)));
  EXPECT_EQ(HrName(S_OK), HrName(done->IsMemberOf(tree->Path(L"noowner\\f.txt").c_str(), 0)));
  // And a folder that has an owner no longer matches.
  EXPECT_EQ(HrName(S_FALSE), HrName(rw->IsMemberOf(tree->Path(L"rwsel").c_str(), 0)));
}

}  // namespace
