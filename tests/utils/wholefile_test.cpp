// Reading whole files, and replacing them without ever losing both the old and the new content.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "tests/common/wine.h"
#include "tests/utils/tempfolder.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct ReadCase {
  const char* name;
  bool exists;
  std::string content;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadWholeFileTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  TempFolder temp;
};

TEST_P(ReadWholeFileTest, AnswersTheBytesAndANul) {
  const ReadCase& c = GetParam();
  const std::wstring path = temp / L"file.bin";
  if (c.exists) {
    ASSERT_TRUE(WriteWholeFile(path, c.content));
  }
  size_t size = 777;
  char* block = ReadWholeFile(path.c_str(), &size);
  if (!c.exists) {
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    return;
  }
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, size), c.content);
  EXPECT_EQ(block[size], '\0');
  std::free(block);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadWholeFileTest,
                         ::testing::Values(ReadCase{"Text", true, "hello\r\nworld"},
                                           ReadCase{"Empty", true, ""},
                                           ReadCase{"WithNulBytes", true, std::string("a\0b\0", 4)},
                                           ReadCase{"Large", true, std::string(1 << 20, 'x') + "end"},
                                           ReadCase{"Missing", false, ""}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadWholeFileEdgeTest, ReadsAFileThatIsOpenForWriting) {
  TempFolder temp;
  const std::wstring path = temp / L"log.txt";
  ScopedHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(writer);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer.get(), "line", 4, &written, nullptr));
  size_t size = 0;
  char* block = ReadWholeFile(path.c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, size), "line");
  std::free(block);
}

TEST(ReadWholeFileEdgeTest, FolderFails) {
  TempFolder temp;
  size_t size = 5;
  EXPECT_EQ(ReadWholeFile(temp.path().c_str(), &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(ReadWholeFileEdgeTest, RefusesAFileOf4GiBOrMoreInsteadOfTruncatingIt) {
  TempFolder temp;
  const std::wstring path = temp / L"huge.bin";
  {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD ignored = 0;
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = 0x100000000LL + 10;  // whose low 32 bits say 10 bytes
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
      GTEST_SKIP() << "the volume cannot hold a sparse file of 4 GiB";
    }
  }
  size_t size = 5;
  EXPECT_EQ(ReadWholeFile(path.c_str(), &size), nullptr);
  EXPECT_EQ(size, 0u);
}

// Two pages of which only the first can be read: writing both either fails or falls short.
class UnreadableTail {
 public:
  UnreadableTail() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page = info.dwPageSize;
    base = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base != nullptr) VirtualProtect(base + page, page, PAGE_NOACCESS, &old);
    if (base != nullptr) std::memset(base, 'n', page);
  }
  ~UnreadableTail() {
    if (base != nullptr) VirtualFree(base, 0, MEM_RELEASE);
  }
  const void* data() const { return base; }
  uint32_t size() const { return 2 * page; }

 private:
  char* base = nullptr;
  uint32_t page = 0;
};

class SafeWriteFileTest : public ::testing::Test {
 public:
  TempFolder temp;
  std::wstring target = temp / L"target.txt";
  std::wstring newName = target + L".new";
  std::wstring backupName = target + L".38.tmp";
  ScopedHandle alsoHeld;  // a second handle that a failure case keeps open through the call

  bool Write(const std::string& data) {
    return SafeWriteFile(target.c_str(), data.data(), static_cast<uint32_t>(data.size()));
  }
};

TEST_F(SafeWriteFileTest, AbsentTargetIsWrittenDirectly) {
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(FileBytes(target), "new");
  EXPECT_FALSE(PathIsFile(newName));
  EXPECT_FALSE(PathIsFile(backupName));
}

TEST_F(SafeWriteFileTest, ExistingTargetIsReplacedWithoutLeftovers) {
  ASSERT_TRUE(WriteWholeFile(target, "old content, longer than the new"));
  ASSERT_TRUE(WriteWholeFile(newName, "stale"));
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(FileBytes(target), "new");
  EXPECT_FALSE(PathIsFile(newName));
  EXPECT_FALSE(PathIsFile(backupName));

  ASSERT_TRUE(Write(""));
  EXPECT_EQ(FileBytes(target), "");
}

TEST_F(SafeWriteFileTest, FolderAtThePathFails) {
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  EXPECT_FALSE(Write("new"));
  EXPECT_TRUE(PathIsFolder(target));
  EXPECT_FALSE(PathIsFile(newName));
}

TEST_F(SafeWriteFileTest, FailedWriteOfAnAbsentTargetLeavesNoFile) {
  UnreadableTail data;
  ASSERT_NE(data.data(), nullptr);
  EXPECT_FALSE(SafeWriteFile(target.c_str(), data.data(), data.size()));
  EXPECT_FALSE(PathIsFile(target)) << "a partial file must not stand for the content";
}

TEST_F(SafeWriteFileTest, ReplacesAFileBeyondMaxPath) {
  std::wstring folder = L"\\\\?\\" + temp.path();
  for (int i = 0; i < 3; ++i) folder += std::wstring(90, L'p') + L"\\";
  ASSERT_TRUE(CreateDirectoryChain(folder.c_str()));
  target = folder + std::wstring(60, L'f') + L".txt";
  ASSERT_GT(target.size() + 4, static_cast<size_t>(MAX_PATH) + 40);
  ASSERT_TRUE(Write("old"));
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(FileBytes(target), "new");
  EXPECT_FALSE(PathIsFile(target + L".new"));
  EXPECT_FALSE(PathIsFile(target + L".38.tmp"));
}

// Failure paths over an existing target. Whatever happens, the target holds the old content when the
// call answers false and the new content when it answers true, and no backup stays behind.
struct FailureCase {
  const char* name;
  // Arranges the failure; what it returns (an open handle, for instance) lives through the call.
  std::function<ScopedHandle(SafeWriteFileTest& test)> arrange;
  bool unreadableData;   // write from a buffer whose second page cannot be read
  bool windowsResult;
  bool wineResult;       // differs where Wine's CopyFileW overwrites a read-only file
  const char* newFile;   // what the ".new" file holds afterwards: null = gone, "*" = not checked
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SafeWriteFileFailureTest : public SafeWriteFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SafeWriteFileFailureTest, LeavesTheOldOrTheNewContent) {
  const FailureCase& c = GetParam();
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  UnreadableTail unreadable;
  ASSERT_NE(unreadable.data(), nullptr);
  bool result;
  {
    ScopedHandle held = c.arrange(*this);
    result = c.unreadableData ? SafeWriteFile(target.c_str(), unreadable.data(), unreadable.size()) : Write("new");
    alsoHeld.reset();
  }
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(FileBytes(target), result ? "new" : "old");
  EXPECT_EQ(result, RunningUnderWine() ? c.wineResult : c.windowsResult);
  EXPECT_FALSE(PathIsFile(backupName));
  if (c.newFile == nullptr) {
    EXPECT_FALSE(PathIsFile(newName));
  } else if (std::string(c.newFile) != "*") {
    EXPECT_EQ(FileBytes(newName), c.newFile);
  }
}

ScopedHandle OpenShared(const std::wstring& path, DWORD share) {
  return ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SafeWriteFileFailureTest,
    ::testing::Values(
        // The write fails or falls short: the target is never touched.
        FailureCase{"WriteFails", [](SafeWriteFileTest&) { return ScopedHandle(); }, true, false, false, "*"},
        FailureCase{"NewFileLocked",
                    [](SafeWriteFileTest& t) {
                      WriteWholeFile(t.newName, "locked");
                      return OpenShared(t.newName, 0);
                    },
                    false, false, false, "locked"},
        FailureCase{"FolderAtNewName",
                    [](SafeWriteFileTest& t) {
                      CreateDirectoryW(t.newName.c_str(), nullptr);
                      return ScopedHandle();
                    },
                    false, false, false, "*"},
        // The target cannot be renamed, but it can be written: the copy replaces it.
        FailureCase{"TargetOpenWithoutDeleteSharing",
                    [](SafeWriteFileTest& t) { return OpenShared(t.target, FILE_SHARE_READ | FILE_SHARE_WRITE); },
                    false, true, true, nullptr},
        // Neither renamed nor written: the new content stays aside as the only copy of it.
        FailureCase{"TargetOpenForReadingOnly",
                    [](SafeWriteFileTest& t) { return OpenShared(t.target, FILE_SHARE_READ); }, false, false, false,
                    "new"},
        FailureCase{"ReadOnlyTarget",
                    [](SafeWriteFileTest& t) {
                      SetFileAttributesW(t.target.c_str(), FILE_ATTRIBUTE_READONLY);
                      return ScopedHandle();
                    },
                    false, false, true, "*"},
        // The target can neither be moved aside nor copied aside: it is not overwritten without a copy of its
        // content on disk, and the new content stays aside.
        FailureCase{"FolderAtBackupName",
                    [](SafeWriteFileTest& t) {
                      CreateDirectoryW(t.backupName.c_str(), nullptr);
                      return ScopedHandle();
                    },
                    false, false, false, "new"},
        // The new file cannot be moved into place; it is copied instead.
        FailureCase{"NewFileOpenWithoutDeleteSharing",
                    [](SafeWriteFileTest& t) {
                      WriteWholeFile(t.newName, "");
                      return OpenShared(t.newName, FILE_SHARE_READ | FILE_SHARE_WRITE);
                    },
                    false, true, true, "*"},
        // The target may be renamed but not written, and the new file cannot be moved into place: a
        // replacement that moved the target aside and stopped must be undone, as the copy fails too.
        FailureCase{"NewFileAndTargetHeld",
                    [](SafeWriteFileTest& t) {
                      t.alsoHeld = OpenShared(t.target, FILE_SHARE_READ | FILE_SHARE_DELETE);
                      WriteWholeFile(t.newName, "");
                      return OpenShared(t.newName, FILE_SHARE_READ | FILE_SHARE_WRITE);
                    },
                    false, false, false, "*"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
