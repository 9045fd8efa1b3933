// The open-mode table as seen through FileHandle::Open: what each mode does to a missing, an existing and a
// read-only target, which access it grants, and the append position.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include "fs/util/handle.h"
#include "tests/handles/handle_fixture.h"

namespace {

enum Target { kMissing, kExisting, kReadOnly, kFolder };

const char* TargetName(Target t) {
  switch (t) {
    case kMissing:
      return "missing";
    case kExisting:
      return "existing";
    case kReadOnly:
      return "readonly";
    case kFolder:
      return "folder";
  }
  return "?";
}

struct OpenCase {
  uint32_t mode;
  Target target;
  bool opens;
  uint32_t error;       // lastError after Open
  const char* content;  // file content after Close ("<missing>": no file)
  bool readOnlyAfter;
};

const char kOld[] = "abc";

const OpenCase kOpenCases[] = {
    // read
    {0, kMissing, false, ERROR_FILE_NOT_FOUND, "<missing>", false},
    {0, kExisting, true, 0, kOld, false},
    {0, kReadOnly, true, 0, kOld, true},
    // read-write, open or create
    {1, kMissing, true, 0, "", false},
    {1, kExisting, true, 0, kOld, false},
    {1, kReadOnly, true, 0, kOld, false},
    // create or truncate
    {2, kMissing, true, 0, "", false},
    {2, kExisting, true, 0, "", false},
    {2, kReadOnly, true, 0, "", false},
    // query only
    {3, kMissing, false, ERROR_FILE_NOT_FOUND, "<missing>", false},
    {3, kExisting, true, 0, kOld, false},
    {3, kReadOnly, true, 0, kOld, true},
    // append
    {4, kMissing, true, 0, "", false},
    {4, kExisting, true, 0, kOld, false},
    {4, kReadOnly, true, 0, kOld, false},
    // read-write of an existing item
    {5, kMissing, false, ERROR_FILE_NOT_FOUND, "<missing>", false},
    {5, kExisting, true, 0, kOld, false},
    {5, kReadOnly, true, 0, kOld, false},
    // create new: not a writing mode, so a read-only file is neither retried nor changed
    {6, kMissing, true, 0, "", false},
    {6, kExisting, false, ERROR_FILE_EXISTS, kOld, false},
    {6, kReadOnly, false, ERROR_FILE_EXISTS, kOld, true},
    // append-only
    {7, kMissing, true, 0, "", false},
    {7, kExisting, true, 0, kOld, false},
    {7, kReadOnly, true, 0, kOld, false},
};

class OpenModeTest : public ScratchFolderTest {};

// Whether Windows itself refuses to open this read-only file for writing.
bool ReadOnlyRefusesWrites(const std::wstring& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(h);
  return false;
}

class OpenModeMatrix : public ScratchFolderTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenModeMatrix, OpenResultErrorContentAndAttribute) {
  const OpenCase& c = GetParam();
  const std::wstring file = In(L"target.txt");
  if (c.target != kMissing) {
    ASSERT_TRUE(WriteWholeFile(file, kOld));
  }
  if (c.target == kReadOnly) {
    ASSERT_TRUE(MakeReadOnly(file));
  }
  if (c.target == kReadOnly && IsWritingMode(c.mode) && !ReadOnlyRefusesWrites(file)) {
    GTEST_SKIP() << "this process may open read-only files for writing (Wine running as root maps the "
                    "attribute to Unix permissions, which root ignores), so the read-only retry never runs";
  }

  FileHandle handle(file);
  EXPECT_EQ(handle.Open(static_cast<OpenMode>(c.mode), false), c.opens);
  EXPECT_EQ(handle.IsOpen(), c.opens);
  EXPECT_EQ(handle.GetLastErrorCode(), c.error);
  EXPECT_EQ(handle.GetOpenMode(), c.mode);  // kept also after a failed open
  handle.Close();
  EXPECT_EQ(handle.GetOpenMode(), kNoOpenMode);

  EXPECT_EQ(FileBytes(file), c.content);
  if (PathExists(file)) {
    EXPECT_EQ((Attributes(file) & FILE_ATTRIBUTE_READONLY) != 0, c.readOnlyAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenModeMatrix, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) {
                           return "mode" + std::to_string(info.param.mode) + "_" + TargetName(info.param.target);
                         });

struct AccessCase {
  uint32_t mode;
  bool canRead;
  bool canWrite;
};

// Mode 6 needs a missing target; every other mode opens the existing file.
const AccessCase kAccessCases[] = {
    {0, true, false}, {1, true, true}, {2, true, true}, {3, false, false},
    {4, false, true}, {5, true, true}, {6, true, true}, {7, false, true},
};

class OpenModeAccess : public ScratchFolderTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(OpenModeAccess, GrantsTheRowsAccess) {
  const AccessCase& c = GetParam();
  const std::wstring file = In(L"access.txt");
  if (c.mode != 6) {
    ASSERT_TRUE(WriteWholeFile(file, kOld));
  }
  FileHandle handle(file);
  ASSERT_TRUE(handle.Open(static_cast<OpenMode>(c.mode), false));
  char byte = 'x';
  handle.Read(&byte, 1);
  EXPECT_EQ(handle.GetLastErrorCode() == 0, c.canRead) << "read, error " << handle.GetLastErrorCode();
  EXPECT_EQ(handle.Write("z", 1) == 1, c.canWrite);
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenModeAccess, ::testing::ValuesIn(kAccessCases),
                         [](const ::testing::TestParamInfo<AccessCase>& info) {
                           return "mode" + std::to_string(info.param.mode);
                         });

// Only the modes with backup semantics (3 and 5) can open a folder.
TEST_F(OpenModeTest, BackupSemanticsModesOpenAFolder) {
  const struct {
    uint32_t mode;
    bool opens;
  } cases[] = {{0, false}, {3, true}, {5, true}};
  for (const auto& c : cases) {
    FileHandle folder(dir);
    EXPECT_EQ(folder.Open(static_cast<OpenMode>(c.mode), false), c.opens) << "mode " << c.mode;
  }
}

// The retry runs once: a read-only folder is refused for being a folder, loses the attribute, and the
// second attempt's error is kept.
TEST_F(OpenModeTest, ReadOnlyRetryRunsOnceAndKeepsTheSecondError) {
  const std::wstring folder = In(L"ro-folder");
  ASSERT_TRUE(MakeFolder(folder));
  ASSERT_TRUE(MakeReadOnly(folder));
  if ((Attributes(folder) & FILE_ATTRIBUTE_READONLY) == 0) {
    GTEST_SKIP() << "this file system keeps no read-only attribute on folders (Wine drops it)";
  }
  FileHandle handle(folder);
  EXPECT_FALSE(handle.Open(kOpenReadWrite, false));
  EXPECT_EQ(handle.GetLastErrorCode(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Attributes(folder) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(Attributes(folder) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // Not a writing mode: no retry, the attribute stays.
  ASSERT_TRUE(MakeReadOnly(folder));
  EXPECT_FALSE(handle.Open(kOpenCreateNew, false));
  EXPECT_NE(Attributes(folder) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(OpenModeTest, AppendWritesAtTheEndThenContinues) {
  const std::wstring file = In(L"log.txt");
  ASSERT_TRUE(WriteWholeFile(file, "abc"));
  FileHandle log(file);
  ASSERT_TRUE(log.Open(kOpenAppend, false));
  EXPECT_EQ(log.Write("de", 2), 2u);
  EXPECT_EQ(log.Write("f", 1), 1u);
  log.Close();
  EXPECT_EQ(FileBytes(file), "abcdef");
}

// An append-only handle writes at the end of the file as it is at each write, also after another handle made
// the file longer; a plain append handle writes at its own position and overwrites what the other added.
TEST_F(OpenModeTest, AppendOnlyWritesLandAtTheCurrentEnd) {
  const struct {
    OpenMode mode;
    const char* after;
  } cases[] = {{kOpenAppendOnly, "abc123de"}, {kOpenAppend, "abcde3"}};
  for (const auto& c : cases) {
    const std::wstring file = In(L"shared.log");
    ASSERT_TRUE(WriteWholeFile(file, "abc"));
    FileHandle log(file);
    ASSERT_TRUE(log.Open(c.mode, false));
    FileHandle other(file);
    ASSERT_TRUE(other.Open(kOpenAppend, false));
    EXPECT_EQ(other.Write("123", 3), 3u);
    EXPECT_EQ(log.Write("de", 2), 2u);
    EXPECT_TRUE(log.Flush()) << c.mode;
    log.Close();
    other.Close();
    EXPECT_EQ(FileBytes(file), c.after) << c.mode;
  }
}

// FileModeInformation reports FILE_NO_INTERMEDIATE_BUFFERING (8) for a handle opened without buffering.
ULONG OpenHandleMode(HANDLE h, bool* known) {
  using Query = LONG(NTAPI*)(HANDLE, void*, void*, ULONG, int);
  Query query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  ULONG_PTR status[2] = {0, 0};
  ULONG mode = 0;
  *known = query != nullptr && query(h, status, &mode, sizeof(mode), 16) == 0;
  return mode;
}

TEST_F(OpenModeTest, NoBufferingIsAddedToAnyMode) {
  const std::wstring file = In(L"direct.bin");
  ASSERT_TRUE(WriteWholeFile(file, "abc"));
  for (uint32_t mode : {0u, 1u, 3u, 5u}) {
    HANDLE buffered = OpenFileByMode(file.c_str(), static_cast<OpenMode>(mode), false);
    HANDLE direct = OpenFileByMode(file.c_str(), static_cast<OpenMode>(mode), true);
    ASSERT_NE(buffered, INVALID_HANDLE_VALUE) << mode;
    ASSERT_NE(direct, INVALID_HANDLE_VALUE) << mode;
    bool knownBuffered = false;
    bool knownDirect = false;
    ULONG bufferedMode = OpenHandleMode(buffered, &knownBuffered);
    ULONG directMode = OpenHandleMode(direct, &knownDirect);
    CloseHandle(buffered);
    CloseHandle(direct);
    if (!knownBuffered || !knownDirect) {
      GTEST_SKIP() << "this system cannot report a handle's FileModeInformation";
    }
    EXPECT_EQ(bufferedMode & 8u, 0u) << mode;
    EXPECT_EQ(directMode & 8u, 8u) << mode;
  }
}

TEST_F(OpenModeTest, ModeOutsideTheTableOpensNothing) {
  const std::wstring file = In(L"none.txt");
  EXPECT_EQ(OpenFileByMode(file.c_str(), static_cast<OpenMode>(8), false), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  FileHandle handle(file);
  EXPECT_FALSE(handle.Open(static_cast<OpenMode>(0x100), false));
  EXPECT_EQ(handle.GetLastErrorCode(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(PathExists(file));
}

TEST(WritingModes, AreOneTwoFourAndFive) {
  for (uint32_t m = 0; m <= 8; ++m) EXPECT_EQ(IsWritingMode(m), m == 1 || m == 2 || m == 4 || m == 5 || m == 7) << m;
  EXPECT_FALSE(IsWritingMode(kNoOpenMode));
}

}  // namespace
