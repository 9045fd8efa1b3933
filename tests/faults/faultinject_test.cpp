// The failure injection itself: which call fails, with what, and that everything is put back.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/faultinject.h"
#include "tests/common/tempfiles.h"

namespace {

bool Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(FaultInjection, FailsTheChosenCallsWithTheChosenErrorAndNoOthers) {
  TempTree tree(L"faults");
  ASSERT_TRUE(tree.MakeFile(L"a.txt", "a"));
  const std::wstring a = tree.Path(L"a.txt");
  const struct {
    const char* name;
    int nth;
    int times;
    std::string outcomes;  // per call: 'f' failed, 'p' passed through
  } cases[] = {
      {"next call", 1, 1, "fppp"},
      {"third call", 3, 1, "ppfp"},
      {"two from the second", 2, 2, "pffp"},
      {"every call from the second", 2, Fault::kEveryCall, "pfff"},
  };
  for (const auto& c : cases) {
    ScopedFault fault(Fault("GetFileAttributesW", ERROR_SHARING_VIOLATION).OnCall(c.nth).Times(c.times));
    ASSERT_TRUE(fault.Installed());
    std::string outcomes;
    for (int i = 0; i < 4; ++i) {
      SetLastError(0);
      const bool found = Attributes(a);
      outcomes += found ? 'p' : 'f';
      if (!found) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError()) << c.name;
      }
    }
    EXPECT_EQ(c.outcomes, outcomes) << c.name;
    EXPECT_EQ(4, fault.Calls()) << c.name;
  }
  EXPECT_TRUE(Attributes(a)) << "the import is put back when the fault ends";
}

TEST(FaultInjection, PathFilterCountsOnlyMatchingCallsOfEitherPath) {
  TempTree tree(L"faults");
  ASSERT_TRUE(tree.MakeFile(L"keep.txt", "k"));
  ASSERT_TRUE(tree.MakeFile(L"target.TXT", "t"));
  {
    ScopedFault fault(Fault("GetFileAttributesW", ERROR_ACCESS_DENIED).OnPath(L"target.txt"));
    EXPECT_TRUE(Attributes(tree.Path(L"keep.txt")));
    EXPECT_FALSE(Attributes(tree.Path(L"target.TXT")));  // letter case does not matter
    EXPECT_TRUE(Attributes(tree.Path(L"target.TXT")));
    EXPECT_EQ(2, fault.Calls());
    EXPECT_EQ(1, fault.Failed());
  }
  ScopedFault copy(Fault("CopyFileW", ERROR_DISK_FULL).OnPath(L"copy.txt"));
  EXPECT_TRUE(CopyFileW(tree.Path(L"keep.txt").c_str(), tree.Path(L"other.txt").c_str(), FALSE));
  EXPECT_FALSE(CopyFileW(tree.Path(L"keep.txt").c_str(), tree.Path(L"copy.txt").c_str(), FALSE));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
  EXPECT_FALSE(PathExists(tree.Path(L"copy.txt"))) << "a failed call does not reach the system";
}

TEST(FaultInjection, ShortWriteWritesThePrefixAndReportsIt) {
  TempTree tree(L"faults");
  const std::wstring path = tree.Path(L"w.bin");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 99;
  {
    ScopedFault fault(Fault::ShortWrite(3));
    EXPECT_TRUE(WriteFile(file, "abcdef", 6, &written, nullptr));
    EXPECT_EQ(3u, written);
    EXPECT_TRUE(WriteFile(file, "XY", 2, &written, nullptr));
    EXPECT_EQ(2u, written);
  }
  {
    ScopedFault fault(Fault("WriteFile", ERROR_DISK_FULL));
    EXPECT_FALSE(WriteFile(file, "lost", 4, &written, nullptr));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
  }
  CloseHandle(file);
  EXPECT_EQ("abcXY", FileBytes(path));
}

TEST(FaultInjection, BeforeLeavesItsEffectAndItsCallsAreNotCounted) {
  TempTree tree(L"faults");
  ASSERT_TRUE(tree.MakeFile(L"from.txt", "f"));
  const std::wstring from = tree.Path(L"from.txt");
  const std::wstring to = tree.Path(L"to.txt");
  ScopedFault fault(Fault("MoveFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2).Times(Fault::kEveryCall).Before([&] {
    MoveFileW(from.c_str(), to.c_str());  // the effect's own call passes through
  }));
  EXPECT_FALSE(MoveFileW(from.c_str(), to.c_str()));
  EXPECT_EQ(1, fault.Calls());
  EXPECT_TRUE(PathIsFile(to));
  EXPECT_FALSE(PathIsFile(from));
}

TEST(FaultInjection, RegistryFunctionsAnswerTheError) {
  HKEY key = reinterpret_cast<HKEY>(1);
  {
    ScopedFault fault(Fault("RegOpenKeyExW", ERROR_ACCESS_DENIED));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
  }
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key));
  RegCloseKey(key);
}

}  // namespace
