// SafeWriteFile when the system calls it relies on fail: every case ends with the old or the new content at
// the path, never neither, and the result tells which.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/faultinject.h"
#include "tests/common/tempfiles.h"
#include "util/utilexternal.h"

namespace {

struct Names {
  std::wstring target, newFile, backup;
};

struct SafeWriteCase {
  const char* name;
  bool targetExists;
  // The faults armed around the call, made from the file names of the case.
  std::function<std::vector<Fault>(const Names&)> faults;
  bool result;
  const char* target;   // what the path holds afterwards; "<missing>" for nothing
  const char* newFile;  // what the ".new" file holds afterwards; "<missing>" when it is gone
};

// ReplaceFileW stopped half-way: the target already moved to the backup name, the new file still beside it.
Fault ReplacementMovedTheTargetAside(const Names& n) {
  return Fault("ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2).Before([n] {
    MoveFileW(n.target.c_str(), n.backup.c_str());
  });
}

Fault ReplacementFails() { return Fault("ReplaceFileW", ERROR_UNABLE_TO_REMOVE_REPLACED); }

const SafeWriteCase kCases[] = {
    {"ReplacementMovedTargetAside", true, [](const Names& n) { return std::vector<Fault>{ReplacementMovedTheTargetAside(n)}; },
     true, "new", "<missing>"},
    {"ReplacementMovedTargetAsideAndItCannotGoBack", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementMovedTheTargetAside(n), Fault("MoveFileW", ERROR_ACCESS_DENIED)};
     },
     true, "new", "<missing>"},
    {"ReplacementMovedTargetAsideAndTheCopyFails", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementMovedTheTargetAside(n), Fault("CopyFileW", ERROR_DISK_FULL)};
     },
     false, "old", "new"},
    {"ReplacementAndCopyFail", true,
     [](const Names&) { return std::vector<Fault>{ReplacementFails(), Fault("CopyFileW", ERROR_DISK_FULL)}; }, false,
     "old", "new"},
    // A copy onto the target that runs out of space has already emptied it and written part of the new content.
    {"CopyFailsHalfWayThroughTheTarget", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementFails(), Fault("CopyFileW", ERROR_DISK_FULL).Before([n] {
                                   WriteWholeFile(n.target, "ne");
                                 })};
     },
     false, "old", "new"},
    {"ShortWrite", true, [](const Names&) { return std::vector<Fault>{Fault::ShortWrite(1)}; }, false, "old", "n"},
    {"DiskFull", true, [](const Names&) { return std::vector<Fault>{Fault("WriteFile", ERROR_DISK_FULL)}; }, false,
     "old", ""},
    {"NewFileCannotBeCreated", true,
     [](const Names&) { return std::vector<Fault>{Fault("CreateFileW", ERROR_ACCESS_DENIED).OnPath(L".new")}; },
     false, "old", "<missing>"},
    {"ShortWriteOfANewFile", false, [](const Names&) { return std::vector<Fault>{Fault::ShortWrite(1)}; }, false,
     "<missing>", "<missing>"},
    {"DiskFullOnANewFile", false,
     [](const Names&) { return std::vector<Fault>{Fault("WriteFile", ERROR_DISK_FULL)}; }, false, "<missing>",
     "<missing>"},
};

void PrintTo(const SafeWriteCase& c, std::ostream* os) { *os << c.name; }

class SafeWriteFaults : public ::testing::TestWithParam<SafeWriteCase> {};

TEST_P(SafeWriteFaults, LeaveTheOldOrTheNewContentAndTellWhich) {
  const SafeWriteCase& c = GetParam();
  TempTree tree(L"safewrite");
  ASSERT_TRUE(tree.Ok());
  Names names;
  names.target = tree.Path(L"target.txt");
  names.newFile = names.target + L".new";
  names.backup = names.target + L".38.tmp";
  if (c.targetExists) {
    ASSERT_TRUE(WriteWholeFile(names.target, "old"));
  }
  bool result;
  {
    std::vector<std::unique_ptr<ScopedFault>> armed;
    for (const Fault& fault : c.faults(names)) {
      armed.push_back(std::make_unique<ScopedFault>(fault));
      ASSERT_TRUE(armed.back()->Installed()) << fault.function;
    }
    result = SafeWriteFile(names.target.c_str(), "new", 3);
    for (const auto& fault : armed) EXPECT_EQ(1, fault->Failed()) << "a fault of the case was never reached";
  }
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.target, FileBytes(names.target));
  EXPECT_EQ(c.newFile, FileBytes(names.newFile));
  EXPECT_FALSE(PathExists(names.backup)) << "the backup stays only while it is the one copy of the old content";
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeWriteFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SafeWriteCase>& info) {
                           return std::string(info.param.name);
                         });

// The one outcome that holds neither at the path: the target moved aside, and neither putting it back nor
// copying the new content there works. The old content then stays under the backup name, never deleted.
TEST(SafeWriteFaultsAll, WhenNothingCanReachThePathTheOldContentStaysAsTheBackup) {
  TempTree tree(L"safewrite");
  Names n;
  n.target = tree.Path(L"target.txt");
  n.newFile = n.target + L".new";
  n.backup = n.target + L".38.tmp";
  ASSERT_TRUE(WriteWholeFile(n.target, "old"));
  ScopedFault replace(ReplacementMovedTheTargetAside(n));
  ScopedFault move(Fault("MoveFileW", ERROR_ACCESS_DENIED));
  ScopedFault copy(Fault("CopyFileW", ERROR_DISK_FULL));
  EXPECT_FALSE(SafeWriteFile(n.target.c_str(), "new", 3));
  EXPECT_EQ("old", FileBytes(n.backup));
  EXPECT_EQ("new", FileBytes(n.newFile));
}

}  // namespace
