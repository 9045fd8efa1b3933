// FileHandle: transfers, seeking, sizes, names, the kept error, sharing and the optional lock.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "tests/common/wine.h"
#include "tests/handles/handle_fixture.h"

namespace {

class FileHandleTest : public ScratchFolderTest {};

// Exposes what the public interface keeps to itself, for checks that need it.
class ProbeFileHandle : public FileHandle {
 public:
  using FileHandle::FileHandle;
  HANDLE Raw() const { return osHandle; }
  CRITICAL_SECTION* Lock() const { return lock; }
  void WithLock() { EnableLock(); }
};

struct NameCase {
  const wchar_t* path;
  const wchar_t* name;
};

const NameCase kNameCases[] = {
    {L"C:\\dir\\file.txt", L"file.txt"},
    {L"C:\\dir\\", L""},
    {L"file.txt", L"file.txt"},
    {L"C:/dir/file.txt", L"file.txt"},
    {L"C:\\a/b\\c", L"c"},
    {L"C:\\a\\b/", L""},
    {L"\\\\?\\C:\\dir\\x", L"x"},
    {L"", L""},
};

TEST(HandleName, IsTheTextAfterTheLastSeparatorForEveryPathClass) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(FileHandle(c.path).GetName(), c.name) << c.path;
    EXPECT_EQ(FolderHandle(c.path).GetName(), c.name) << c.path;
    EXPECT_EQ(SymlinkHandle(c.path).GetName(), c.name) << c.path;
  }
}

// Every operation that needs the open handle answers its failure value on a closed one, keeps the recorded
// error and makes no system call (the thread's last error stays as the caller left it).
struct ClosedCase {
  const char* name;
  bool (*fails)(PemrickHandle& h);
};

char scratch[8];

const ClosedCase kClosedCases[] = {
    {"Seek", [](PemrickHandle& h) { return !h.Seek(1); }},
    {"SetSize", [](PemrickHandle& h) { return !h.SetSize(1); }},
    {"Read", [](PemrickHandle& h) { return h.Read(scratch, 4) == 0; }},
    {"ReadAt", [](PemrickHandle& h) { return h.ReadAt(scratch, 4, 2) == 0; }},
    {"Write", [](PemrickHandle& h) { return h.Write("abcd", 4) == 0; }},
    {"WriteAt", [](PemrickHandle& h) { return h.WriteAt("abcd", 4, 2) == 0; }},
    {"Flush", [](PemrickHandle& h) { return !h.Flush(); }},
    {"IsDeletePending", [](PemrickHandle& h) { return !h.IsDeletePending(); }},
    {"IsOpen", [](PemrickHandle& h) { return !h.IsOpen(); }},
};

TEST_F(FileHandleTest, ClosedHandleOperationsFailWithoutASystemCall) {
  const std::wstring missing = In(L"missing.txt");
  std::unique_ptr<PemrickHandle> handles[] = {
      std::unique_ptr<PemrickHandle>(new FileHandle(missing)),
      std::unique_ptr<PemrickHandle>(new StreamHandle(PathVector(missing + L"\\s"))),
  };
  for (auto& handle : handles) {
    ASSERT_FALSE(handle->Open(kOpenRead, false));
    ASSERT_EQ(handle->GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    for (const ClosedCase& c : kClosedCases) {
      const DWORD sentinel = 0x2468ACE;
      SetLastError(sentinel);
      EXPECT_TRUE(c.fails(*handle)) << c.name << " on type " << handle->GetType();
      EXPECT_EQ(GetLastError(), sentinel) << c.name << " on type " << handle->GetType();
      EXPECT_EQ(handle->GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << c.name;
    }
  }
  // SetValidData needs the handle for a file; a stream answers true and does nothing.
  FileHandle file(missing);
  SetLastError(7);
  EXPECT_FALSE(file.SetValidData(16));
  EXPECT_EQ(GetLastError(), 7u);
  EXPECT_FALSE(PathExists(missing));
}

TEST_F(FileHandleTest, CloseClearsTheKeptError) {
  FileHandle file(In(L"missing.txt"));
  EXPECT_FALSE(file.Open(kOpenRead, false));
  EXPECT_EQ(file.GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  file.Close();
  EXPECT_EQ(file.GetLastErrorCode(), 0u);
}

TEST_F(FileHandleTest, OpeningAgainClosesTheFirstWindowsHandle) {
  const std::wstring path = In(L"twice.txt");
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  ProbeFileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenReadWrite, false));
  HANDLE first = file.Raw();
  ASSERT_TRUE(file.Open(kOpenRead, false));
  // A value still open is never handed out again, so a reused value proves the first was closed.
  if (file.Raw() != first) {
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(first, &flags));
  }
  // The second handle reads only: the read-write one is gone.
  EXPECT_EQ(file.Write("y", 1), 0u);
  EXPECT_NE(file.GetLastErrorCode(), 0u);
}

TEST_F(FileHandleTest, ReadAtTheEndReturnsZeroAndRecordsNothing) {
  const std::wstring path = In(L"data.txt");
  ASSERT_TRUE(WriteWholeFile(path, "hello"));
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenRead, false));
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5u);  // fewer than asked
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(file.GetLastErrorCode(), 0u);
}

TEST_F(FileHandleTest, WriteOnAReadHandleCallsWindowsAndRecordsItsError) {
  const std::wstring path = In(L"data.txt");
  ASSERT_TRUE(WriteWholeFile(path, "hello"));
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenRead, false));
  EXPECT_EQ(file.Write("x", 1), 0u);
  EXPECT_EQ(file.GetLastErrorCode(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  file.Close();
  EXPECT_EQ(FileBytes(path), "hello");
}

TEST_F(FileHandleTest, SeekPositionsAndAWritePastTheEndExtends) {
  const std::wstring path = In(L"seek.bin");
  ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenReadWriteExisting, false));
  ASSERT_TRUE(file.Seek(4));
  char two[2];
  ASSERT_EQ(file.Read(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "45");
  EXPECT_TRUE(file.Seek(12));  // beyond the end
  EXPECT_EQ(file.GetLastErrorCode(), 0u);
  EXPECT_EQ(file.Write("AB", 2), 2u);
  file.Close();
  EXPECT_EQ(FileBytes(path), std::string("0123456789\0\0AB", 14));
}

TEST_F(FileHandleTest, SeekBeyondFourGigabytesUsesTheHighHalf) {
  const std::wstring path = In(L"far.bin");
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenCreateTruncate, false));
  // Low half all ones: the failure value of SetFilePointer, told apart only by the thread's error.
  const uint64_t offset = (1ull << 32) + 0xFFFFFFFFull;
  ASSERT_TRUE(file.Seek(offset));
  ASSERT_EQ(file.Write("z", 1), 1u);
  file.Close();
  EXPECT_EQ(file.GetSize(), offset + 1);
  FileHandle reader(path);
  ASSERT_TRUE(reader.Open(kOpenRead, false));
  char c = 0;
  EXPECT_EQ(reader.ReadAt(&c, 1, offset), 1u);
  EXPECT_EQ(c, 'z');
}

TEST_F(FileHandleTest, ReadAtAndWriteAtUseTheOffset) {
  const std::wstring path = In(L"at.bin");
  ASSERT_TRUE(WriteWholeFile(path, "aaaaaaaa"));
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenReadWrite, false));
  EXPECT_EQ(file.WriteAt("XY", 2, 3), 2u);
  char buffer[3] = {};
  EXPECT_EQ(file.ReadAt(buffer, 3, 2), 3u);
  EXPECT_EQ(std::string(buffer, 3), "aXY");
  EXPECT_EQ(file.ReadAt(buffer, 3, 100), 0u);  // past the end
  file.Close();
  EXPECT_EQ(FileBytes(path), "aaaXYaaa");
}

TEST_F(FileHandleTest, SetSizeCutsAndExtendsAndGetSizeNeedsNoOpenHandle) {
  const std::wstring path = In(L"size.bin");
  ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
  FileHandle file(path);
  EXPECT_EQ(file.GetSize(), 10u);  // closed
  ASSERT_TRUE(file.Open(kOpenReadWrite, false));
  EXPECT_TRUE(file.SetSize(4));
  EXPECT_EQ(file.GetSize(), 4u);
  EXPECT_TRUE(file.SetSize(6000000000ull));
  EXPECT_EQ(file.GetSize(), 6000000000ull);
  EXPECT_TRUE(file.SetSize(4));
  file.Close();
  EXPECT_EQ(FileBytes(path), "0123");
  EXPECT_EQ(FileHandle(In(L"missing")).GetSize(), 0u);
}

TEST_F(FileHandleTest, SetValidDataSetsTheSizeFirst) {
  const std::wstring path = In(L"valid.bin");
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenCreateTruncate, false));
  bool ok = file.SetValidData(8192);
  EXPECT_EQ(file.GetSize(), 8192u);
  // Windows refuses SetFileValidData without the volume-maintenance privilege; the refusal is recorded.
  if (!ok) {
    EXPECT_EQ(file.GetLastErrorCode(), static_cast<uint32_t>(ERROR_PRIVILEGE_NOT_HELD));
  }
}

TEST_F(FileHandleTest, FlushNeedsTheOpenHandle) {
  FileHandle file(In(L"flush.txt"));
  EXPECT_FALSE(file.Flush());
  ASSERT_TRUE(file.Open(kOpenReadWrite, false));
  ASSERT_EQ(file.Write("x", 1), 1u);
  EXPECT_TRUE(file.Flush());
}

TEST_F(FileHandleTest, OthersMayReadWriteAndDeleteWhileItIsOpen) {
  const std::wstring path = In(L"shared.txt");
  ASSERT_TRUE(WriteWholeFile(path, "abc"));
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenReadWrite, false));
  EXPECT_EQ(FileBytes(path), "abc");
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  file.Close();
  EXPECT_FALSE(PathExists(path));
}

TEST_F(FileHandleTest, DeletionShowsAsDeletePendingUntilClose) {
  SKIP_UNDER_WINE("FileStandardInformation.DeletePending is always 0");
  const std::wstring path = In(L"pending.txt");
  ASSERT_TRUE(WriteWholeFile(path, "abc"));
  FileHandle file(path);
  ASSERT_TRUE(file.Open(kOpenRead, false));
  EXPECT_FALSE(file.IsDeletePending());
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_TRUE(file.IsDeletePending());
  file.Close();
  EXPECT_FALSE(file.IsDeletePending());
}

// A failing seek after an append open must not leave a handle behind: a pipe opens like a file but cannot
// be positioned.
// Whether the file held open is still the one at the path, and the held file's size: what a writer of a shared
// log asks to notice that another process moved or deleted it.
TEST_F(FileHandleTest, HoldsItemAtPathUntilTheFileIsMovedOrDeleted) {
  const std::wstring file = In(L"held.log");
  const struct {
    const char* name;
    bool moveAway;
    bool newFileAtPath;
    bool holds;
  } cases[] = {
      {"untouched", false, false, true},
      {"moved, a new file at the path", true, true, false},
      {"moved, nothing at the path", true, false, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteWholeFile(file, "log"));
    FileHandle handle(file);
    EXPECT_FALSE(handle.HoldsItemAtPath()) << "closed";
    ASSERT_TRUE(handle.Open(kOpenAppendOnly, false));
    if (c.moveAway) {
      ASSERT_TRUE(MoveFileExW(file.c_str(), In(L"held.log.old").c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    if (c.newFileAtPath) {
      ASSERT_TRUE(WriteWholeFile(file, "new"));
    }
    EXPECT_EQ(c.holds, handle.HoldsItemAtPath()) << c.name;
    EXPECT_EQ(3u, handle.GetHeldSize()) << "the held file's own size, wherever it went: " << c.name;
    handle.Close();
    EXPECT_EQ(kUnknownSize, handle.GetHeldSize());
    DeleteFileW(file.c_str());
  }
}

TEST_F(FileHandleTest, AppendOpenOfAnUnseekableItemFailsAndKeepsTheSeekError) {
  const std::wstring pipe = L"\\\\.\\pipe\\pemrick_handles_" + std::to_wstring(GetCurrentProcessId());
  HANDLE servers[2];
  for (HANDLE& server : servers) {
    server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 2, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
  }
  // The same open without the seek reaches the pipe.
  FileHandle plain(pipe);
  ASSERT_TRUE(plain.Open(kOpenReadWrite, false)) << plain.GetLastErrorCode();
  FileHandle append(pipe);
  bool opened = append.Open(kOpenAppend, false);
  uint32_t error = append.GetLastErrorCode();
  for (HANDLE server : servers) CloseHandle(server);
  if (opened) {
    GTEST_SKIP() << "this system lets a pipe seek to its end";
  }
  EXPECT_FALSE(append.IsOpen());
  EXPECT_NE(error, 0u);
  EXPECT_EQ(append.GetOpenMode(), static_cast<uint32_t>(kOpenAppend));
}

TEST_F(FileHandleTest, WithALockEveryNestedOperationStillWorks) {
  const std::wstring path = In(L"locked.bin");
  ProbeFileHandle file(path);
  file.WithLock();
  ASSERT_NE(file.Lock(), nullptr);
  EXPECT_TRUE(file.Create());                // Create -> Open -> Close under the same lock
  ASSERT_TRUE(file.Open(kOpenReadWrite, false));
  EXPECT_EQ(file.Write("abc", 3), 3u);
  file.SetValidData(3);                      // -> SetSize
  EXPECT_EQ(file.GetSize(), 3u);
  file.Close();
  EXPECT_GE(file.GetModTime(), 0);
  EXPECT_TRUE(file.Delete(false));
}

TEST_F(FileHandleTest, ALockHeldElsewhereHoldsOperationsBack) {
  const std::wstring path = In(L"contended.txt");
  ASSERT_TRUE(WriteWholeFile(path, "abcd"));
  ProbeFileHandle file(path);
  file.WithLock();
  EnterCriticalSection(file.Lock());
  std::atomic<bool> done{false};
  std::thread other([&] {
    file.GetSize();
    done = true;
  });
  Sleep(100);
  EXPECT_FALSE(done.load());
  LeaveCriticalSection(file.Lock());
  other.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
