// The log lines of the overlay objects, written by the built library in a fresh testhost process.
#include "core/stdafx.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/common/librarytests.h"
#include "tests/common/syncfolder.h"
#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"

namespace {

const wchar_t kQueryInterfaceLine[] = L"IconOverlayBase::QueryInterface";

// The roaming "Tollarin Pemrick" folder exists for the test (made when missing, removed again afterwards
// if the test made it); the log's earlier content is left alone and only what is appended is read.
class OverlayLoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.empty());
    madeFolder = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
    ASSERT_TRUE(madeFolder || GetLastError() == ERROR_ALREADY_EXISTS);
    log = folder + L"\\ShellExtIO.log";
    ASSERT_TRUE(tree.Ok());
    // A percent sign in a path is text, not a conversion.
    root = tree.Path(L"sync%s%d");
    ASSERT_TRUE(MakeSharedFolder(root, IdentityRecord(2, 1, 0, CurrentUserUtf8())));
    ASSERT_TRUE(tree.MakeFile(L"sync%s%d\\f.txt", "x"));
    ASSERT_TRUE(tree.MakeFolder(L"plain"));
  }
  void TearDown() override {
    if (madeFolder) {
      DeleteFileW(log.c_str());
      RemoveDirectoryW(folder.c_str());
    }
  }

  // Runs one fresh process that asks the read-write and the done overlay, and returns its log messages
  // without the QueryInterface lines, which it checks are there.
  std::vector<std::wstring> RunAndReadLog() {
    const size_t before = FileSizeOf(log);
    const TestHostResult result = RunTestHost(
        {L"load", BadgeDllPath(), L"create", L"{C47E2B02-9D51-0003-0602-3F8A61E07B2D}", L"IShellIconOverlayIdentifier",
         L"ismemberof", root, L"16", L"ismemberof", tree.Path(L"plain"), L"16", L"create",
         L"{C47E2B04-9D51-0003-0602-3F8A61E07B2D}", L"IShellIconOverlayIdentifier", L"ismemberof",
         root + L"\\f.txt", L"0", L"release", L"unload"});
    EXPECT_EQ(0u, result.exitCode) << result.output;
    std::vector<std::wstring> messages;
    size_t queries = 0;
    for (const std::wstring& m : TesthostMessages(log, before)) {
      if (m == kQueryInterfaceLine) {
        ++queries;
      } else {
        messages.push_back(m);
      }
    }
    EXPECT_GE(queries, 2u) << "each object creation asks QueryInterface";
    return messages;
  }

  TempTree tree{L"overlaylog"};
  const std::wstring folder = LogFolderPath();
  std::wstring log;
  std::wstring root;
  bool madeFolder = false;
};

TEST_F(OverlayLoggingTest, EveryQuestionIsLoggedWithItsResultForFolders) {
  SettingsKeyGuard guard;
  guard.RemoveValue(L"ShellExtLog");
  guard.SetOverlaySwitch(1);
  const std::vector<std::wstring> expected = {
      L"=== start ===",
      L"ShellFolderOverlayIcon " + root, L"OK",
      L"ShellFolderOverlayIcon " + tree.Path(L"plain"), L"FALSE",
      L"ShellDoneOverlayIcon " + root + L"\\f.txt",
      L"==== end ===="};
  EXPECT_EQ(expected, RunAndReadLog());
}

TEST_F(OverlayLoggingTest, QuestionsAreLoggedAlsoWhileOverlaysAreOff) {
  SettingsKeyGuard guard;
  guard.RemoveValue(L"ShellExtLog");
  guard.RemoveOverlaySwitch();
  const std::vector<std::wstring> expected = {
      L"=== start ===",
      L"ShellFolderOverlayIcon " + root, L"FALSE",
      L"ShellFolderOverlayIcon " + tree.Path(L"plain"), L"FALSE",
      L"ShellDoneOverlayIcon " + root + L"\\f.txt",
      L"==== end ===="};
  EXPECT_EQ(expected, RunAndReadLog());
}

}  // namespace
