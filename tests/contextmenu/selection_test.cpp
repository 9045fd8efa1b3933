// The examination of a selection for the menu: only the first item decides the folder, and where that leaves
// nothing to offer but Share (outside a selective folder of the user, or a first item that cannot be read), no
// later item is looked at: a large selection costs no status record reads then.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellext/contextmenu/menu/droplist.h"
#include "shellext/contextmenu/menu/selection.h"
#include "tests/common/drophandle.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"

namespace {

TEST(ExamineSelection, LaterItemsAreLookedAtOnlyInASelectiveFolderOfTheUser) {
  TempTree tree(L"examine");
  ASSERT_TRUE(tree.Ok());
  ASSERT_TRUE(MakeSharedFolder(tree.Path(L"rw"), IdentityRecord(2, 1, 0, CurrentUserUtf8())));
  ASSERT_TRUE(tree.MakeFile(L"rw\\present.txt", "x"));
  ASSERT_TRUE(MakePlaceholder(tree.Path(L"rw\\receiving.qvph")));
  ASSERT_TRUE(WriteStatusRecord(tree.Path(L"rw\\receiving.qvph"), StatusRecord(40, 0)));
  ASSERT_TRUE(tree.MakeFile(L"outside\\file.txt", "x"));
  struct Row {
    const char* what;
    std::vector<std::wstring> items;
    bool inFolder;
    bool anyReceiving;  // the placeholder's status record was read
    bool anyPresent;
  };
  const Row rows[] = {
      {"first item in the folder", {L"rw\\present.txt", L"rw\\receiving.qvph"}, true, true, true},
      {"first item outside", {L"outside\\file.txt", L"rw\\receiving.qvph"}, false, false, false},
      {"first item missing", {L"rw\\gone.txt", L"rw\\receiving.qvph", L"rw\\present.txt"}, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::wstring> paths;
    for (const std::wstring& item : row.items) paths.push_back(tree.Path(item));
    const DropHandle drop(paths);
    DropList selection;
    ASSERT_TRUE(ReadDropBlock(drop.block(), selection));
    const SelectionState state = ExamineSelection(selection);
    EXPECT_EQ(row.inFolder, state.inFolder);
    EXPECT_EQ(row.anyReceiving, state.anyReceiving);
    EXPECT_EQ(row.anyPresent, state.anyPresent);
  }
}

}  // namespace
