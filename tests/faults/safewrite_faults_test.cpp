// SafeWriteFile when the system calls it relies on fail: every case ends with the old or the new content at
// the path, or, when nothing can reach the path, with both whole under their own names; the result is true
// only when the path holds the new content.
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
  // The faults armed around the call, made from the file names of the case; each must fail all its calls.
  std::function<std::vector<Fault>(const Names&)> faults;
  bool result;
  const char* target;   // what the path holds afterwards; "<missing>" for nothing
  const char* newFile;  // what the ".new" file holds afterwards; "<missing>" when it is gone
  const char* backup;   // what the backup holds afterwards; "<missing>" when it is gone
};

// ReplaceFileW stopped half-way: the target already moved to the backup name, the new file still beside it.
Fault ReplacementMovedTheTargetAside(const Names& n) {
  return Fault("ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2).Before([n] {
    MoveFileW(n.target.c_str(), n.backup.c_str());
  });
}

Fault ReplacementFails() { return Fault("ReplaceFileW", ERROR_UNABLE_TO_REMOVE_REPLACED); }

// Copies onto the target that run out of space: each has already emptied it and written part of its content.
Fault CopiesOntoTheTargetStopHalfWay(const Names& n, int firstCall, int count) {
  return Fault("CopyFileW", ERROR_DISK_FULL).OnCall(firstCall).Times(count).Before([n] {
    WriteWholeFile(n.target, "ne");
  });
}

// The target cannot take the old content back by a rename (held without delete sharing, say).
Fault RenameBackFails() { return Fault("MoveFileExW", ERROR_ACCESS_DENIED); }

const SafeWriteCase kCases[] = {
    {"ReplacementMovedTargetAside", true, [](const Names& n) { return std::vector<Fault>{ReplacementMovedTheTargetAside(n)}; },
     true, "new", "<missing>", "<missing>"},
    {"ReplacementMovedTargetAsideAndTheCopyFails", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementMovedTheTargetAside(n), Fault("CopyFileW", ERROR_DISK_FULL)};
     },
     false, "old", "new", "<missing>"},
    // Nothing can reach the path: the old content stays whole under the backup name, never deleted.
    {"ReplacementMovedTargetAsideAndNothingCanGoBack", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementMovedTheTargetAside(n), CopiesOntoTheTargetStopHalfWay(n, 1, 2),
                                 RenameBackFails()};
     },
     false, "ne", "new", "old"},
    // The old content cannot be copied aside (the disk is full): the target is not risked.
    {"ReplacementFailsAndNoBackupCanBeMade", true,
     [](const Names&) { return std::vector<Fault>{ReplacementFails(), Fault("CopyFileW", ERROR_DISK_FULL)}; }, false,
     "old", "new", "<missing>"},
    {"CopyFailsBeforeTouchingTheTarget", true,
     [](const Names&) {
       return std::vector<Fault>{ReplacementFails(), Fault("CopyFileW", ERROR_ACCESS_DENIED).OnPath(L".new")};
     },
     false, "old", "new", "<missing>"},
    {"CopyFailsHalfWayThroughTheTarget", true,
     [](const Names& n) { return std::vector<Fault>{ReplacementFails(), CopiesOntoTheTargetStopHalfWay(n, 2, 1)}; },
     false, "old", "new", "<missing>"},
    {"CopyFailsHalfWayAndTheRenameBackToo", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementFails(), CopiesOntoTheTargetStopHalfWay(n, 2, 1), RenameBackFails()};
     },
     false, "old", "new", "<missing>"},
    // The copy and the copy that would restore the old content both stop half-way and it cannot be renamed
    // back: the target holds a fragment, and the two contents are whole under their own names.
    {"CopyAndEveryWayBackFailHalfWay", true,
     [](const Names& n) {
       return std::vector<Fault>{ReplacementFails(), CopiesOntoTheTargetStopHalfWay(n, 2, 2), RenameBackFails()};
     },
     false, "ne", "new", "old"},
    {"ShortWrite", true, [](const Names&) { return std::vector<Fault>{Fault::ShortWrite(1)}; }, false, "old", "n",
     "<missing>"},
    {"DiskFull", true, [](const Names&) { return std::vector<Fault>{Fault("WriteFile", ERROR_DISK_FULL)}; }, false,
     "old", "", "<missing>"},
    {"NewFileCannotBeCreated", true,
     [](const Names&) { return std::vector<Fault>{Fault("CreateFileW", ERROR_ACCESS_DENIED).OnPath(L".new")}; },
     false, "old", "<missing>", "<missing>"},
    {"ShortWriteOfANewFile", false, [](const Names&) { return std::vector<Fault>{Fault::ShortWrite(1)}; }, false,
     "<missing>", "<missing>", "<missing>"},
    {"DiskFullOnANewFile", false,
     [](const Names&) { return std::vector<Fault>{Fault("WriteFile", ERROR_DISK_FULL)}; }, false, "<missing>",
     "<missing>", "<missing>"},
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
    std::vector<int> times;
    for (const Fault& fault : c.faults(names)) {
      armed.push_back(std::make_unique<ScopedFault>(fault));
      times.push_back(fault.times);
      ASSERT_TRUE(armed.back()->Installed()) << fault.function;
    }
    result = SafeWriteFile(names.target.c_str(), "new", 3);
    for (size_t i = 0; i < armed.size(); ++i) {
      EXPECT_EQ(times[i], armed[i]->Failed()) << "a fault of the case was not reached as often as armed";
    }
  }
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(c.target, FileBytes(names.target));
  EXPECT_EQ(c.newFile, FileBytes(names.newFile));
  EXPECT_EQ(c.backup, FileBytes(names.backup))
      << "the backup stays exactly while it is the one copy of the old content";
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeWriteFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SafeWriteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
