// The context menu of the built library, end to end: testhost hands it a real shell data object over a tree of
// synchronised folders and placeholders, asks it to fill a real popup menu, and prints that menu back. A
// stand-in application announces the per-user command pipe unless a test says otherwise.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/common/drophandle.h"
#include "tests/common/librarytests.h"
#include "tests/common/logfiles.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tests/contextmenu/menu_support.h"
#include "tools/standin_app/standinprocess.h"
#include "tools/testhost/hostprocess.h"
#include "util/handleguard.h"

namespace {

const wchar_t kMenuClsid[] = L"{C47E2B00-9D51-0003-0602-3F8A61E07B2D}";
const wchar_t kSettingsKey[] = L"Software\\Tollarin\\Pemrick";
const wchar_t kSharingValue[] = L"ShellMenuFileSharingEnable";

// "ShellMenuFileSharingEnable" as a test sets it, removed again at the end (key included when it made it).
class SharingSwitch {
 public:
  SharingSwitch() {
    ScopedRegKey key;
    hadKey_ = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
  }
  ~SharingSwitch() {
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
      RegDeleteValueW(key.get(), kSharingValue);
    }
    if (!hadKey_) RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
  }
  SharingSwitch(const SharingSwitch&) = delete;
  SharingSwitch& operator=(const SharingSwitch&) = delete;

  void Set(DWORD type, const void* data, DWORD size) const {
    ScopedRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), kSharingValue, 0, type, static_cast<const BYTE*>(data), size));
  }
  void SetDword(DWORD value) const { Set(REG_DWORD, &value, sizeof value); }

 private:
  bool hadKey_ = false;
};

// The items of ours in a menu dump, each as its text with " (greyed)" when greyed, joined by ", ".
std::string OurItems(const std::string& out) {
  std::string items;
  for (const std::string& line : OutputLines(out)) {
    if (line.compare(0, 5, "item ") != 0 || line.find("text=Host item") != std::string::npos) continue;
    const std::string text = line.substr(line.find("text=") + 5);
    if (!items.empty()) items += ", ";
    items += text + (line.find("grayed=1") != std::string::npos ? " (greyed)" : "");
  }
  return items;
}

const char kShare[] = "Share with Tollarin Pemrick";

// name with the letter case of its ASCII letters turned over (a name without letters gets one that differs).
std::string OtherCase(const std::string& name) {
  std::string other = name;
  bool changed = false;
  for (char& c : other) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      changed = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      changed = true;
    }
  }
  return changed ? other : name + "X";
}

class ContextMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TempTree(L"menu");
    const std::string me = CurrentUserUtf8();
    ASSERT_TRUE(tree_->Ok());
    ASSERT_TRUE(tree_->MakeFile(L"outside\\file.txt", "x"));
    struct Folder {
      const wchar_t* name;
      int64_t type, mode, disableRemoveAll;
      std::string owner;
    };
    const Folder folders[] = {
        {L"rw", 2, 1, 0, me},       {L"rw2", 2, 1, 0, me},          {L"ro", 1, 1, 0, me},
        {L"noremove", 2, 1, 1, me}, {L"other", 2, 1, 0, "someone else"}, {L"noowner", 2, 1, 0, ""},
        {L"plain", 2, 0, 0, me},
        // Nested roots: a selected root is judged by its own record, not by the folder around it.
        {L"plain\\inner", 2, 1, 0, me}, {L"rw\\innerro", 1, 1, 0, me},
        // The owner's name differs from the user's only in letter case.
        {L"othercase", 2, 1, 0, OtherCase(me)},
    };
    for (const Folder& f : folders) {
      ASSERT_TRUE(MakeSharedFolder(tree_->Path(f.name), IdentityRecord(f.type, f.mode, f.disableRemoveAll, f.owner)));
      ASSERT_TRUE(tree_->MakeFile(std::wstring(f.name) + L"\\present.txt", "x"));
    }
    ASSERT_TRUE(MakePlaceholder(tree_->Path(L"rw\\idle.qvph")));
    ASSERT_TRUE(MakePlaceholder(tree_->Path(L"rw\\CAPS.QVPH")));
    ASSERT_TRUE(MakePlaceholder(tree_->Path(L"rw\\receiving.qvph")));
    ASSERT_TRUE(WriteStatusRecord(tree_->Path(L"rw\\receiving.qvph"), StatusRecord(40, 0)));
    ASSERT_TRUE(MakePlaceholder(tree_->Path(L"rw2\\idle.qvph")));
    ASSERT_TRUE(MakePlaceholder(tree_->Path(L"ro\\receiving.qvph")));
    ASSERT_TRUE(WriteStatusRecord(tree_->Path(L"ro\\receiving.qvph"), StatusRecord(40, 0)));
    ASSERT_TRUE(tree_->MakeFolder(L"rw\\sub"));
    // Status 0 and 100 are still downloads in progress; below 0 is none.
    for (const auto& placeholder : {std::make_pair(L"rw\\zero.qvph", 0), std::make_pair(L"rw\\hundred.qvph", 100),
                                    std::make_pair(L"rw\\negative.qvph", -2)}) {
      ASSERT_TRUE(MakePlaceholder(tree_->Path(placeholder.first)));
      ASSERT_TRUE(WriteStatusRecord(tree_->Path(placeholder.first), StatusRecord(placeholder.second, 0)));
    }
    // Sorts like a placeholder's name (the soft hyphen has no weight) but is an ordinary file.
    ASSERT_TRUE(tree_->MakeFile(L"rw\\soft.qv\u00ADph", "x"));
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  void SetUp() override {
    standIn_.reset(new StandIn({L"--lifetime-ms=60000"}));
    ASSERT_TRUE(standIn_->Ok());
    ASSERT_TRUE(standIn_->WaitAnnounced(false));
  }

  // The selection's paths ("|" between), relative to the tree.
  static std::wstring Paths(const std::vector<std::wstring>& relative) {
    std::wstring paths;
    for (const std::wstring& r : relative) paths += (paths.empty() ? L"" : L"|") + tree_->Path(r);
    return paths;
  }
  // A new menu object: Initialize with Explorer's data object for the paths, then QueryContextMenu at index 1
  // with idCmdFirst 100, then the further steps.
  // A selection that names a missing item gets a hand-built drop, since the shell parses only what exists.
  static std::string Query(const std::wstring& paths, const std::vector<std::wstring>& more = {},
                           const wchar_t* flags = L"0", bool handBuilt = false) {
    std::vector<std::wstring> steps = {L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu",
                                       handBuilt ? L"initialize-drop" : L"initialize", paths, L"query", L"1", L"100",
                                       flags};
    steps.insert(steps.end(), more.begin(), more.end());
    return Host(steps);
  }

  static TempTree* tree_;
  std::unique_ptr<StandIn> standIn_;
};
TempTree* ContextMenuTest::tree_ = nullptr;

bool UserPipeAnnounced() {
  ScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\pipepemrickcmd_pemrick"));
  return mutex.valid();
}

// Ends the stand-in and waits until its pipe is no longer announced.
void EndStandIn(std::unique_ptr<StandIn>& standIn) {
  standIn.reset();
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (UserPipeAnnounced() && GetTickCount64() < deadline) Sleep(20);
  ASSERT_FALSE(UserPipeAnnounced()) << "another stand-in still announces the pipe";
}

struct MenuCase {
  std::vector<std::wstring> selection;
  std::string items;  // after the share item
};

const MenuCase kMenuCases[] = {
    {{L"outside\\file.txt"}, ""},
    {{L"rw\\present.txt"}, "Remove from this device, Remove from all devices"},
    {{L"ro\\present.txt"}, "Remove from this device, Remove from all devices (greyed)"},
    {{L"rw\\idle.qvph"}, "Sync to this device, Remove from all devices"},
    {{L"rw\\CAPS.QVPH"}, "Sync to this device, Remove from all devices"},
    {{L"rw\\receiving.qvph"}, "Cancel receiving, Remove from all devices (greyed)"},
    {{L"rw\\sub"}, "Sync to this device, Remove from this device, Remove from all devices"},
    {{L"noremove\\present.txt"}, "Remove from this device"},
    {{L"other\\present.txt"}, ""},
    {{L"noowner\\present.txt"}, "Remove from this device, Remove from all devices"},
    {{L"plain\\present.txt"}, ""},
    {{L"plain\\inner"}, "Sync to this device, Remove from this device, Remove from all devices"},
    {{L"rw\\innerro"}, "Sync to this device, Remove from this device, Remove from all devices (greyed)"},
    {{L"othercase\\present.txt"}, ""},
    {{L"rw\\zero.qvph"}, "Cancel receiving, Remove from all devices (greyed)"},
    {{L"rw\\hundred.qvph"}, "Cancel receiving, Remove from all devices (greyed)"},
    {{L"rw\\negative.qvph"}, "Sync to this device, Remove from all devices"},
    {{L"rw\\soft.qv\u00ADph"}, "Remove from this device, Remove from all devices"},
    // Both download commands at once, in menu order.
    {{L"rw\\idle.qvph", L"rw\\receiving.qvph"}, "Sync to this device, Cancel receiving, Remove from all devices (greyed)"},
    // A synchronised folder itself is judged by its own record.
    {{L"rw"}, "Sync to this device, Remove from this device, Remove from all devices"},
    // Only the first item decides the folder.
    {{L"outside\\file.txt", L"rw\\present.txt"}, ""},
    {{L"rw\\present.txt", L"rw2\\idle.qvph"},
     "Sync to this device, Remove from this device, Remove from all devices"},
    {{L"rw\\present.txt", L"ro\\receiving.qvph"},
     "Cancel receiving, Remove from this device, Remove from all devices (greyed)"},
    // An item that cannot be read is skipped; as the first one it leaves no folder to look at.
    {{L"rw\\gone.txt", L"rw\\present.txt"}, ""},
};

TEST_F(ContextMenuTest, ItemsFollowTheSelectionWithShareFirstAndWithoutShareWhenSwitchedOff) {
  SharingSwitch sharing;
  for (bool shareOn : {true, false}) {
    if (!shareOn) sharing.SetDword(0);
    for (const MenuCase& c : kMenuCases) {
      std::wstring names;
      for (const std::wstring& s : c.selection) names += s + L" ";
      SCOPED_TRACE(ToUtf8(names) + (shareOn ? "(share on)" : "(share off)"));
      std::string expected = shareOn ? kShare : "";
      if (!c.items.empty()) expected += (expected.empty() ? "" : ", ") + c.items;
      const bool missing = c.selection[0].find(L"gone") != std::wstring::npos;
      const std::string out = Query(Paths(c.selection), {}, L"0", missing);
      EXPECT_NE(std::string::npos, out.find("query 0x00000006\n")) << out;
      EXPECT_EQ(expected, OurItems(out)) << out;
    }
  }
}

// The whole menu for the fullest case: ids idCmdFirst + offset, our items together from indexMenu on, each
// with its bitmap (the sync disc, the grey and the red cross), and the menu in check-or-bitmap style.
TEST_F(ContextMenuTest, ItemsStandTogetherAtIndexMenuWithTheirIdsAndBitmaps) {
  const std::string out = Query(Paths({L"rw\\sub"}));
  const std::vector<std::string> lines = OutputLines(out);
  ASSERT_EQ(11u, lines.size()) << out;
  EXPECT_EQ("query 0x00000006", lines[3]);
  EXPECT_EQ("menustyle 0x04000000", lines[4]);
  const std::string size = std::to_string(GetSystemMetrics(SM_CXMENUCHECK)) + "x" + std::to_string(GetSystemMetrics(SM_CYMENUCHECK)) + "x32:";
  const std::string expected[] = {
      "item 0 id=1 grayed=0 bitmap=none text=Host item A",
      "item 1 id=101 grayed=0 bitmap=" + size + "0xFF333333 text=Share with Tollarin Pemrick",
      "item 2 id=102 grayed=0 bitmap=" + size + "0xFF333333 text=Sync to this device",
      "item 3 id=104 grayed=0 bitmap=" + size + "0xFF333333 text=Remove from this device",
      "item 4 id=105 grayed=0 bitmap=" + size + "0xFFE54545 text=Remove from all devices",
      "item 5 id=2 grayed=0 bitmap=none text=Host item B",
  };
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(expected[i], lines[5 + i]);
}

// An icon file beside the library replaces its own picture for that bitmap only.
TEST_F(ContextMenuTest, AnIconFileBesideTheLibraryReplacesThatPictureOnly) {
  TempTree beside(L"menubeside");
  ASSERT_TRUE(beside.Ok());
  const std::wstring dll = beside.Path(L"Pemrickmenu.dll");
  ASSERT_TRUE(CopyFileW(MenuDllPath().c_str(), dll.c_str(), FALSE));
  ASSERT_TRUE(beside.MakeFile(L"menu_remove.ico", IconFile(16, 0xFF2040C0, true)));
  const std::string out = Host({L"load", dll, L"create", kMenuClsid, L"IContextMenu", L"initialize",
                                Paths({L"rw\\present.txt"}), L"query", L"1", L"100", L"0", L"unload"});
  EXPECT_NE(std::string::npos, out.find(":0xFF333333 text=Share with")) << out;
  EXPECT_NE(std::string::npos, out.find(":0xFF2040C0 text=Remove from this device")) << out;
  EXPECT_NE(std::string::npos, out.find(":0xFFE54545 text=Remove from all devices")) << out;
}

TEST_F(ContextMenuTest, TheSharingSwitchIsOffOnlyForTheDwordZero) {
  SharingSwitch sharing;
  const std::wstring file = Paths({L"outside\\file.txt"});
  const DWORD one = 1;
  const wchar_t zeroText[] = L"0";
  const DWORD zeroQword[2] = {0, 0};
  sharing.Set(REG_DWORD, &one, sizeof one);
  EXPECT_EQ(kShare, OurItems(Query(file)));
  sharing.Set(REG_SZ, zeroText, sizeof zeroText);
  EXPECT_EQ(kShare, OurItems(Query(file)));
  sharing.Set(REG_QWORD, zeroQword, sizeof zeroQword);
  EXPECT_EQ(kShare, OurItems(Query(file)));
  // Four zero bytes, but not a DWORD.
  sharing.Set(REG_BINARY, zeroQword, sizeof(DWORD));
  EXPECT_EQ(kShare, OurItems(Query(file)));
  sharing.SetDword(0);
  EXPECT_EQ("", OurItems(Query(file)));
}

TEST_F(ContextMenuTest, RefusalsAddNothingAndStillAnswerWithoutACrash) {
  const std::wstring dll = MenuDllPath();
  const std::wstring file = Paths({L"outside\\file.txt"});
  struct Refusal {
    const char* what;
    std::vector<std::wstring> init;
    const wchar_t* flags;
  };
  const Refusal refusals[] = {
      {"verbs only", {L"initialize", file}, L"2"},
      {"no CF_HDROP", {L"initialize-nodrop"}, L"0"},
      {"null data object", {L"initialize-null"}, L"0"},
      {"never initialised", {}, L"0"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    std::vector<std::wstring> steps = {L"load", dll, L"create", kMenuClsid, L"IContextMenu"};
    steps.insert(steps.end(), r.init.begin(), r.init.end());
    steps.insert(steps.end(), {L"query", L"1", L"100", r.flags, L"invoke", L"1", L"release"});
    const std::string out = Host(steps);
    EXPECT_NE(std::string::npos, out.find("query 0x80004001\n")) << out;
    EXPECT_EQ("", OurItems(out)) << out;
    EXPECT_NE(std::string::npos, out.find("release 0\n")) << out;
  }
  // Default-only menus get the items all the same.
  EXPECT_EQ(kShare, OurItems(Query(file, {}, L"1")));
  // Initialize may replace the data object; the last one counts.
  EXPECT_EQ(std::string(kShare) + ", Remove from this device, Remove from all devices",
            OurItems(Host({L"load", dll, L"create", kMenuClsid, L"IContextMenu", L"initialize", file, L"initialize",
                           Paths({L"rw\\present.txt"}), L"query", L"1", L"100", L"0"})));
}

TEST_F(ContextMenuTest, WithoutAnAnnouncedPipeAndNoUserScopeTheMenuStaysEmpty) {
  EndStandIn(standIn_);
  const std::string out = Query(Paths({L"rw\\present.txt"}));
  EXPECT_NE(std::string::npos, out.find("query 0x80004001\n")) << out;
  EXPECT_EQ("", OurItems(out));
}

// The log folder exists only while the test runs (unless it was there before); the messages the test's
// testhost processes add are read back.
class MenuLog {
 public:
  MenuLog() : folder_(LogFolderPath()), existed_(PathIsFolder(folder_)) {
    MakeFolderChain(folder_);
    offset_ = FileSizeOf(File());
  }
  ~MenuLog() {
    if (!existed_) RemoveTree(folder_);
  }
  MenuLog(const MenuLog&) = delete;
  MenuLog& operator=(const MenuLog&) = delete;

  std::vector<std::string> NewMessages() const {
    std::vector<std::string> messages;
    for (const std::wstring& message : TesthostMessages(File(), offset_)) messages.push_back(ToUtf8(message));
    return messages;
  }

 private:
  std::wstring File() const { return folder_ + L"\\ShellExtCM.log"; }
  std::wstring folder_;
  bool existed_;
  size_t offset_ = 0;
};

TEST_F(ContextMenuTest, EachQueryLogsWhatItDecided) {
  MenuLog log;
  Host({L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu", L"initialize-drop", L"", L"query", L"0",
        L"100", L"0", L"query", L"0", L"100", L"2", L"initialize-nodrop", L"query", L"0", L"100", L"0"});
  Query(Paths({L"rw\\receiving.qvph"}));
  const std::vector<std::string> expected = {
      "Called context menu",
      "Added menu item - share with pemrick",
      "Selective Pemrick: inPemrickFolder(0) isSelectiveFolder(0) isOwner(1)",
      "End of menu handler",
      "Called context menu",
      "Skip shortcut target",
      "Called context menu",
      "Context menu: GetData failed (80040064); mh : 0",
      "Called context menu",
      "Added menu item - share with pemrick",
      "Added menu item - cancel downloading",
      "Added menu item - remove from all",
      "End of menu handler",
  };
  std::vector<std::string> menuLines;
  for (const std::string& message : log.NewMessages()) {
    // The logger's own start and end lines, and those of other objects, are not the menu's.
    if (message.find("===") == std::string::npos) menuLines.push_back(message);
  }
  EXPECT_EQ(expected, menuLines);
}

// A GetData that fails but fills in a medium: the handle is logged as there, and the medium is neither read
// (no item of the selective folder it names) nor released (its owner is never reached).
TEST_F(ContextMenuTest, AFailedGetDataLogsItsHandleAndLeavesTheMediumAlone) {
  MenuLog log;
  const std::string out = Host({L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu", L"initialize-faildata",
                                L"0x80004005", Paths({L"rw\\present.txt"}), L"query", L"0", L"100", L"0", L"release",
                                L"dataobjects"});
  EXPECT_NE(std::string::npos, out.find("query 0x80004001\n")) << out;
  EXPECT_EQ("", OurItems(out));
  EXPECT_NE(std::string::npos, out.find("release 0\ndataobjects live=0 handed=1 released=0\n")) << out;
  std::vector<std::string> menuLines;
  for (const std::string& message : log.NewMessages()) {
    if (message.find("===") == std::string::npos) menuLines.push_back(message);
  }
  EXPECT_EQ((std::vector<std::string>{"Called context menu", "Context menu: GetData failed (80004005); mh : 1"}),
            menuLines);
}

// Each query gives back the medium of the one before; the last release gives back the last medium and the data
// object.
TEST_F(ContextMenuTest, QueriesAndTheLastReleaseGiveBackMediaAndTheDataObject) {
  const std::string out =
      Host({L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu", L"initialize-drop",
            Paths({L"rw\\present.txt"}), L"dataobjects", L"query", L"0", L"100", L"0", L"dataobjects", L"query", L"0",
            L"100", L"0", L"dataobjects", L"release", L"dataobjects"});
  const std::vector<std::string> expected = {
      "dataobjects live=1 handed=0 released=0", "dataobjects live=1 handed=1 released=0",
      "dataobjects live=1 handed=2 released=1", "release 0", "dataobjects live=0 handed=2 released=2"};
  std::vector<std::string> lines;
  for (const std::string& line : OutputLines(out)) {
    if (line.rfind("dataobjects", 0) == 0 || line.rfind("release", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(expected, lines) << out;
}

// A per-user installation may start the application itself: without an announced pipe its menu shows all the
// same.
TEST_F(ContextMenuTest, APerUserInstallationShowsItsMenuWithoutAnAnnouncedPipe) {
  const wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tollarin Pemrick";
  ScopedRegKey existing;
  ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUninstall, 0, KEY_READ, existing.put()))
      << "an uninstall entry of the application exists already";
  {
    ScopedRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kUninstall, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             key.put(), nullptr));
    const std::wstring location = tree_->Path(L"outside");
    RegSetValueExW(key.get(), L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                   static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
  }
  EndStandIn(standIn_);
  const std::string items = OurItems(Query(Paths({L"rw\\present.txt"})));
  RegDeleteKeyW(HKEY_CURRENT_USER, kUninstall);
  EXPECT_EQ(std::string(kShare) + ", Remove from this device, Remove from all devices", items);
}

// A hand-built drop of no files: only the share item.
TEST_F(ContextMenuTest, AnEmptySelectionGetsTheShareItem) {
  EXPECT_EQ(kShare, OurItems(Host({L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu",
                                   L"initialize-drop", L"", L"query", L"0", L"100", L"0"})));
}

TEST_F(ContextMenuTest, CommandStringsAreTheMenuTextsCutToTheBuffer) {
  struct StringCase {
    const wchar_t* offset;
    const wchar_t* type;
    const wchar_t* cch;
    std::string expected;
  };
  const StringCase cases[] = {
      {L"4", L"5", L"100", "commandstring 0x00000000 intact \"Remove from this device\""},
      {L"1", L"1", L"100", "commandstring 0x00000000 intact \"Share with Tollarin Pemrick\""},
      {L"4", L"1", L"5", "commandstring 0x00000000 intact \"Remo\""},
      {L"2", L"5", L"3", "commandstring 0x00000000 intact \"Sy\""},
      {L"5", L"5", L"1", "commandstring 0x00000000 intact \"\""},
      {L"4", L"5", L"0", "commandstring 0x80070057 intact \"\""},
      {L"4", L"4", L"100", "commandstring 0x80070057 intact \"\""},
      {L"4", L"0", L"100", "commandstring 0x80070057 intact \"\""},
      {L"4", L"6", L"100", "commandstring 0x80070057 intact \"\""},
      {L"0", L"5", L"100", "commandstring 0x80070057 intact \"\""},
      {L"6", L"5", L"100", "commandstring 0x80070057 intact \"\""},
  };
  std::vector<std::wstring> steps = {L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu"};
  std::string expected = "load ok\ncreate 0x00000000\n";
  for (const StringCase& c : cases) {
    steps.insert(steps.end(), {L"commandstring", c.offset, c.type, c.cch});
    expected += c.expected + "\n";
  }
  EXPECT_EQ(expected, Host(steps));
}

// What the stand-in application received, message by message, over all connections.
std::vector<std::string> Received(const StandIn& standIn) {
  std::vector<std::string> messages;
  for (const auto& connection : standIn.Record().connections) {
    messages.insert(messages.end(), connection.messages.begin(), connection.messages.end());
  }
  return messages;
}

std::string ByteString(const std::wstring& text) {
  const std::string utf8 = ToUtf8(text);
  return std::to_string(utf8.size()) + ":" + utf8;
}

// A stand-in that ends once the one connection of a command has gone, so its record is complete. The
// previous one goes first: a command must not reach a pipe instance that is about to end. (The testhost
// process lets the command's sender thread end before it ends itself.)
void AwaitOneCommand(std::unique_ptr<StandIn>& standIn) {
  EndStandIn(standIn);
  standIn.reset(new StandIn({L"--exit-after-connections=1"}));
  ASSERT_TRUE(standIn->Ok());
  ASSERT_TRUE(standIn->WaitAnnounced(false));
}

TEST_F(ContextMenuTest, InvokeSendsTheItemsCommandForTheLastQuerysSelection) {
  AwaitOneCommand(standIn_);
  const std::wstring a = tree_->Path(L"rw\\present.txt");
  const std::wstring b = tree_->Path(L"rw\\receiving.qvph");
  const std::string out = Query(a + L"|" + b, {L"invoke", L"3", L"settle", L"30000"});
  EXPECT_NE(std::string::npos, out.find("invoke 0x00000000\nsettle ok\n")) << out;
  ASSERT_TRUE(standIn_->WaitExit());
  const std::vector<std::string> expected = {"d6:actioni4e4:path" + ByteString(a) + "e",
                                             "d6:actioni4e4:lasti1e4:path" + ByteString(b) + "e"};
  EXPECT_EQ(expected, Received(*standIn_));
}

TEST_F(ContextMenuTest, ShareSendsOneMessageWithEveryPath) {
  AwaitOneCommand(standIn_);
  const std::wstring a = tree_->Path(L"outside\\file.txt");
  // No settle step: the host's own end waits for the command.
  const std::string out = Query(a, {L"invoke", L"1"});
  EXPECT_NE(std::string::npos, out.find("invoke 0x00000000\n")) << out;
  ASSERT_TRUE(standIn_->WaitExit());
  EXPECT_EQ(std::vector<std::string>{"d6:actioni7e5:filesl" + ByteString(a) + "e4:lasti1ee"}, Received(*standIn_));
}

TEST_F(ContextMenuTest, UnknownOffsetsAndTextVerbsAreRefusedAndSendNothing) {
  const std::string out = Query(Paths({L"rw\\present.txt"}),
                                {L"invoke", L"0", L"invoke", L"6", L"invoke", L"text:open", L"settle", L"30000"});
  EXPECT_NE(std::string::npos, out.find("invoke 0x80070057\ninvoke 0x80070057\ninvoke 0x80070057\nsettle ok\n")) << out;
  EXPECT_TRUE(Received(*standIn_).empty());
}

std::wstring Hex(const std::string& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string Ansi(const std::wstring& path) {
  std::string ansi;
  for (wchar_t c : path) ansi += static_cast<char>(c);  // the test tree's paths are ASCII
  return ansi;
}

// Drop blocks that no shell makes, from a host program of some other kind: a header or list offset outside the
// block is refused as GetData's refusal is (no items; Share then lists nothing), a list that runs into the end
// of its block ends there, without the name the end cuts off. The guarded blocks end with their memory, so a
// read beyond them ends the host process.
TEST_F(ContextMenuTest, MalformedDropBlocksAreRefusedOrReadWithinTheirSize) {
  const std::wstring present = tree_->Path(L"rw\\present.txt");
  const std::wstring idle = tree_->Path(L"rw\\idle.qvph");
  const std::string wide = WideDropList({present, idle}, true);
  const std::string ansi = AnsiDropList({Ansi(present), Ansi(idle)}, true);
  const std::string refused = "";
  const std::string both = std::string(kShare) + ", Sync to this device, Remove from this device, Remove from all devices";
  const std::string first = std::string(kShare) + ", Remove from this device, Remove from all devices";
  struct Case {
    const char* what;
    std::vector<std::wstring> initialize;
    std::string items;
    std::vector<std::wstring> files;
  };
  const Case cases[] = {
      {"wide, list offset 0x7FFFFFF0", {L"initialize-block", Hex(DropBlockBytes(0x7FFFFFF0, true, wide))}, refused, {}},
      {"ANSI, list offset 0x7FFFFFF0", {L"initialize-block", Hex(DropBlockBytes(0x7FFFFFF0, false, ansi))}, refused, {}},
      {"list offset at the block's size",
       {L"initialize-block", Hex(DropBlockBytes(static_cast<uint32_t>(20 + wide.size()), true, wide))}, refused, {}},
      {"shorter than DROPFILES", {L"initialize-block", Hex(DropBlockBytes(20, true, "").substr(0, 12))}, refused, {}},
      {"ANSI, well formed", {L"initialize-block", Hex(DropBlockBytes(20, false, ansi))}, both, {present, idle}},
      {"wide, no empty name, at the memory's end",
       {L"initialize-guarded", L"1", Hex(WideDropList({present, idle}, false))}, both, {present, idle}},
      {"ANSI, no empty name, at the memory's end",
       {L"initialize-guarded", L"0", Hex(AnsiDropList({Ansi(present), Ansi(idle)}, false))}, both, {present, idle}},
      {"wide, last name cut by the memory's end",
       {L"initialize-guarded", L"1", Hex(WideDropList({present}, false) + WideDropList({idle}, false).substr(0, 20))},
       first, {present}},
      {"ANSI, last name cut by the memory's end",
       {L"initialize-guarded", L"0", Hex(AnsiDropList({Ansi(present)}, false) + Ansi(idle).substr(0, 10))}, first,
       {present}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AwaitOneCommand(standIn_);
    std::vector<std::wstring> steps = {L"load", MenuDllPath(), L"create", kMenuClsid, L"IContextMenu"};
    steps.insert(steps.end(), c.initialize.begin(), c.initialize.end());
    steps.insert(steps.end(), {L"query", L"0", L"100", L"0", L"invoke", L"1", L"settle", L"30000"});
    const std::string out = Host(steps);
    EXPECT_NE(std::string::npos, out.find(c.items.empty() ? "query 0x80004001\n" : "query 0x00000006\n")) << out;
    EXPECT_EQ(c.items, OurItems(out)) << out;
    ASSERT_TRUE(standIn_->WaitExit());
    std::string files;
    for (const std::wstring& f : c.files) files += ByteString(f);
    EXPECT_EQ(std::vector<std::string>{"d6:actioni7e5:filesl" + files + "e4:lasti1ee"}, Received(*standIn_));
  }
}

// Every item's command, through the real library, for a selection of two: the action numbers and the paths
// are the application's contract.
TEST_F(ContextMenuTest, EachOffsetSendsItsOwnCommand) {
  const std::wstring a = tree_->Path(L"rw\\present.txt");
  const std::wstring b = tree_->Path(L"rw\\idle.qvph");
  const std::string pa = ByteString(a);
  const std::string pb = ByteString(b);
  struct Case {
    const wchar_t* offset;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {L"1", {"d6:actioni7e5:filesl" + pa + pb + "e4:lasti1ee"}},
      {L"2", {"d6:actioni3e4:path" + pa + "e", "d6:actioni3e4:lasti1e4:path" + pb + "e"}},
      {L"3", {"d6:actioni4e4:path" + pa + "e", "d6:actioni4e4:lasti1e4:path" + pb + "e"}},
      {L"4", {"d6:actioni5e4:path" + pa + "e", "d6:actioni5e4:lasti1e4:path" + pb + "e"}},
      {L"5", {"d6:actioni6e4:path" + pa + "e", "d6:actioni6e4:lasti1e4:path" + pb + "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.offset));
    AwaitOneCommand(standIn_);
    const std::string out = Query(a + L"|" + b, {L"invoke", c.offset, L"settle", L"30000"});
    EXPECT_NE(std::string::npos, out.find("invoke 0x00000000\nsettle ok\n")) << out;
    ASSERT_TRUE(standIn_->WaitExit());
    EXPECT_EQ(c.messages, Received(*standIn_));
  }
}

}  // namespace
