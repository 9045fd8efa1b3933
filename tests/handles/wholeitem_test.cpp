// Copy in, delete (folder trees too), delete streams, create and the modification time.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "tests/common/importpatch.h"
#include "tests/common/wine.h"
#include "tests/handles/handle_fixture.h"

namespace {

class CopyTest : public ScratchFolderTest {};
class DeleteTest : public ScratchFolderTest {};
class CreateTest : public ScratchFolderTest {};
class ModTimeTest : public ScratchFolderTest {};

// ---- FileHandle::CopyFrom ----

struct FileCopyCase {
  const char* name;
  uint32_t sourceType;
  bool sourceExists;        // the source (file "src.txt" or stream "src.txt:s") holds "payload"
  bool destinationExists;   // "dst.txt" holds "old" before the copy
  bool result;
  const char* destination;  // content afterwards
};

const FileCopyCase kFileCopyCases[] = {
    {"file_onto_existing", 1, true, true, true, "payload"},
    {"file_onto_missing", 1, true, false, true, "payload"},
    {"missing_file", 1, false, true, false, "old"},
    {"stream_onto_existing", 5, true, true, true, "payload"},
    {"stream_onto_missing", 5, true, false, true, "payload"},
    // The destination is emptied (or created) before the source is looked at.
    {"missing_stream_onto_existing", 5, false, true, false, ""},
    {"missing_stream_onto_missing", 5, false, false, false, ""},
    {"folder_kind", 2, true, true, false, "old"},
    {"link_kind", 3, true, true, false, "old"},
    {"file_alias_kind", 4, true, true, false, "old"},
    {"unknown_kind", 9, true, false, false, "<missing>"},
};

TEST_F(CopyTest, FileHandleCopyFromEachSourceKind) {
  for (const FileCopyCase& c : kFileCopyCases) {
    SCOPED_TRACE(c.name);
    const std::wstring sub = In(std::wstring(c.name, c.name + std::strlen(c.name)));
    ASSERT_TRUE(MakeFolder(sub));
    const std::wstring src = sub + L"\\src.txt";
    const std::wstring dst = sub + L"\\dst.txt";
    ASSERT_TRUE(WriteWholeFile(src, c.sourceType == 1 ? "" : "host"));
    if (c.sourceExists) {
      ASSERT_TRUE(WriteWholeFile(c.sourceType == 5 ? src + L":s" : src, "payload"));
    }
    if (!c.sourceExists && c.sourceType == 1) DeleteFileW(src.c_str());
    if (c.destinationExists) {
      ASSERT_TRUE(WriteWholeFile(dst, "old"));
    }

    FileHandle destination(dst);
    EXPECT_EQ(destination.CopyFrom(c.sourceType == 5 ? src + L"\\s" : src, static_cast<HandleType>(c.sourceType)),
              c.result);
    EXPECT_FALSE(destination.IsOpen());
    EXPECT_EQ(FileBytes(dst), c.destination);
  }
}

TEST_F(CopyTest, FileCopyNeitherOpensNorClosesAndKeepsTheError) {
  const std::wstring dst = In(L"dst.txt");
  ASSERT_TRUE(WriteWholeFile(In(L"src.txt"), "abc"));
  FileHandle destination(dst);
  EXPECT_TRUE(destination.CopyFrom(In(L"src.txt"), kHandleFile));
  EXPECT_EQ(destination.GetOpenMode(), kNoOpenMode);
  EXPECT_EQ(destination.GetLastErrorCode(), 0u);
  EXPECT_FALSE(destination.CopyFrom(In(L"absent.txt"), kHandleFile));
  EXPECT_EQ(destination.GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

struct StreamCopyCase {
  const char* name;
  uint32_t sourceType;
  bool result;
  const char* destination;  // the stream's content afterwards
};

// Source: file "src.txt" holding "file bytes" with a stream "src.txt:s" holding "stream bytes"; the
// destination stream "dst.txt:d" holds "old".
const StreamCopyCase kStreamCopyCases[] = {
    {"file_by_copy", 1, true, "file bytes"},
    {"folder_kind", 2, false, ""},
    {"link_kind", 3, false, ""},
    {"file_by_reading", 4, true, "file bytes"},
    {"stream", 5, true, "stream bytes"},
};

TEST_F(CopyTest, StreamHandleCopyFromEachSourceKind) {
  for (const StreamCopyCase& c : kStreamCopyCases) {
    SCOPED_TRACE(c.name);
    const std::wstring sub = In(std::wstring(c.name, c.name + std::strlen(c.name)));
    ASSERT_TRUE(MakeFolder(sub));
    const std::wstring src = sub + L"\\src.txt";
    const std::wstring dst = sub + L"\\dst.txt";
    ASSERT_TRUE(WriteWholeFile(src, "file bytes"));
    ASSERT_TRUE(WriteWholeFile(src + L":s", "stream bytes"));
    ASSERT_TRUE(WriteWholeFile(dst, "host"));
    ASSERT_TRUE(WriteWholeFile(dst + L":d", "old"));

    StreamHandle destination{PathVector(dst + L"\\d")};
    EXPECT_EQ(destination.CopyFrom(c.sourceType == 5 ? src + L"\\s" : src, static_cast<HandleType>(c.sourceType)),
              c.result);
    EXPECT_FALSE(destination.IsOpen());
    EXPECT_EQ(FileBytes(dst + L":d"), c.destination);
    EXPECT_EQ(FileBytes(dst), "host");
  }
}

// A source stream named by a rooted path ("\\dir\\src.txt\\s", drive taken from the current folder) is that
// stream, not one relative to the current folder.
TEST_F(CopyTest, RootedSourceStreamKeepsItsLeadingBackslash) {
  ASSERT_EQ(dir.compare(1, 2, L":\\"), 0) << "the scratch folder is on a drive";
  const std::wstring src = In(L"src.txt");
  ASSERT_TRUE(WriteWholeFile(src, "host"));
  ASSERT_TRUE(WriteWholeFile(src + L":s", "stream bytes"));
  ASSERT_TRUE(WriteWholeFile(In(L"dst.txt"), "host"));
  const std::wstring rooted = src.substr(2) + L"\\s";  // without "C:"
  // From inside the scratch folder a path relative to it would miss the source.
  wchar_t previous[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
  FileHandle file(In(L"file.txt"));
  const bool fileCopied = file.CopyFrom(rooted, kHandleStream);
  StreamHandle stream = StreamHandle(In(L"dst.txt"), L"d");
  const bool streamCopied = stream.CopyFrom(rooted, kHandleStream);
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(fileCopied);
  EXPECT_EQ(FileBytes(In(L"file.txt")), "stream bytes");
  EXPECT_TRUE(streamCopied);
  EXPECT_EQ(FileBytes(In(L"dst.txt:d")), "stream bytes");
}

// A kind outside 1..5 reaches CreateHandle, whose broken invariant ends the process; the destination is
// not opened first (it lies in a folder that does not exist, so an open would have failed with false).
TEST(StreamCopyDeathTest, KindOutsideOneToFiveEndsTheProcess) {
  for (uint32_t kind : {0u, 6u, 9u}) {
    EXPECT_DEATH(
        {
          StreamHandle destination{PathVector(L"C:\\pemrick_no_such_folder\\dst.txt\\d")};
          destination.CopyFrom(L"C:\\pemrick_no_such_folder\\src.txt", static_cast<HandleType>(kind));
        },
        "assert failed fs.util.handle:41")
        << kind;
  }
}

// A stream of 4 GiB and more reports its size modulo 4 GiB: the copy must notice that the source holds more
// than the buffer and fail instead of writing a truncated copy.
TEST_F(CopyTest, CopyFromAStreamLargerThanItsReportedSizeFails) {
  const std::wstring src = In(L"huge.txt");
  ASSERT_TRUE(WriteWholeFile(src, ""));
  ASSERT_TRUE(SetFileSizeTo(src + L":s", (4ull << 30) + 16));
  StreamHandle check{PathVector(src + L"\\s")};
  ASSERT_EQ(check.GetSize(), 16u);

  const std::wstring dst = In(L"dst.txt");
  ASSERT_TRUE(WriteWholeFile(dst, "old"));
  FileHandle destination(dst);
  EXPECT_FALSE(destination.CopyFrom(src + L"\\s", kHandleStream));
  EXPECT_EQ(FileBytes(dst), "");
  EXPECT_FALSE(destination.IsOpen());
}

TEST_F(CopyTest, CopyFromAFileOfFourGigabytesOrMoreFails) {
  const std::wstring src = In(L"huge.bin");
  ASSERT_TRUE(SetFileSizeTo(src, (4ull << 30) + 16));
  ASSERT_TRUE(WriteWholeFile(In(L"dst.txt"), "host"));
  StreamHandle destination{PathVector(In(L"dst.txt") + L"\\d")};
  EXPECT_FALSE(destination.CopyFrom(src, kHandleFileAlias));
  EXPECT_EQ(destination.GetSize(), 0u);
}

// ---- Delete ----

TEST_F(DeleteTest, MissingFileFailsAndKeepsFileNotFound) {
  FileHandle file(In(L"missing.txt"));
  EXPECT_FALSE(file.Delete(false));
  EXPECT_EQ(file.GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  SymlinkHandle link(In(L"missing-link"));
  EXPECT_FALSE(link.Delete(false));
  EXPECT_EQ(link.GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DeleteTest, AFileHeldOpenCanBeDeletedThroughAnotherHandle) {
  const std::wstring path = In(L"open.txt");
  ASSERT_TRUE(WriteWholeFile(path, "abc"));
  FileHandle holder(path);
  ASSERT_TRUE(holder.Open(kOpenRead, false));
  FileHandle deleter(path);
  EXPECT_TRUE(deleter.Delete(false));
  EXPECT_EQ(deleter.GetLastErrorCode(), 0u);
  if (!RunningUnderWine()) {  // Wine always reports 0
    EXPECT_TRUE(holder.IsDeletePending());
  }
  holder.Close();
  EXPECT_FALSE(PathExists(path));
}

TEST_F(DeleteTest, StreamDeleteRemovesOnlyTheStream) {
  const std::wstring host = In(L"host.txt");
  ASSERT_TRUE(WriteWholeFile(host, "main"));
  ASSERT_TRUE(WriteWholeFile(host + L":a", "A"));
  ASSERT_TRUE(WriteWholeFile(host + L":b", "B"));
  StreamHandle a{PathVector(host + L"\\a")};
  EXPECT_TRUE(a.Delete(false));
  EXPECT_FALSE(PathExists(host + L":a"));
  EXPECT_EQ(FileBytes(host + L":b"), "B");
  EXPECT_EQ(FileBytes(host), "main");
  EXPECT_FALSE(a.Delete(false));
  EXPECT_EQ(a.GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DeleteTest, FolderDeleteOnlyEmptyUnlessRecursive) {
  const std::wstring folder = In(L"tree");
  ASSERT_TRUE(MakeFolder(folder));
  ASSERT_TRUE(MakeFolder(folder + L"\\sub"));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\sub\\ro.txt", "r"));
  ASSERT_TRUE(MakeReadOnly(folder + L"\\sub\\ro.txt"));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\top.txt", "t"));
  ASSERT_TRUE(MakeReadOnly(folder + L"\\top.txt"));

  FolderHandle handle(folder);
  EXPECT_FALSE(handle.Delete(false));
  EXPECT_EQ(handle.GetLastErrorCode(), static_cast<uint32_t>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(PathExists(folder + L"\\top.txt"));
  EXPECT_TRUE(PathExists(folder + L"\\sub\\ro.txt"));

  EXPECT_TRUE(handle.Delete(true));
  EXPECT_FALSE(PathExists(folder));

  ASSERT_TRUE(MakeFolder(folder));
  EXPECT_TRUE(handle.Delete(false));
  EXPECT_FALSE(PathExists(folder));
}

TEST_F(DeleteTest, DeleteFolderTreeOfAMissingFolderFails) {
  EXPECT_FALSE(DeleteFolderTree(In(L"missing").c_str()));
}

TEST_F(DeleteTest, DeleteFolderTreeReportsAnEntryThatCannotGo) {
  const std::wstring folder = In(L"busy");
  ASSERT_TRUE(MakeFolder(folder));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\a.txt", "a"));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\locked.txt", "l"));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\z.txt", "z"));
  // Held without delete sharing: it cannot be deleted, but the walk goes on past it.
  HANDLE held = CreateFileW((folder + L"\\locked.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFolderTree(folder.c_str()));
  CloseHandle(held);
  EXPECT_FALSE(PathExists(folder + L"\\a.txt"));
  EXPECT_FALSE(PathExists(folder + L"\\z.txt"));
  EXPECT_TRUE(PathExists(folder + L"\\locked.txt"));
  EXPECT_TRUE(DeleteFolderTree(folder.c_str()));
}

// The walk's decision per listed folder entry; the junction and link tests below show it on disk where the
// file system can make them.
struct LinkEntryCase {
  const char* name;
  DWORD attributes;
  DWORD tag;  // dwReserved0
  bool isLink;
};

const LinkEntryCase kLinkEntryCases[] = {
    {"junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT, true},
    {"directory_symlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, true},
    {"readonly_junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY,
     IO_REPARSE_TAG_MOUNT_POINT, true},
    // Whatever the tag: one this code does not know may lead anywhere.
    {"cloud_placeholder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x9000001A, true},
    {"deduplicated", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_DEDUP, true},
    {"tag_zero_as_wine_shows_a_unix_link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0, true},
    // Without the reparse attribute the field holds no tag, whatever it contains.
    {"plain_folder", FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT, false},
    {"file_symlink", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, false},
};

TEST(FolderTreeWalk, RemovesEveryReparseFolderAsALink) {
  for (const LinkEntryCase& c : kLinkEntryCases) {
    WIN32_FIND_DATAW entry = {};
    entry.dwFileAttributes = c.attributes;
    entry.dwReserved0 = c.tag;
    EXPECT_EQ(IsFolderLinkEntry(entry), c.isLink) << c.name;
  }
}

// Mount-point reparse data for a junction to target (an absolute path).
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + target;
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
  const size_t printBytes = target.size() * sizeof(wchar_t);
  // Header (8 bytes), four offsets and lengths (8 bytes), both names each with a NUL.
  std::vector<BYTE> data(16 + substituteBytes + 2 + printBytes + 2, 0);
  auto put16 = [&](size_t at, size_t v) {
    data[at] = static_cast<BYTE>(v & 0xFF);
    data[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, 4);
  put16(4, data.size() - 8);  // ReparseDataLength
  put16(8, 0);                 // SubstituteNameOffset
  put16(10, substituteBytes);  // SubstituteNameLength
  put16(12, substituteBytes + 2);  // PrintNameOffset
  put16(14, printBytes);       // PrintNameLength
  std::memcpy(data.data() + 16, substitute.data(), substituteBytes);
  std::memcpy(data.data() + 16 + substituteBytes + 2, target.data(), printBytes);

  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()), nullptr, 0,
                            &returned, nullptr);
  CloseHandle(h);
  if (!ok) RemoveDirectoryW(link.c_str());
  return ok && (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction inside the tree, or the deleted folder being a junction itself: either way the link goes and
// the read-only file it points to stays.
struct JunctionCase {
  const char* name;
  const wchar_t* link;     // where the junction to "outside" is made, below the scratch folder
  const wchar_t* deleted;  // what is deleted, below the scratch folder
  bool throughHandle;      // FolderHandle::Delete(true) rather than DeleteFolderTree
};

const JunctionCase kJunctionCases[] = {
    {"inside_the_tree", L"tree\\jump", L"tree", false},
    {"inside_the_tree_by_handle", L"tree\\jump", L"tree", true},
    {"the_folder_itself", L"jump", L"jump", false},
    {"the_folder_itself_by_handle", L"jump", L"jump", true},
};

TEST_F(DeleteTest, DeleteFolderTreeRemovesAJunctionWithoutEnteringIt) {
  for (const JunctionCase& c : kJunctionCases) {
    SCOPED_TRACE(c.name);
    const std::wstring outside = In(L"outside");
    ASSERT_TRUE(MakeFolder(outside));
    ASSERT_TRUE(WriteWholeFile(outside + L"\\keep.txt", "keep"));
    ASSERT_TRUE(MakeReadOnly(outside + L"\\keep.txt"));
    const std::wstring tree = In(L"tree");
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\own.txt", "own"));
    if (!MakeJunction(In(c.link), outside)) {
      GTEST_SKIP() << "this file system cannot make a junction (error " << GetLastError() << ")";
    }
    ASSERT_EQ(FileBytes(In(c.link) + L"\\keep.txt"), "keep");

    const std::wstring deleted = In(c.deleted);
    if (c.throughHandle) {
      EXPECT_TRUE(FolderHandle(deleted).Delete(true));
    } else {
      EXPECT_TRUE(DeleteFolderTree(deleted.c_str()));
    }
    EXPECT_FALSE(PathExists(deleted));
    EXPECT_FALSE(PathExists(In(c.link)));
    EXPECT_EQ(FileBytes(outside + L"\\keep.txt"), "keep");
    RemoveTree(tree);
    RemoveTree(outside);
  }
}

TEST_F(DeleteTest, DeleteFolderTreeRemovesADirectorySymbolicLinkWithoutEnteringIt) {
  SKIP_UNDER_WINE("CreateSymbolicLinkW succeeds without creating a link");
  const std::wstring outside = In(L"outside");
  ASSERT_TRUE(MakeFolder(outside));
  ASSERT_TRUE(WriteWholeFile(outside + L"\\keep.txt", "keep"));
  const std::wstring tree = In(L"tree");
  ASSERT_TRUE(MakeFolder(tree));
  const std::wstring link = tree + L"\\jump";
  // 2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode).
  if (!CreateSymbolicLinkW(link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 2) &&
      !CreateSymbolicLinkW(link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "creating symbolic links needs a privilege this account lacks (error " << GetLastError()
                 << ")";
  }
  ASSERT_TRUE(PathExists(link));
  EXPECT_TRUE(DeleteFolderTree(tree.c_str()));
  EXPECT_FALSE(PathExists(tree));
  EXPECT_EQ(FileBytes(outside + L"\\keep.txt"), "keep");
}

// A real symbolic link made from the Linux side, whose target lies outside the deleted tree. Wine shows it with
// tag 0 and cannot remove it; the delete must then fail without reaching through it.
struct UnixLinkCase {
  const char* name;
  const wchar_t* link;     // below the scratch folder, pointing to "outside"
  const wchar_t* deleted;  // what is deleted, below the scratch folder
  bool throughHandle;      // FolderHandle::Delete(true) rather than DeleteFolderTree
};

const UnixLinkCase kUnixLinkCases[] = {
    {"inside_the_tree", L"tree\\jump", L"tree", false},
    {"inside_the_tree_by_handle", L"tree\\jump", L"tree", true},
    {"the_folder_itself", L"jump", L"jump", false},
    {"the_folder_itself_by_handle", L"jump", L"jump", true},
    {"the_folder_itself_with_a_trailing_backslash", L"jump", L"jump\\", false},
    {"the_folder_itself_with_a_trailing_backslash_by_handle", L"jump", L"jump\\", true},
};

TEST_F(DeleteTest, DeleteFolderTreeNeverEntersAUnixSymbolicLink) {
  if (!RunningUnderWine()) GTEST_SKIP() << "needs Wine: the link is made from the Linux side";
  for (const UnixLinkCase& c : kUnixLinkCases) {
    SCOPED_TRACE(c.name);
    const std::wstring outside = In(L"outside");
    ASSERT_TRUE(MakeFolder(outside));
    ASSERT_TRUE(WriteWholeFile(outside + L"\\keep.txt", "keep"));
    const std::wstring tree = In(L"tree");
    ASSERT_TRUE(MakeFolder(tree));
    ASSERT_TRUE(WriteWholeFile(tree + L"\\own.txt", "own"));
    const std::wstring link = In(c.link);
    ASSERT_TRUE(MakeUnixSymlink(link, outside));
    ASSERT_EQ(FileBytes(link + L"\\keep.txt"), "keep");

    const std::wstring deleted = In(c.deleted);
    const bool result = c.throughHandle ? FolderHandle(deleted).Delete(true) : DeleteFolderTree(deleted.c_str());
    EXPECT_EQ(FileBytes(outside + L"\\keep.txt"), "keep");
    // Gone as a link, or still there and the delete reported as failed.
    EXPECT_EQ(result, !PathExists(link));
    if (std::wstring(c.deleted) == L"tree") {
      EXPECT_FALSE(PathExists(tree + L"\\own.txt"));  // the rest of the tree still goes
    }
    if (PathExists(link)) {
      EXPECT_TRUE(RemoveUnixLink(link));
    }
    RemoveTree(tree);
    RemoveTree(outside);
  }
}

// ---- DeleteStreams ----

TEST_F(DeleteTest, DeleteStreamsOfAMissingPathIsTrue) {
  EXPECT_TRUE(FileHandle(In(L"missing.txt")).DeleteStreams());
  EXPECT_TRUE(FolderHandle(In(L"missing")).DeleteStreams());
  EXPECT_TRUE(FileHandle(In(L"missing\\below.txt")).DeleteStreams());
}

// The item's streams cannot be reached: the open for the listing is refused.
HANDLE WINAPI RefusingCreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

// An item that exists but whose streams cannot be listed may still hold streams: that is no success.
TEST_F(DeleteTest, DeleteStreamsOfAnItemWhoseStreamsCannotBeListedIsFalse) {
  const std::wstring file = In(L"host.txt");
  ASSERT_TRUE(WriteWholeFile(file, "main"));
  {
    const ScopedImportRedirect refuse(GetModuleHandleW(nullptr), "CreateFileW", &RefusingCreateFileW, &CreateFileW);
    ASSERT_TRUE(refuse.Installed());
    EXPECT_FALSE(FileHandle(file).DeleteStreams());
    EXPECT_FALSE(FolderHandle(dir).DeleteStreams());
  }
  if (RunningUnderWine()) {
    // Wine opens the item but cannot list streams (FileStreamInformation fails).
    EXPECT_FALSE(FileHandle(file).DeleteStreams());
  }
  EXPECT_EQ(FileBytes(file), "main");
}

TEST_F(DeleteTest, DeleteStreamsRemovesTheNamedStreamsAndKeepsTheData) {
  SKIP_UNDER_WINE("alternate data streams cannot be listed (FileStreamInformation fails)");
  const std::wstring host = In(L"host.txt");
  ASSERT_TRUE(WriteWholeFile(host, "main"));
  ASSERT_TRUE(WriteWholeFile(host + L":a", "A"));
  ASSERT_TRUE(WriteWholeFile(host + L":Zone.Identifier", "[ZoneTransfer]"));
  ASSERT_TRUE(WriteWholeFile(host + L":empty", ""));
  FileHandle file(host);
  EXPECT_TRUE(file.DeleteStreams());
  EXPECT_EQ(FileBytes(host), "main");
  EXPECT_FALSE(PathExists(host + L":a"));
  EXPECT_FALSE(PathExists(host + L":Zone.Identifier"));
  // A stream of size 0 is not listed, so it stays.
  EXPECT_TRUE(PathExists(host + L":empty"));
}

TEST_F(DeleteTest, DeleteStreamsOfAFolder) {
  SKIP_UNDER_WINE("alternate data streams cannot be listed (FileStreamInformation fails)");
  ASSERT_TRUE(WriteWholeFile(dir + L":ID", "id"));
  FolderHandle folder(dir);
  EXPECT_TRUE(folder.DeleteStreams());
  EXPECT_FALSE(PathExists(dir + L":ID"));
  EXPECT_TRUE(PathExists(dir));
}

// ---- Create ----

TEST_F(CreateTest, FileCreateEmptiesOrCreatesAndLeavesTheHandleClosed) {
  const std::wstring existing = In(L"existing.txt");
  ASSERT_TRUE(WriteWholeFile(existing, "content"));
  FileHandle file(existing);
  EXPECT_TRUE(file.Create());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(FileBytes(existing), "");

  FileHandle fresh(In(L"fresh.txt"));
  EXPECT_TRUE(fresh.Create());
  EXPECT_EQ(FileBytes(In(L"fresh.txt")), "");

  FileHandle nowhere(In(L"no\\such\\folder.txt"));
  EXPECT_FALSE(nowhere.Create());
  EXPECT_EQ(nowhere.GetLastErrorCode(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(CreateDeathTest, FileCreateOnAnOpenHandleEndsTheProcess) {
  EXPECT_DEATH(
      {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        FileHandle file(std::wstring(temp) + L"pemrick_handles_create_" + std::to_wstring(GetCurrentProcessId()));
        file.Open(kOpenCreateTruncate, false);
        file.Delete(false);  // shared delete: gone when the process ends
        file.Create();
      },
      "assert failed fs.util.handle:491");
}

TEST_F(CreateTest, FolderCreateMakesTheWholeChain) {
  const std::wstring deep = In(L"a\\b\\c");
  FolderHandle folder(deep);
  EXPECT_TRUE(folder.Create());
  EXPECT_NE(Attributes(deep) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(folder.Create());  // existing: still true
  EXPECT_FALSE(folder.IsOpen());
}

TEST_F(CreateTest, FolderCreateUnderAFileFailsAndRecordsTheError) {
  ASSERT_TRUE(WriteWholeFile(In(L"file"), "x"));
  FolderHandle folder(In(L"file\\sub"));
  EXPECT_FALSE(folder.Create());
  EXPECT_NE(folder.GetLastErrorCode(), 0u);
}

TEST_F(CreateTest, LinkCreateCreatesNothing) {
  SymlinkHandle link(In(L"link"));
  EXPECT_TRUE(link.Create());
  EXPECT_FALSE(PathExists(In(L"link")));
}

// ---- GetModTime ----

bool SetWriteTime(const std::wstring& path, uint64_t fileTime) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(fileTime);
  t.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  BOOL ok = SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
  return ok != FALSE;
}

// 100-ns intervals from 1601 to 1970.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr uint64_t kTicksPerSecond = 10000000ull;

TEST_F(ModTimeTest, IsTheLastWriteTimeInUnixSeconds) {
  const std::wstring path = In(L"Timed.txt");
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  const uint64_t seconds = 1600000000;  // 2020-09-13
  ASSERT_TRUE(SetWriteTime(path, kUnixEpochAsFileTime + seconds * kTicksPerSecond + 1234567));
  EXPECT_EQ(FileHandle(path).GetModTime(), static_cast<int64_t>(seconds));
  // The exact-case test of the file information fails, but the times it found are used.
  EXPECT_EQ(FileHandle(In(L"TIMED.TXT")).GetModTime(), static_cast<int64_t>(seconds));

  ASSERT_TRUE(MakeFolder(In(L"sub")));
  ASSERT_TRUE(SetWriteTime(In(L"sub"), kUnixEpochAsFileTime + seconds * kTicksPerSecond));
  EXPECT_EQ(FolderHandle(In(L"sub")).GetModTime(), static_cast<int64_t>(seconds));
}

TEST_F(ModTimeTest, MissingPathOrTimeBefore1970GivesZero) {
  EXPECT_EQ(FileHandle(In(L"missing.txt")).GetModTime(), 0);
  const std::wstring old = In(L"old.txt");
  ASSERT_TRUE(WriteWholeFile(old, "x"));
  ASSERT_TRUE(SetWriteTime(old, kUnixEpochAsFileTime - 3600 * kTicksPerSecond));
  EXPECT_EQ(FileHandle(old).GetModTime(), 0);
}

TEST_F(ModTimeTest, StreamHasNone) {
  ASSERT_TRUE(WriteWholeFile(In(L"host.txt"), "x"));
  ASSERT_TRUE(WriteWholeFile(In(L"host.txt:s"), "y"));
  EXPECT_EQ(StreamHandle(PathVector(In(L"host.txt\\s"))).GetModTime(), -1);
}

}  // namespace
