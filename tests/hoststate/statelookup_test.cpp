/*
 * Exercises the shared-folder root search, the identity reader and the placeholder status reader
 * on real files in temporary trees. Tests build bencoded or binary bytes, write them to a path
 * given by the stream-path helpers, call a reader on the folder or placeholder, and compare the
 * result with a table row. Two distinctions run through the tables: a stream that cannot be opened
 * lets the reader move on to the next one, while a stream that opens settles the answer even if
 * its content is unusable. The status tests use -1 for no usable status. One test runs both
 * readers on several threads while another thread rewrites the streams.
 */
#include "core/stdafx.h"

#include "shellext/host/statelookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shellext/host/appidentity.h"
#include "tests/common/syncfolder.h"
#include "tests/common/wine.h"

namespace {

// Under T: roots A and A\B (nested), C whose ".pemrick\ID" is a folder, D without any marker.
class RootTree : public ::testing::Test {
 protected:
  // The nested root needs its own marker, because the two lookups treat A\B differently: it is a
  // root in its own right, yet a search starting there must end at A. ASSERT in SetUp keeps the
  // test body from running on a half-built tree.
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    ASSERT_TRUE(MakeSharedFolder(tree.Path(L"A"), IdentityRecord(2, 0, 0, "u")));
    ASSERT_TRUE(MakeSharedFolder(tree.Path(L"A\\B"), IdentityRecord(1, 0, 0, "u")));
    ASSERT_TRUE(tree.MakeFile(L"A\\B\\f.txt"));
    ASSERT_TRUE(tree.MakeFolder(L"C\\.pemrick\\ID"));
    ASSERT_TRUE(tree.MakeFile(L"D\\e.txt"));
  }
  // Belongs to the fixture object, which googletest constructs anew for each test, so no test sees
  // changes that another made to the roots.
  TempTree tree{L"hoststate-roots"};
};

// The check looks at the given folder alone. A\B counts although it lies inside another root, and
// f.txt does not count although its parent is one.
TEST_F(RootTree, IsSharedFolderRootNeedsAnIdFileThatIsNotAFolder) {
  const struct {
    const wchar_t* relative;
    bool root;
  } cases[] = {
      {L"A", true},
      {L"A\\B", true},
      {L"A\\B\\f.txt", false},
      {L"C", false},  // ".pemrick\ID" is a directory
      {L"D", false},
      {L"missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.root, IsSharedFolderRoot(tree.Path(c.relative))) << c.relative;
  }
}

// The outermost root wins: for A\B\f.txt both A and A\B qualify and the answer is A. The search
// works on the text of the path, so A\missing\deeper still finds A although nothing exists below
// it there.
TEST_F(RootTree, FindSharedFolderRootTakesTheOutermostRoot) {
  const std::wstring a = tree.Path(L"A");
  const struct {
    std::wstring path;
    // Empty when the path has no root, which covers paths inside the root's own marker folder as
    // well as folders without a usable marker.
    std::wstring root;
  } cases[] = {
      {tree.Path(L"A\\B\\f.txt"), a},
      {tree.Path(L"A\\B"), a},
      {a, a},
      {a + L"\\", a},                     // a trailing backslash is not kept
      {tree.Path(L"A\\\\B\\\\f.txt"), a},  // doubled separators make no components
      {tree.Path(L"A\\missing\\deeper"), a},
      {tree.Path(L"A\\.pemrick"), L""},
      {tree.Path(L"A\\.pemrick\\ID"), L""},
      {tree.Path(L"A\\sub\\.pemrick\\x"), a},  // only the root's own ".pemrick" is excluded
      {tree.Path(L"A\\.PEMRICK\\x"), a},       // the exclusion is case-sensitive
      {tree.Path(L"C\\x"), L""},
      {tree.Path(L"D\\e.txt"), L""},
      {L"", L""},
      {L"\\\\?\\" + tree.Path(L"A\\B\\f.txt"), L"\\\\?\\" + a},  // long-path prefix kept with its drive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.root, FindSharedFolderRoot(c.path)) << c.path;
  }
}

// Reads the identity record of a folder made with the given stream contents; info starts with values that
// differ from every expectation, so a field the reader forgets to assign shows.
struct IdentityCase {
  // Printed with each failed comparison, since the rows of a table share the same assertion lines.
  const char* name;
  // Bytes to put in the stream. Tests that write the streams themselves leave this empty, as
  // ExpectInfo does not look at it.
  std::string record;
  // Says whether a stream could be opened, not whether it could be parsed: the row holding "hello"
  // expects true together with cleared fields.
  bool found;
  // Kept as a plain number because rows expect values such as 9, which the reader has to pass
  // through unchanged.
  uint32_t type;
  bool selective;
  bool disableRemoveFromAll;
  std::wstring owner;
};

// These values also serve as the expected result where the reader must leave info alone: the test
// without any stream wants 77, true, true and "junk" back.
SharedFolderInfo Junk() {
  SharedFolderInfo info;
  info.type = static_cast<SharedFolderType>(77);
  info.selective = true;
  info.disableRemoveFromAll = true;
  info.owner = L"junk";
  return info;
}

// Uses EXPECT for each field, so one run shows all the fields that differ. Because info is a
// reference, a caller may fill it in the argument just before: the fields are compared in the
// body, after the reader has returned.
void ExpectInfo(const IdentityCase& c, bool found, const SharedFolderInfo& info) {
  EXPECT_EQ(c.found, found) << c.name;
  EXPECT_EQ(c.type, static_cast<uint32_t>(info.type)) << c.name;
  EXPECT_EQ(c.selective, info.selective) << c.name;
  EXPECT_EQ(c.disableRemoveFromAll, info.disableRemoveFromAll) << c.name;
  EXPECT_EQ(c.owner, info.owner) << c.name;
}

TEST(ReadSharedFolderInfo, TakesTheFourKeysAsRecorded) {
  // A value of the wrong kind costs that field alone, while a record that cannot be accepted as a
  // whole clears all four. In the repeated-key row neither 2 nor 1 is taken and type becomes 0.
  // For wide numbers, 0x100000001 is 2^32 + 1, so its low 32 bits give type 1; a mode of 2^32 is
  // nonzero as a 64-bit value and still must not count as selective.
  const IdentityCase cases[] = {
      {"selective read-write", EncodeRecord({IntField("mode", 1), StringField("owner", "user1"), IntField("type", 2)}),
       true, 2, true, false, L"user1"},
      {"all four keys", EncodeRecord(IdentityRecord(1, 0, 1, "bob")), true, 1, false, true, L"bob"},
      {"utf-8 owner", EncodeRecord({StringField("owner", "J\xC3\xBCrgen")}), true, 0, false, false,
       L"J\u00FCrgen"},
      {"low 32 bits of type", EncodeRecord({IntField("type", 0x100000001LL)}), true, 1, false, false, L""},
      {"mode of 2^32 is not selective", EncodeRecord({IntField("mode", 0x100000000LL)}), true, 0, false, false,
       L""},
      {"other type values kept", EncodeRecord({IntField("type", 9)}), true, 9, false, false, L""},
      {"keys of the wrong kind read as absent",
       EncodeRecord({StringField("type", "2"), StringField("mode", "1"),
                     StringField("disable_remove_from_all_devices", "1"), IntField("owner", 5)}),
       true, 0, false, false, L""},
      {"other keys ignored", EncodeRecord({IntField("type", 2), IntField("zzz", 1), StringField("aaa", "x")}), true,
       2, false, false, L""},
      {"empty record", "", true, 0, false, false, L""},
      {"empty list", "le", true, 0, false, false, L""},
      {"not bencode", "hello", true, 0, false, false, L""},
      {"repeated key", "d4:typei2e4:typei1ee", true, 0, false, false, L""},
  };
  for (const IdentityCase& c : cases) {
    // A new tree per row, so that a record left by the previous row cannot supply the answer.
    TempTree tree(L"hoststate-identity");
    ASSERT_TRUE(MakeSharedFolder(tree.Root(), c.record)) << c.name;
    SharedFolderInfo info = Junk();
    const bool found = ReadSharedFolderInfo(tree.Root(), info);
    ExpectInfo(c, found, info);
  }
}

TEST(ReadSharedFolderInfo, FallsBackToTypeStreamOnlyWhenTheFirstCannotBeOpened) {
  // The two records differ in all four fields, so a result blended from both streams would fail
  // whichever row is running.
  const std::string primary = EncodeRecord(IdentityRecord(2, 1, 0, "first"));
  const std::string fallback = EncodeRecord(IdentityRecord(1, 0, 1, "second"));
  struct {
    const char* name;
    bool writePrimary;
    std::string primaryBytes;
    bool writeFallback;
    IdentityCase expected;
  } cases[] = {
      {"fallback only", false, "", true, {"fallback only", "", true, 1, false, true, L"second"}},
      {"both: the first wins", true, primary, true, {"both", "", true, 2, true, false, L"first"}},
      {"empty first stream is final", true, "", true, {"empty first", "", true, 0, false, false, L""}},
  };
  for (const auto& c : cases) {
    TempTree tree(L"hoststate-fallback");
    // Creates the marker without an identity stream; the flags of the row then decide which
    // streams exist.
    ASSERT_TRUE(MakeSharedFolderMarker(tree.Root()));
    if (c.writePrimary) {
      ASSERT_TRUE(WriteWholeFile(IdentityStreamPath(tree.Root(), IdentityStream::Current), c.primaryBytes));
    }
    if (c.writeFallback) {
      ASSERT_TRUE(WriteWholeFile(IdentityStreamPath(tree.Root(), IdentityStream::Fallback), fallback));
    }
    SharedFolderInfo info = Junk();
    const bool found = ReadSharedFolderInfo(tree.Root(), info);
    ExpectInfo(c.expected, found, info);
  }
}

// Fields are cleared once a stream has been opened, not on entry. A caller can therefore tell "no
// record" (false, info as it was) from "unreadable record" (true, info cleared).
TEST(ReadSharedFolderInfo, LeavesInfoUntouchedWhenNoStreamOpens) {
  TempTree tree(L"hoststate-nostream");
  const std::wstring marked = tree.Path(L"marked");
  ASSERT_TRUE(MakeSharedFolderMarker(marked));
  for (const std::wstring& root : {marked, tree.Path(L"plain"), tree.Path(L"missing")}) {
    SharedFolderInfo info = Junk();
    EXPECT_FALSE(ReadSharedFolderInfo(root, info)) << root;
    ExpectInfo({"untouched", "", false, 77, true, true, L"junk"}, false, info);
  }
}

// A record cut anywhere (the application rewriting it while we read) or grown past the read bound reads as
// an unreadable record, never as a crash or as half a record.
TEST(ReadSharedFolderInfo, TornAndOversizedRecordsGiveClearedFields) {
  TempTree tree(L"hoststate-torn");
  const std::string record = EncodeRecord(IdentityRecord(2, 1, 1, "user1"));
  ASSERT_TRUE(MakeSharedFolderMarker(tree.Root()));
  const std::wstring stream = IdentityStreamPath(tree.Root(), IdentityStream::Current);
  // Runs from an empty stream up to one byte short of the whole record. Each such piece lacks the
  // "e" that closes the outer dictionary, so none of them is a complete record.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    ASSERT_TRUE(WriteWholeFile(stream, record.substr(0, cut)));
    SharedFolderInfo info = Junk();
    ExpectInfo({"torn", "", true, 0, false, false, L""}, ReadSharedFolderInfo(tree.Root(), info), info);
  }
  // Valid at the front, but the stream is larger than any record may be.
  std::string padded = record;
  // One byte over the bound is enough to refuse the record, although the dictionary at its front
  // is complete.
  padded.resize(kMaxRecordSize + 1, ' ');
  ASSERT_TRUE(WriteWholeFile(stream, padded));
  SharedFolderInfo info = Junk();
  ExpectInfo({"oversized", "", true, 0, false, false, L""}, ReadSharedFolderInfo(tree.Root(), info), info);
  // Exactly at the bound it is still read.
  padded.resize(kMaxRecordSize);
  // The same record with spaces up to exactly kMaxRecordSize is accepted, which also shows that
  // bytes after the closing "e" do not spoil it.
  ASSERT_TRUE(WriteWholeFile(stream, padded));
  info = Junk();
  ExpectInfo({"at the bound", "", true, 2, true, true, L"user1"}, ReadSharedFolderInfo(tree.Root(), info), info);
}

TEST(ReadSharedFolderInfo, HugeStreamIsNotRead) {
  TempTree tree(L"hoststate-huge");
  // Starts from a valid record, so the cleared fields expected below can come from the size alone
  // and not from bad content.
  ASSERT_TRUE(MakeSharedFolder(tree.Root(), EncodeRecord(IdentityRecord(2, 1, 0, "user1"))));
  // Just under 4 GiB: a reader that allocated the whole size would fail in the 32-bit build.
  ASSERT_TRUE(SetFileSizeTo(IdentityStreamPath(tree.Root(), IdentityStream::Current), 0xFFFFFF00ull));
  SharedFolderInfo info = Junk();
  ExpectInfo({"huge", "", true, 0, false, false, L""}, ReadSharedFolderInfo(tree.Root(), info), info);
}

// The application rewrites records while Explorer reads them: every read gives one of the records written or
// the unreadable-record result, never a mixture and never a crash.
TEST(StateLookupConcurrency, RecordsRewrittenWhileRead) {
  TempTree tree(L"hoststate-rewrite");
  const std::wstring placeholder = tree.Path(L"f.qvph");
  ASSERT_TRUE(MakeSharedFolderMarker(tree.Root()));
  ASSERT_TRUE(MakePlaceholder(placeholder));
  // The records of each pair differ in every field, so a single field taken from the other record
  // is enough to be noticed. The statuses 45 and 100 are multiples of five within the cap and read
  // back unchanged.
  const std::string identities[] = {EncodeRecord(IdentityRecord(2, 1, 0, "first owner")),
                                    EncodeRecord(IdentityRecord(1, 0, 1, "second"))};
  const std::string statuses[] = {EncodeRecord(StatusRecord(45, 2)), EncodeRecord(StatusRecord(100, 1))};
  const std::wstring identityStream = IdentityStreamPath(tree.Root(), IdentityStream::Current);
  const std::wstring statusStream = StatusStreamPath(placeholder, StatusStream::Current);
  // Both streams hold a whole record before any thread starts, so the first reads already have
  // something to find.
  ASSERT_TRUE(WriteWholeFile(identityStream, identities[0]));
  ASSERT_TRUE(WriteWholeFile(statusStream, statuses[0]));

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Two writes in three are whole. For i = 2 the first record is cut to 2 bytes, for i = 5 the
    // second to 5 bytes; when i is a multiple of the record's length the stream is left empty.
    for (unsigned i = 0; !stop; ++i) {
      const std::string& id = identities[i % 2];
      const std::string& st = statuses[i % 2];
      // Whole records, torn ones and empty ones, as a writer that is interrupted would leave them.
      WriteWholeFile(identityStream, i % 3 == 2 ? id.substr(0, i % id.size()) : id);
      WriteWholeFile(statusStream, i % 3 == 2 ? st.substr(0, i % st.size()) : st);
    }
  });
  // Atomic because three readers add to it. It is checked once, after all threads have been
  // joined.
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        SharedFolderInfo info;
        ReadSharedFolderInfo(tree.Root(), info);
        // What a torn or empty record must give: all four fields cleared together. A partly
        // cleared result matches none of the three accepted states and is counted.
        const bool cleared = static_cast<uint32_t>(info.type) == 0 && !info.selective &&
                             !info.disableRemoveFromAll && info.owner.empty();
        const bool first = static_cast<uint32_t>(info.type) == 2 && info.selective && !info.disableRemoveFromAll &&
                           info.owner == L"first owner";
        const bool second = static_cast<uint32_t>(info.type) == 1 && !info.selective && info.disableRemoveFromAll &&
                            info.owner == L"second";
        if (!cleared && !first && !second) ++mixed;
        const PlaceholderStatus s = ReadPlaceholderStatus(placeholder);
        // Status and folder flag must come from the same record: 45 goes with a folder, 100 with a
        // file, and -1 with no folder flag. A 45 without the flag would be a mixture.
        const bool ok = (s.status == -1 && !s.isFolder) || (s.status == 45 && s.isFolder) ||
                        (s.status == 100 && !s.isFolder);
        if (!ok) ++mixed;
      }
    });
  }
  // Order matters here. The readers end by themselves after 300 rounds, but the writer loops until
  // stop is set, so joining it first would wait for ever. Joining the readers first also keeps the
  // rewriting going for as long as they read.
  for (std::thread& reader : readers) reader.join();
  stop = true;
  writer.join();
  EXPECT_EQ(0, mixed.load());
}

class PlaceholderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.Ok());
    ASSERT_TRUE(MakePlaceholder(placeholder));
  }
  TempTree tree{L"hoststate-status"};
  // Initialised from tree, so it must stay declared after it: members are constructed in the order
  // of their declaration.
  const std::wstring placeholder = tree.Path(L"report.doc.qvph");
};

TEST_F(PlaceholderTest, StatusIsRoundedDownToFivesAndCapped) {
  // The expected values follow from rounding the low 32 bits as unsigned and then capping them as
  // signed. 0x100000025 keeps 0x25 = 37 and gives 35. 0x80000000 rounds to 2147483645, still
  // positive when signed, and is capped to 100. -2 is 4294967294, rounds to 4294967290 and reads
  // back as -6, which is not above the cap. -1 is 4294967295, already a multiple of five, so it
  // survives as -1.
  const struct {
    int64_t stored;
    int32_t status;
  } cases[] = {
      {0, 0},      {4, 0},     {5, 5},           {47, 45},           {99, 95},  {100, 100},
      {101, 100},  {1000, 100}, {-1, -1},        {4294967295LL, -1}, {0x100000025LL, 35},
      {0x80000000LL, 100},     // large unsigned values are capped like any other
      {-2, -6},    {-5, -6},   // other negative numbers round as unsigned and read back negative
  };
  for (const auto& c : cases) {
    for (StatusStream which : {StatusStream::Current, StatusStream::Former}) {
      ASSERT_TRUE(MakePlaceholder(placeholder));
      // Both bencoded streams go before one is written. A current stream left from the previous
      // pass would be read ahead of the former one under test.
      RemoveTree(StatusStreamPath(placeholder, StatusStream::Current));
      RemoveTree(StatusStreamPath(placeholder, StatusStream::Former));
      ASSERT_TRUE(WriteStatusRecord(placeholder, StatusRecord(c.stored, 1), which));
      EXPECT_EQ(c.status, ReadPlaceholderStatus(placeholder).status)
          << c.stored << (which == StatusStream::Current ? " current" : " former");
    }
  }
}

TEST_F(PlaceholderTest, RecordKeys) {
  // A missing gvp_status and one of the wrong kind differ: absent gives -1, a string gives 0. The
  // two keys are independent, so a record without a status can still mark a folder. A list is
  // valid bencode but holds no keys, and reads like an empty dictionary.
  const struct {
    const char* name;
    std::string record;
    int32_t status;
    bool isFolder;
  } cases[] = {
      {"folder in progress", EncodeRecord(StatusRecord(47, 2)), 45, true},
      {"file", EncodeRecord(StatusRecord(20, 1)), 20, false},
      {"gvp_type low 32 bits", EncodeRecord(StatusRecord(20, 0x100000002LL)), 20, true},
      {"gvp_type as a string", EncodeRecord({IntField("gvp_status", 20), StringField("gvp_type", "2")}), 20, false},
      {"gvp_status as a string", EncodeRecord({StringField("gvp_status", "50")}), 0, false},
      {"gvp_status absent", EncodeRecord({IntField("gvp_type", 2)}), -1, true},
      {"empty dictionary", "de", -1, false},
      {"list", "li50ee", -1, false},
      {"not bencode", "\x01\x02garbage", -1, false},
      {"torn", EncodeRecord(StatusRecord(50, 2)).substr(0, 12), -1, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteStatusRecord(placeholder, c.record));
    const PlaceholderStatus s = ReadPlaceholderStatus(placeholder);
    EXPECT_EQ(c.status, s.status) << c.name;
    EXPECT_EQ(c.isFolder, s.isFolder) << c.name;
  }
}

// Which stream decides: each is tried only when the one before it cannot be opened, and a bencoded stream that
// opens is final even when it is empty or says nothing.
TEST_F(PlaceholderTest, StreamOrder) {
  const std::string current = EncodeRecord(StatusRecord(10, 1));
  const std::string former = EncodeRecord(StatusRecord(20, 2));
  // The length is passed explicitly because the literal contains zero bytes, at which a plain C
  // string would end.
  const std::string binary30("\x1E\0\0\0\0\0\0\0", 8);
  const struct {
    const char* name;
    // A null pointer means the stream is not created, which is not the same as an empty one: an
    // empty stream opens and ends the search, as the checks after the loop show.
    const std::string* current;
    const std::string* former;
    const std::string* binary;
    int32_t status;
    bool isFolder;
  } cases[] = {
      {"current wins", &current, &former, &binary30, 10, false},
      {"former when current is missing", nullptr, &former, &binary30, 20, true},
      {"binary when both are missing", nullptr, nullptr, &binary30, 30, false},
      {"nothing at all", nullptr, nullptr, nullptr, -1, false},
  };
  const std::string empty;
  for (const auto& c : cases) {
    ASSERT_TRUE(MakePlaceholder(placeholder));
    // Removes what the previous row wrote; otherwise the current stream of the first row would
    // still answer 10 in the rows that expect it to be missing.
    RemoveTree(StatusStreamPath(placeholder, StatusStream::Current));
    RemoveTree(StatusStreamPath(placeholder, StatusStream::Former));
    RemoveTree(BinaryStatusStreamPath(placeholder));
    if (c.current) {
      ASSERT_TRUE(WriteStatusRecord(placeholder, *c.current, StatusStream::Current));
    }
    if (c.former) {
      ASSERT_TRUE(WriteStatusRecord(placeholder, *c.former, StatusStream::Former));
    }
    if (c.binary) {
      ASSERT_TRUE(WriteBinaryStatus(placeholder, *c.binary));
    }
    const PlaceholderStatus s = ReadPlaceholderStatus(placeholder);
    EXPECT_EQ(c.status, s.status) << c.name;
    EXPECT_EQ(c.isFolder, s.isFolder) << c.name;
  }

  // An empty first stream stops the search: neither the former record nor the binary one is read.
  ASSERT_TRUE(WriteStatusRecord(placeholder, empty, StatusStream::Current));
  ASSERT_TRUE(WriteStatusRecord(placeholder, former, StatusStream::Former));
  ASSERT_TRUE(WriteBinaryStatus(placeholder, binary30));
  // Would be 20 or 30 if the search went on past the empty stream.
  EXPECT_EQ(-1, ReadPlaceholderStatus(placeholder).status);
  // Likewise an empty former stream when the current one is missing.
  RemoveTree(StatusStreamPath(placeholder, StatusStream::Current));
  ASSERT_TRUE(WriteStatusRecord(placeholder, empty, StatusStream::Former));
  // The binary record written above is still there, so reading on would give 30.
  EXPECT_EQ(-1, ReadPlaceholderStatus(placeholder).status);
}

// The status is the first four bytes, little-endian, rounded and capped like the others: 00 01 00
// 00 is 256 and gives 100. Six or seven bytes hold that number completely and are still refused.
TEST_F(PlaceholderTest, BinaryStreamNeedsEightBytes) {
  const struct {
    const char* name;
    std::string bytes;
    int32_t status;
  } cases[] = {
      {"37 percent", std::string("\x25\0\0\0\xAA\xBB\xCC\xDD", 8), 35},
      {"little-endian", std::string("\x00\x01\0\0\0\0\0\0", 8), 100},  // 256
      {"nothing recorded", std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8), -1},
      {"bytes after the eighth ignored", std::string("\x32\0\0\0\0\0\0\0\x09\x09", 10), 50},
      {"six bytes", std::string("\x25\0\0\0\0\0", 6), -1},
      {"seven bytes", std::string("\x25\0\0\0\0\0\0", 7), -1},
      {"empty", std::string(), -1},
  };
  for (const auto& c : cases) {
    // Relies on the placeholder from SetUp having no bencoded stream, since either of those would
    // be read in place of this one.
    ASSERT_TRUE(WriteBinaryStatus(placeholder, c.bytes));
    const PlaceholderStatus s = ReadPlaceholderStatus(placeholder);
    EXPECT_EQ(c.status, s.status) << c.name;
    EXPECT_FALSE(s.isFolder) << c.name;
  }
}

TEST_F(PlaceholderTest, HugeOrOversizedRecordIsNotRead) {
  std::string padded = EncodeRecord(StatusRecord(50, 2));
  padded.resize(kMaxRecordSize + 1, ' ');
  ASSERT_TRUE(WriteStatusRecord(placeholder, padded));
  EXPECT_EQ(-1, ReadPlaceholderStatus(placeholder).status);
  padded.resize(kMaxRecordSize);
  ASSERT_TRUE(WriteStatusRecord(placeholder, padded));
  // Exactly at the bound the padded record is read again, so the -1 above comes from the one extra
  // byte and not from the trailing spaces.
  EXPECT_EQ(50, ReadPlaceholderStatus(placeholder).status);
  // Enlarges the very stream that has just been read as 50, leaving its size as the one thing that
  // changed.
  ASSERT_TRUE(SetFileSizeTo(StatusStreamPath(placeholder, StatusStream::Current), 0xFFFFFF00ull));
  const PlaceholderStatus s = ReadPlaceholderStatus(placeholder);
  EXPECT_EQ(-1, s.status);
  // The record at the front says folder, so true here would mean that part of the stream had been
  // used.
  EXPECT_FALSE(s.isFolder);
}

}  // namespace
