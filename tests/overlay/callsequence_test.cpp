// The system calls IsMemberOf of the built library makes, in order, for representative paths: an extra call,
// a missing one or a changed order fails here even when every answer stays right. In particular the done
// rule's cheap tests come before the search for the synchronised-folder root, and the folder rule reads the
// user name only after the root and type tests have passed.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shellext/host/appidentity.h"
#include "tests/common/calltrace.h"
#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"

namespace {

// Stand for the root search, whose length depends on where the temporary tree lies: one marker query per
// prefix up to the synchronised root, or up to the whole path when no root is found.
const char kSearchToRoot[] = "<search to root>";
const char kSearchWholePath[] = "<search whole path>";

struct Row {
  ClsidIndex overlay;
  const wchar_t* path;  // below the tree
  DWORD overlaySwitch;
  HRESULT answer;
  std::vector<std::string> calls;
};

const Row kRows[] = {
    // Folder rule: the record first, then the marker, the user name only for a root of the overlay's type, the
    // switch last.
    {ClsidIndex::RWFolderOverlay, L"plain\\f.txt", 1, S_FALSE,
     {"CreateFileW record", "CreateFileW fallback record", "GetFileAttributesW marker"}},
    {ClsidIndex::RWFolderOverlay, L"sel", 1, S_OK,
     {"CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile", "CloseHandle",
      "GetFileAttributesW marker", "GetUserNameW", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey"}},
    {ClsidIndex::RWFolderOverlay, L"sel", 0, S_FALSE,
     {"CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile", "CloseHandle",
      "GetFileAttributesW marker", "GetUserNameW", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey"}},
    {ClsidIndex::ROFolderOverlay, L"sel", 1, S_FALSE,  // a read-write root: the type ends it
     {"CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile", "CloseHandle",
      "GetFileAttributesW marker"}},
    {ClsidIndex::RWFolderOverlay, L"other", 1, S_FALSE,  // another owner: the switch is not read
     {"CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile", "CloseHandle",
      "GetFileAttributesW marker", "GetUserNameW"}},
    {ClsidIndex::RWFolderOverlay, L"fallback", 1, S_OK,
     {"CreateFileW record", "CreateFileW fallback record", "CreateFileW fallback record", "GetFileSize",
      "CloseHandle", "ReadFile", "CloseHandle", "GetFileAttributesW marker", "GetUserNameW", "RegOpenKeyExW",
      "RegQueryValueExW", "RegCloseKey"}},
    {ClsidIndex::RWFolderOverlay, L"marker", 1, S_FALSE,  // a root whose record cannot be opened
     {"CreateFileW record", "CreateFileW fallback record", "GetFileAttributesW marker"}},

    // Done rule: attributes, switch and extension before the root search; record, user name and attributes
    // once more after it.
    {ClsidIndex::DoneOverlay, L"sel\\a\\f.txt", 1, S_OK,
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey", "GetFileAttributesW item",
      kSearchToRoot, "CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile",
      "CloseHandle", "GetUserNameW", "GetFileAttributesW item"}},
    {ClsidIndex::DoneOverlay, L"sel\\a\\f.txt", 0, S_FALSE,
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey"}},
    {ClsidIndex::DoneOverlay, L"sel\\a", 1, S_FALSE, {"GetFileAttributesW item"}},
    {ClsidIndex::DoneOverlay, L"sel\\gone.txt", 1, S_FALSE, {"GetFileAttributesW item"}},
    {ClsidIndex::DoneOverlay, L"sel\\p.qvph", 1, S_FALSE,
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey"}},
    {ClsidIndex::DoneOverlay, L"plain\\f.txt", 1, S_FALSE,
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey", "GetFileAttributesW item",
      kSearchWholePath}},
    {ClsidIndex::DoneOverlay, L"sel\\.pemrick\\note.txt", 1, S_FALSE,
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey", "GetFileAttributesW item",
      kSearchToRoot}},
    {ClsidIndex::DoneOverlay, L"full\\f.txt", 1, S_FALSE,  // not selective: the user name is not read
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey", "GetFileAttributesW item",
      kSearchToRoot, "CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile",
      "CloseHandle"}},
    {ClsidIndex::DoneOverlay, L"other\\f.txt", 1, S_FALSE,  // another owner: no last attribute query
     {"GetFileAttributesW item", "RegOpenKeyExW", "RegQueryValueExW", "RegCloseKey", "GetFileAttributesW item",
      kSearchToRoot, "CreateFileW record", "CreateFileW record", "GetFileSize", "CloseHandle", "ReadFile",
      "CloseHandle", "GetUserNameW"}},
};

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A recorded call as the table writes it: the function's name and, for attribute queries and opens, which of
// the paths in play it was given.
std::string Label(const TracedCall& call, const std::wstring& question) {
  std::string label = CallName(call.kind);
  const std::wstring marker = std::wstring(L"\\") + kStateFolderName + L"\\" + kIdentityFileName;
  if (call.kind == TracedCall::kAttributes) {
    if (call.path == question) return label + " item";
    if (EndsWith(call.path, marker)) return label + " marker";
    return label + " " + ToUtf8(call.path);
  }
  if (call.kind == TracedCall::kOpen) {
    if (EndsWith(call.path, marker + L":" + kAppIdentifier)) return label + " record";
    if (EndsWith(call.path, marker + L":" + kIdentityFallbackStream)) return label + " fallback record";
    return label + " " + ToUtf8(call.path);
  }
  return label;
}

std::string Listing(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += "\n  " + call;
  return text;
}

class CallSequenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree.reset(new TempTree(L"callsequence"));
    ASSERT_TRUE(tree->Ok());
    const std::string user = CurrentUserUtf8();
    ASSERT_FALSE(user.empty());
    const TempTree& t = *tree;
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"sel"), IdentityRecord(2, 1, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"full"), IdentityRecord(2, 0, 0, user)));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"other"), IdentityRecord(2, 1, 0, user + "x")));
    ASSERT_TRUE(MakeSharedFolder(t.Path(L"fallback"), IdentityRecord(2, 1, 0, user), IdentityStream::Fallback));
    ASSERT_TRUE(MakeSharedFolderMarker(t.Path(L"marker")));
    for (const wchar_t* file : {L"sel\\a\\f.txt", L"sel\\p.qvph", L"sel\\.pemrick\\note.txt", L"full\\f.txt",
                                L"other\\f.txt", L"plain\\f.txt"}) {
      ASSERT_TRUE(t.MakeFile(file, "content")) << ToUtf8(file);
    }
    library.reset(new ServerLibrary());
    ASSERT_TRUE(library->Load(BadgeDllPath())) << "error " << library->LoadError();
    ASSERT_TRUE(CallTrace::Install(library->Module()));
  }
  static void TearDownTestSuite() {
    if (library && library->Loaded()) CallTrace::Uninstall(library->Module());
    library.reset();
    tree.reset();
  }

  // The table's calls of a row with the searches spelt out for this tree.
  static std::vector<std::string> Expected(const Row& row) {
    const size_t toRoot = ComponentCount(tree->Root()) + 1;
    const size_t whole = ComponentCount(tree->Path(row.path));
    std::vector<std::string> out;
    for (const std::string& call : row.calls) {
      const size_t repeat = call == kSearchToRoot ? toRoot : call == kSearchWholePath ? whole : 0;
      if (repeat == 0) {
        out.push_back(call);
      } else {
        out.insert(out.end(), repeat, "GetFileAttributesW marker");
      }
    }
    return out;
  }

  static std::unique_ptr<TempTree> tree;
  static std::unique_ptr<ServerLibrary> library;
};

std::unique_ptr<TempTree> CallSequenceTest::tree;
std::unique_ptr<ServerLibrary> CallSequenceTest::library;

TEST_F(CallSequenceTest, EachQuestionMakesExactlyItsCallsInOrder) {
  SettingsKeyGuard guard;
  // Logging off, so that only the rules' own calls are recorded.
  LogSwitch logging(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
  ASSERT_TRUE(logging.SetDword(0));
  for (const Row& row : kRows) {
    guard.SetOverlaySwitch(row.overlaySwitch);
    OverlayObject overlay(*library, row.overlay);
    ASSERT_EQ(S_OK, overlay.CreateResult());
    const std::wstring path = tree->Path(row.path);
    CallTrace::Start();
    const HRESULT answer = overlay->IsMemberOf(path.c_str(), 0);
    const std::vector<TracedCall> trace = CallTrace::Stop();
    std::vector<std::string> recorded;
    for (const TracedCall& call : trace) recorded.push_back(Label(call, path));
    const std::vector<std::string> expected = Expected(row);
    const std::string where = "overlay " + std::to_string(static_cast<int>(row.overlay)) + ", " + ToUtf8(row.path) +
                              ", switch " + std::to_string(row.overlaySwitch);
    EXPECT_EQ(HrName(row.answer), HrName(answer)) << where;
    EXPECT_TRUE(recorded == expected) << where << "\nrecorded:" << Listing(recorded) << "\nexpected:"
                                      << Listing(expected);
  }
}

}  // namespace
