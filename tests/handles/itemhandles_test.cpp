// Folder, link and stream handles and the factory.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "tests/common/wine.h"
#include "tests/handles/handle_fixture.h"

namespace {

class StreamHandleTest : public ScratchFolderTest {};
class FolderHandleTest : public ScratchFolderTest {};

// One path given as components and the parts a stream handle must derive from it: the last
// component is the stream name, everything before it the host.
struct StreamPathCase {
  const wchar_t* vector;  // the text the PathVector is made from
  const wchar_t* path;
  const wchar_t* host;
  const wchar_t* name;
  const wchar_t* streamPath;
};

const StreamPathCase kStreamPathCases[] = {
    {L"C:\\dir\\file.txt\\name", L"C:\\dir\\file.txt\\name", L"C:\\dir\\file.txt", L"name",
     L"C:\\dir\\file.txt:name"},
    {L"C:\\dir\\\\file.txt\\name\\", L"C:\\dir\\file.txt\\name", L"C:\\dir\\file.txt", L"name",
     L"C:\\dir\\file.txt:name"},
    {L"C:\\dir\\Zone.Identifier", L"C:\\dir\\Zone.Identifier", L"C:\\dir", L"Zone.Identifier",
     L"C:\\dir:Zone.Identifier"},
    {L"name", L"name", L"", L"name", L":name"},
    {L"", L"", L"", L"", L":"},
    {L"\\\\?\\C:\\dir\\f\\s", L"\\\\?\\C:\\dir\\f\\s", L"\\\\?\\C:\\dir\\f", L"s", L"\\\\?\\C:\\dir\\f:s"},
    {L"\\\\?\\UNC\\srv\\share\\f\\s", L"\\\\?\\UNC\\srv\\share\\f\\s", L"\\\\?\\UNC\\srv\\share\\f", L"s",
     L"\\\\?\\UNC\\srv\\share\\f:s"},
    {L"\\\\srv\\share\\f\\s", L"\\\\srv\\share\\f\\s", L"\\\\srv\\share\\f", L"s", L"\\\\srv\\share\\f:s"},
};

TEST(StreamHandlePath, SplitsHostAndStreamName) {
  for (const StreamPathCase& c : kStreamPathCases) {
    StreamHandle stream{PathVector(c.vector)};
    EXPECT_EQ(stream.GetPath(), c.path) << c.vector;
    EXPECT_EQ(stream.GetHostPath(), c.host) << c.vector;
    EXPECT_EQ(stream.GetStreamName(), c.name) << c.vector;
    EXPECT_EQ(stream.GetName(), c.name) << c.vector;  // the stream's name, not the host's
    EXPECT_EQ(stream.GetStreamPath(), c.streamPath) << c.vector;
    EXPECT_EQ(stream.GetModTime(), -1) << c.vector;
    EXPECT_EQ(stream.GetType(), kHandleStream);
  }
}

// The stream "s" of an item, made from the item's path and from the path with the stream as its last
// component: every lead keeps its form, a rooted path its leading backslash, a drive root its backslash.
struct ItemStreamCase {
  const wchar_t* item;
  const wchar_t* streamPath;
};

const ItemStreamCase kItemStreamCases[] = {
    {L"C:\\dir\\f.txt", L"C:\\dir\\f.txt:s"},
    {L"\\dir\\f.txt", L"\\dir\\f.txt:s"},  // rooted: not relative to the current folder
    {L"C:\\", L"C:\\:s"},                      // the drive root's own stream, not "C::s"
    {L"\\", L"\\:s"},
    {L"C:\\dir\\", L"C:\\dir:s"},
    {L"C:f.txt", L"C:f.txt:s"},
    {L"dir\\f.txt", L"dir\\f.txt:s"},
    {L"\\\\?\\C:\\dir\\f", L"\\\\?\\C:\\dir\\f:s"},
    {L"\\\\?\\C:\\", L"\\\\?\\C:\\:s"},
    {L"\\\\?\\UNC\\srv\\share\\f", L"\\\\?\\UNC\\srv\\share\\f:s"},
    {L"\\\\srv\\share\\f", L"\\\\srv\\share\\f:s"},
};

TEST(StreamHandlePath, StreamOfAnItemKeepsTheItemsLead) {
  for (const ItemStreamCase& c : kItemStreamCases) {
    EXPECT_EQ(MakeStreamHandle(c.item, L"s")->GetStreamPath(), c.streamPath) << c.item;
    const std::wstring joined = std::wstring(c.item) + L"\\s";
    const std::shared_ptr<StreamHandle> fromJoined = MakeStreamHandle(joined);
    EXPECT_EQ(fromJoined->GetStreamPath(), c.streamPath) << joined;
    EXPECT_EQ(fromJoined->GetStreamName(), L"s") << joined;
  }
}

// The type number passed to the factory and the one the new handle reports.
struct FactoryCase {
  uint32_t type;
  uint32_t reported;
};

// Type 4 is an alias: it makes a file handle, which reports 1. The others report the number they
// were made with.
const FactoryCase kFactoryCases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 5}};

TEST(CreateHandleFactory, MakesTheClassTheTypeNames) {
  const PathVector path(L"C:\\dir\\item");
  for (const FactoryCase& c : kFactoryCases) {
    std::shared_ptr<PemrickHandle> h = CreateHandle(path, static_cast<HandleType>(c.type));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(h->GetType()), c.reported) << c.type;
    // The factory only constructs; opening is left to the caller, so the path need not exist here.
    EXPECT_FALSE(h->IsOpen());
    EXPECT_EQ(h->GetPath(), L"C:\\dir\\item");
  }
  // The reported type alone would not prove the class, so the dynamic type is checked for the
  // alias and for streams.
  EXPECT_NE(dynamic_cast<FileHandle*>(CreateHandle(path, kHandleFileAlias).get()), nullptr);
  EXPECT_NE(dynamic_cast<StreamHandle*>(CreateHandle(path, kHandleStream).get()), nullptr);
  EXPECT_EQ(dynamic_cast<StreamHandle*>(CreateHandle(path, kHandleStream).get())->GetStreamPath(),
            L"C:\\dir:item");
}

// The suite name ends in DeathTest so that googletest runs it ahead of the other suites. Each
// statement runs in a child process, whose error output must match the text. 0 and 6 are the
// nearest values on either side of the valid range.
TEST(CreateHandleDeathTest, TypeOutsideOneToFiveEndsTheProcess) {
  const PathVector path(L"C:\\x");
  EXPECT_DEATH(CreateHandle(path, static_cast<HandleType>(0)), "assert failed fs.util.handle:41");
  EXPECT_DEATH(CreateHandle(path, static_cast<HandleType>(6)), "assert failed fs.util.handle:41");
}

TEST_F(StreamHandleTest, WritesReadsAndSizesAStream) {
  const std::wstring host = In(L"host.txt");
  ASSERT_TRUE(WriteWholeFile(host, "main data"));
  StreamHandle stream{PathVector(host + L"\\record")};
  ASSERT_TRUE(stream.Open(kOpenCreateTruncate, false));
  EXPECT_EQ(stream.Write("d1:ai1ee", 8), 8u);
  EXPECT_EQ(stream.GetSize(), 8u);  // by path, while open
  stream.Close();
  EXPECT_EQ(stream.GetSize(), 8u);  // and closed
  ASSERT_TRUE(stream.Open(kOpenRead, false));
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 8u);
  EXPECT_EQ(std::string(buffer, 8), "d1:ai1ee");
  // Three bytes from offset 5 of the eight in d1:ai1ee are its tail, 1ee.
  EXPECT_EQ(stream.ReadAt(buffer, 3, 5), 3u);
  EXPECT_EQ(std::string(buffer, 3), "1ee");
  stream.Close();
  // Writing the stream must leave the main data alone, and the raw read through host:record shows
  // that the bytes went to the stream of that name.
  EXPECT_EQ(FileBytes(host), "main data");
  EXPECT_EQ(FileBytes(host + L":record"), "d1:ai1ee");
}

// Stream paths of every length reach their own stream: short ones, lengths on both sides of 320 characters
// (where the handle stops building the path on the stack), and far beyond MAX_PATH.
TEST_F(StreamHandleTest, StreamPathsOfEveryLengthReachTheirStream) {
  // Each folder level adds 101 characters with its backslash, and no single component comes near
  // the limit of 255.
  const std::wstring folder(100, L'd');
  for (size_t length : {200u, 318u, 319u, 320u, 321u, 700u}) {
    // Host \\?\<dir>\d...d\...\f, then a stream name of 20 to 120 characters that makes up the length.
    std::wstring host = L"\\\\?\\" + dir;
    // Adds a level only while room remains for its backslash, the folder, the 3 characters of \f
    // and the colon, and a name of at least 20. With a host of 54 characters and length 200, the
    // first check gives 178 and adds a level; the next gives 279 and stops. The host then ends at
    // 157 with \f, leaving 42 for the name.
    while (host.size() + 1 + folder.size() + 3 + 20 <= length) {
      host += L"\\" + folder;
      // Later lengths walk through the folders that earlier ones made, so an existing folder is
      // fine.
      ASSERT_TRUE(MakeFolder(host) || GetLastError() == ERROR_ALREADY_EXISTS) << length;
    }
    host += L"\\f";
    // Also keeps the subtraction for the name below from wrapping around when the scratch folder
    // itself is too long.
    ASSERT_GE(length, host.size() + 1 + 20) << "scratch folder too deep for this length";
    ASSERT_TRUE(WriteWholeFile(host, "main")) << length;
    const std::wstring name(length - host.size() - 1, L's');
    // The content names its length, so a read that reached the stream of another round would show.
    const std::string content = "record of " + std::to_string(length);

    StreamHandle stream{PathVector(host + L"\\" + name)};
    // Confirms that the arithmetic above hit the intended length; otherwise the cases around 320
    // would test nothing.
    ASSERT_EQ(stream.GetStreamPath().size(), length);
    ASSERT_TRUE(stream.Open(kOpenCreateTruncate, false)) << length << " " << stream.GetLastErrorCode();
    EXPECT_EQ(stream.Write(content.data(), static_cast<uint32_t>(content.size())), content.size()) << length;
    stream.Close();
    EXPECT_EQ(stream.GetSize(), content.size()) << length;
    ASSERT_TRUE(stream.Open(kOpenRead, false)) << length;
    char buffer[32] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), content.size()) << length;
    EXPECT_EQ(std::string(buffer, content.size()), content) << length;
    stream.Close();
    EXPECT_EQ(FileBytes(host + L":" + name), content) << length;
    EXPECT_EQ(FileBytes(host), "main") << length;
  }
}

// Covers both ways to be missing: first no host at all, then a host without that stream. Zero
// therefore does not tell a missing stream from an empty one.
TEST_F(StreamHandleTest, GetSizeOfAMissingStreamIsZero) {
  const std::wstring host = In(L"host.txt");
  EXPECT_EQ(StreamHandle(PathVector(host + L"\\none")).GetSize(), 0u);
  ASSERT_TRUE(WriteWholeFile(host, "x"));
  EXPECT_EQ(StreamHandle(PathVector(host + L"\\none")).GetSize(), 0u);
}

TEST_F(StreamHandleTest, SizeIsReportedModuloFourGigabytes) {
  const std::wstring host = In(L"big.txt");
  ASSERT_TRUE(WriteWholeFile(host, ""));
  // 5 GiB is 4 GiB plus 1 GiB, so the low 32 bits of the size hold 1 GiB, the value expected
  // below.
  ASSERT_TRUE(SetFileSizeTo(host + L":big", 5ull << 30));
  EXPECT_EQ(StreamHandle(PathVector(host + L"\\big")).GetSize(), 1ull << 30);
}

// Writes on a stream are refused before any system call unless the mode writes and there is something to
// write; a file handle leaves the refusal to Windows.
struct WriteCase {
  const char* name;
  bool stream;
  uint32_t mode;
  uint32_t count;
  uint32_t written;
  bool systemCall;  // Windows was asked (and refused when written is 0)
};

// The read and query modes fail the mode check, and a count of 0 fails even in a writing mode. The
// last row makes the same attempt as the first through a file handle, where the system call does
// happen and is refused.
const WriteCase kWriteCases[] = {
    {"stream_read_mode", true, 0, 3, 0, false},
    {"stream_query_mode", true, 3, 3, 0, false},
    {"stream_count_zero", true, 1, 0, 0, false},
    {"stream_readwrite", true, 1, 3, 3, true},
    {"stream_append", true, 4, 3, 3, true},
    {"file_read_mode", false, 0, 3, 0, true},
};

TEST_F(StreamHandleTest, WriteChecksModeAndCount) {
  const std::wstring host = In(L"host.txt");
  ASSERT_TRUE(WriteWholeFile(host, "h"));
  ASSERT_TRUE(WriteWholeFile(host + L":s", "old"));
  for (const WriteCase& c : kWriteCases) {
    // A new handle for each row, so no mode, position or stored error carries over from the row
    // before.
    std::unique_ptr<PemrickHandle> h;
    if (c.stream) {
      h.reset(new StreamHandle(PathVector(host + L"\\s")));
    } else {
      h.reset(new FileHandle(host));
    }
    ASSERT_TRUE(h->Open(static_cast<OpenMode>(c.mode), false)) << c.name;
    // An arbitrary value set after Open: if it is still there after both writes, no system call
    // replaced the thread's last error.
    const DWORD sentinel = 0x13579;
    SetLastError(sentinel);
    EXPECT_EQ(h->Write("new", c.count), c.written) << c.name;
    // Only zero or nonzero is compared here; the exact count was checked on Write.
    EXPECT_EQ(h->WriteAt("new", c.count, 0) != 0, c.written != 0) << c.name;
    if (!c.systemCall) {
      EXPECT_EQ(GetLastError(), sentinel) << c.name;
      // The refusal is not recorded as an error either, so a caller can notice it only by the
      // returned 0.
      EXPECT_EQ(h->GetLastErrorCode(), 0u) << c.name;
    } else if (c.written == 0) {
      // The handle was opened without write access, so Windows itself turns the write down.
      EXPECT_EQ(h->GetLastErrorCode(), static_cast<uint32_t>(ERROR_ACCESS_DENIED)) << c.name;
    }
  }
}

TEST_F(StreamHandleTest, SetSizeOnlyInWritingModes) {
  const std::wstring host = In(L"host.txt");
  ASSERT_TRUE(WriteWholeFile(host, "h"));
  ASSERT_TRUE(WriteWholeFile(host + L":s", "0123456789"));
  StreamHandle stream{PathVector(host + L"\\s")};
  ASSERT_TRUE(stream.Open(kOpenRead, false));
  EXPECT_FALSE(stream.SetSize(2));
  EXPECT_EQ(stream.GetSize(), 10u);
  // Opens the same object again in another mode with no Close in between.
  ASSERT_TRUE(stream.Open(kOpenReadWriteExisting, false));
  EXPECT_TRUE(stream.SetSize(2));
  EXPECT_EQ(stream.GetLastErrorCode(), 0u);
  EXPECT_EQ(stream.GetSize(), 2u);
  EXPECT_TRUE(stream.SetValidData(100));  // nothing is done for a stream
  EXPECT_EQ(stream.GetSize(), 2u);
  // Both answer false for a stream, even one that is open for writing.
  EXPECT_FALSE(stream.Create());
  EXPECT_FALSE(stream.DeleteStreams());
}

TEST_F(StreamHandleTest, OpenOfAMissingStreamKeepsTheError) {
  // The host is missing too, and the error must still be readable after the failed Open.
  StreamHandle stream{PathVector(In(L"nohost.txt") + L"\\s")};
  EXPECT_FALSE(stream.Open(kOpenRead, false));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetLastErrorCode(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StreamHandleTest, AFolderCarriesStreamsToo) {
  StreamHandle stream{PathVector(dir + L"\\ID")};
  ASSERT_TRUE(stream.Open(kOpenCreateTruncate, false));
  EXPECT_EQ(stream.Write("id", 2), 2u);
  stream.Close();
  EXPECT_EQ(FileBytes(dir + L":ID"), "id");
}

// A file handle opened in this mode clears the attribute and tries again, as the open-mode tests
// show. A stream handle must not, since the attribute belongs to the host.
TEST_F(StreamHandleTest, WritingModesDoNotClearTheHostsReadOnlyAttribute) {
  SKIP_UNDER_WINE("a stream is a separate sibling file that does not share its host's read-only attribute");
  const std::wstring host = In(L"ro.txt");
  ASSERT_TRUE(WriteWholeFile(host, "h"));
  ASSERT_TRUE(WriteWholeFile(host + L":s", "old"));
  ASSERT_TRUE(MakeReadOnly(host));
  StreamHandle stream{PathVector(host + L"\\s")};
  EXPECT_FALSE(stream.Open(kOpenReadWrite, false));
  EXPECT_EQ(stream.GetLastErrorCode(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_NE(Attributes(host) & FILE_ATTRIBUTE_READONLY, 0u);
  // The attribute blocks only writing, so the same object can still open the stream for reading
  // afterwards.
  EXPECT_TRUE(stream.Open(kOpenRead, false));
}

// Calls the data operations through the base class on a folder that exists and a link path that
// does not; both kinds must refuse alike.
TEST_F(FolderHandleTest, DataOperationsGiveFixedAnswers) {
  std::unique_ptr<PemrickHandle> handles[] = {
      std::unique_ptr<PemrickHandle>(new FolderHandle(dir)),
      std::unique_ptr<PemrickHandle>(new SymlinkHandle(In(L"link"))),
  };
  ASSERT_TRUE(WriteWholeFile(In(L"source.txt"), "abc"));
  for (auto& h : handles) {
    // The result is ignored because nothing exists at the link path; the answers below must be the
    // same whether or not the open worked.
    h->Open(kOpenQuery, false);
    char buffer[4];
    EXPECT_FALSE(h->Seek(0));
    EXPECT_FALSE(h->SetSize(0));
    EXPECT_EQ(h->GetSize(), 0u);
    EXPECT_EQ(h->Read(buffer, 4), 0u);
    EXPECT_EQ(h->ReadAt(buffer, 4, 0), 0u);
    EXPECT_EQ(h->WriteAt("abc", 3, 0), 0u);
    EXPECT_FALSE(h->Flush());
    // The source file exists, so the refusal comes from the handle kind and not from a missing
    // source.
    EXPECT_FALSE(h->CopyFrom(In(L"source.txt"), kHandleFile));
    EXPECT_FALSE(h->CopyFrom(In(L"source.txt") + L"\\s", kHandleStream));
  }
  // Checked for the folder only: a symlink handle accepts Write and returns the length of the
  // text.
  EXPECT_EQ(handles[0]->Write("abc", 3), 0u);
  // None of the calls may have created something at the link path.
  EXPECT_FALSE(PathExists(In(L"link")));
}

TEST_F(FolderHandleTest, QueryModeOpensTheFolder) {
  FolderHandle folder(dir);
  EXPECT_TRUE(folder.Open(kOpenQuery, false));
  EXPECT_EQ(folder.GetType(), kHandleFolder);
}

TEST(SymlinkHandleTarget, WriteStoresTheTextAndReturnsItsLength) {
  SymlinkHandle link(L"C:\\nowhere\\link");
  // The result counts characters, not bytes: target gives 6 although each wide character takes two
  // bytes.
  EXPECT_EQ(link.Write(L"target", 0), 6u);  // count is not used
  EXPECT_EQ(link.Write(L"target", 100), 6u);
  EXPECT_EQ(link.Write(L"abc", 1), 3u);  // replaces, does not append
  // A null text gives 0 whatever the count says.
  EXPECT_EQ(link.Write(nullptr, 5), 0u);
  EXPECT_TRUE(link.Create());
  EXPECT_EQ(link.GetType(), kHandleSymlink);
  // Create answered true above, yet nothing exists at the path: neither storing the target nor
  // Create touched the file system.
  EXPECT_EQ(GetFileAttributesW(L"C:\\nowhere\\link"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
