// File handles when the system refuses: the read-only retry of Open, and copies that run out of space.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "tests/common/faultinject.h"
#include "tests/common/tempfiles.h"

namespace {

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }
bool IsReadOnly(const std::wstring& path) { return (Attributes(path) & FILE_ATTRIBUTE_READONLY) != 0; }

// Root may open read-only files for writing under Wine, so the refusal that starts the retry is injected: the
// open fails the way Windows fails it for a read-only file.
struct RetryCase {
  const char* name;
  OpenMode mode;
  bool readOnly;
  DWORD firstError;   // of the first open
  int failingOpens;   // how many opens in a row fail with it
  bool attributesFail;
  bool opens;
  uint32_t lastError;
  int opensMade;      // CreateFileW calls on the path
  bool readOnlyAfter;
};

const RetryCase kRetryCases[] = {
    {"RetriedOnceTheAttributeIsCleared", kOpenReadWrite, true, ERROR_ACCESS_DENIED, 1, false, true, 0, 2, false},
    {"LogModeRetriedToo", kOpenAppendOnly, true, ERROR_ACCESS_DENIED, 1, false, true, 0, 2, false},
    {"SecondRefusalIsKeptAttributeStaysCleared", kOpenCreateTruncate, true, ERROR_ACCESS_DENIED, 2, false, false,
     ERROR_ACCESS_DENIED, 2, false},
    {"NotReadOnlyNoRetry", kOpenReadWrite, false, ERROR_ACCESS_DENIED, 1, false, false, ERROR_ACCESS_DENIED, 1,
     false},
    {"OtherErrorNoRetry", kOpenReadWrite, true, ERROR_SHARING_VIOLATION, 1, false, false, ERROR_SHARING_VIOLATION, 1,
     true},
    {"ReadingModeNoRetry", kOpenRead, true, ERROR_ACCESS_DENIED, 1, false, false, ERROR_ACCESS_DENIED, 1, true},
    {"AttributeCannotBeClearedNoRetry", kOpenReadWrite, true, ERROR_ACCESS_DENIED, 1, true, false,
     ERROR_ACCESS_DENIED, 1, true},
};

TEST(OpenReadOnlyRetry, Cases) {
  for (const RetryCase& c : kRetryCases) {
    SCOPED_TRACE(c.name);
    TempTree tree(L"retry");
    const std::wstring path = tree.Path(L"file.txt");
    ASSERT_TRUE(WriteWholeFile(path, "abc"));
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    FileHandle handle(path);
    {
      ScopedFault open(Fault("CreateFileW", c.firstError).Times(c.failingOpens).OnPath(L"file.txt"));
      std::unique_ptr<ScopedFault> attributes;
      if (c.attributesFail) attributes.reset(new ScopedFault(Fault("SetFileAttributesW", ERROR_ACCESS_DENIED)));
      EXPECT_EQ(c.opens, handle.Open(c.mode, false));
      EXPECT_EQ(c.opens, handle.IsOpen());
      EXPECT_EQ(c.lastError, handle.GetLastErrorCode());
      EXPECT_EQ(c.opensMade, open.Calls());
    }
    handle.Close();
    EXPECT_EQ(c.readOnlyAfter, IsReadOnly(path));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// The copies by reading and writing: a write that falls short or finds the disk full fails the copy, and the
// handle is closed afterwards; a copy left to CopyFileW reports its error.
struct CopyCase {
  const char* name;
  bool toStream;        // destination "dst.txt:d" instead of "dst.txt"
  HandleType source;    // 5: the stream "src.txt:s"; 4: the file read through a handle; 1: CopyFileW
  bool shortWrite;      // else the write fails with ERROR_DISK_FULL
};

const CopyCase kCopyCases[] = {
    {"FileFromStreamShortWrite", false, kHandleStream, true},
    {"FileFromStreamDiskFull", false, kHandleStream, false},
    {"StreamFromFileShortWrite", true, kHandleFileAlias, true},
    {"StreamFromFileDiskFull", true, kHandleFileAlias, false},
    {"StreamFromStreamShortWrite", true, kHandleStream, true},
};

TEST(CopyFaults, AShortOrFailedWriteFailsTheCopy) {
  for (const CopyCase& c : kCopyCases) {
    SCOPED_TRACE(c.name);
    TempTree tree(L"copy");
    const std::wstring src = tree.Path(L"src.txt");
    const std::wstring dst = tree.Path(L"dst.txt");
    ASSERT_TRUE(WriteWholeFile(src, "file payload"));
    ASSERT_TRUE(WriteWholeFile(src + L":s", "stream payload"));
    ASSERT_TRUE(WriteWholeFile(dst, "host"));
    std::unique_ptr<PemrickHandle> destination;
    if (c.toStream) {
      destination.reset(new StreamHandle(PathVector(dst + L"\\d")));
    } else {
      destination.reset(new FileHandle(dst));
    }
    const std::wstring sourcePath = c.source == kHandleStream ? src + L"\\s" : src;
    ScopedFault write(c.shortWrite ? Fault::ShortWrite(4) : Fault("WriteFile", ERROR_DISK_FULL));
    EXPECT_FALSE(destination->CopyFrom(sourcePath, c.source));
    EXPECT_EQ(1, write.Failed());
    EXPECT_FALSE(destination->IsOpen());
  }
}

TEST(CopyFaults, CopyFileFailureIsReportedAndRecorded) {
  TempTree tree(L"copy");
  const std::wstring src = tree.Path(L"src.txt");
  const std::wstring dst = tree.Path(L"dst.txt");
  ASSERT_TRUE(WriteWholeFile(src, "payload"));
  ASSERT_TRUE(WriteWholeFile(dst, "old"));
  FileHandle destination(dst);
  ScopedFault copy(Fault("CopyFileW", ERROR_DISK_FULL));
  EXPECT_FALSE(destination.CopyFrom(src, kHandleFile));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_DISK_FULL), destination.GetLastErrorCode());
  EXPECT_EQ("old", FileBytes(dst));
}

}  // namespace
