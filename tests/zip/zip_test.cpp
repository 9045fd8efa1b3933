// Reading members of archives held in a block: the block's load errors, member names and lookup, lying
// archives, concurrent reads, and mutated archives read at the edge of an inaccessible page.
#include "core/stdafx.h"

#include "tests/common/allochook.h"
#include "tests/common/guardedmemory.h"
#include "tests/common/menulibrary.h"
#include "tests/common/zipbuilder.h"
#include "tests/common/bytesblock.h"
#include "util/ziparchive.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <thread>

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ResourceBlock, LoadErrorsOfTheResource) {
  MenuLibraryData library;
  ASSERT_NE(library.get(), nullptr) << "Pemrickmenu.dll beside the test";
  ResourceData translations(library.get(), L"BIN", MAKEINTRESOURCEW(111));
  EXPECT_EQ(translations.GetError(), kDataLoaded);
  ASSERT_GT(translations.Size(), 4u);
  EXPECT_EQ(std::memcmp(translations.Data(), "PK\x03\x04", 4), 0);
  translations.Release();
  EXPECT_EQ(translations.Data(), nullptr);
  EXPECT_EQ(translations.Size(), 0u);

  ResourceData missing(library.get(), L"BIN", MAKEINTRESOURCEW(112));
  EXPECT_EQ(missing.GetError(), kDataNotFound);
  EXPECT_EQ(missing.Data(), nullptr);

  ResourceData empty(GetModuleHandleW(nullptr), L"BIN", MAKEINTRESOURCEW(1));
  EXPECT_EQ(empty.GetError(), kDataEmpty);
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.Size(), 0u);
}

TEST(ZipOpen, BlocksThatHoldNoReadableArchive) {
  const std::string notZip = "this is plain text, not an archive";
  // minizip takes an end record at offset 0 for none, so a bare 22-byte empty archive does not open; with any
  // bytes before it (a stub, a prefix) the archive opens without members.
  const std::string bareEmpty = BuildStoredZip({});
  const std::string noMembers = "stub" + bareEmpty;
  struct Case {
    const char* what;
    std::shared_ptr<DataContainer> block;
    uint32_t openError;
    bool open;
  };
  const Case cases[] = {
      {"resource not found", std::make_shared<BytesBlock>(nullptr, 0, kDataNotFound), kDataNotFound, false},
      {"resource empty", std::make_shared<BytesBlock>(nullptr, 0, kDataEmpty), kDataEmpty, false},
      {"not a zip", BlockOver(notZip), kZipNotAnArchive, false},
      {"bare empty archive", BlockOver(bareEmpty), kZipNotAnArchive, false},
      {"no members", BlockOver(noMembers), kZipOk, true},
  };
  for (const Case& c : cases) {
    ZipArchive zip;
    zip.Open(c.block);
    EXPECT_EQ(zip.error, c.openError) << c.what;
    EXPECT_EQ(zip.IsOpen(), c.open) << c.what;
    EXPECT_TRUE(zip.names.empty()) << c.what;
    std::vector<uint8_t> out = {'k', 'e', 'p', 't'};
    EXPECT_FALSE(zip.ReadMember(L"english.txt", out)) << c.what;
    EXPECT_EQ(zip.error, kZipMemberNotFound) << c.what;
    EXPECT_EQ(Text(out), "kept") << c.what << ": a failed search leaves out alone";
  }
}

TEST(ZipRead, NamesAreFoundWithoutCaseAndWithOneLeadingSlash) {
  const std::string bytes = BuildStoredZip({{"english.txt", "hello\n"},
                                            {"Dutch!nl.txt", "hallo\n"},
                                            {"dir/Sub.txt", "sub"},
                                            {"Fran\xC3\xA7" "ais!fr.txt", "bonjour"},
                                            {"empty.txt", ""}});
  ZipArchive zip;
  zip.Open(BlockOver(bytes));
  ASSERT_EQ(zip.error, kZipOk);
  const std::vector<std::wstring> names = {L"english.txt", L"Dutch!nl.txt", L"dir/Sub.txt", L"Fran\u00E7ais!fr.txt",
                                           L"empty.txt"};
  EXPECT_EQ(zip.names, names);

  struct Case {
    const wchar_t* name;
    bool found;
    const char* data;
  };
  const Case cases[] = {
      {L"english.txt", true, "hello\n"},
      {L"ENGLISH.TXT", true, "hello\n"},
      {L"/english.txt", true, "hello\n"},
      {L"//english.txt", false, ""},  // only one slash is dropped
      {L"dutch!NL.txt", true, "hallo\n"},
      {L"DIR/sub.TXT", true, "sub"},
      {L"Fran\u00E7ais!fr.txt", true, "bonjour"},
      {L"FRAN\u00C7AIS!fr.txt", false, ""},  // only ASCII letters match without case
      {L"english", false, ""},
      {L"", false, ""},
      {L"empty.txt", true, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {'x'};
    EXPECT_EQ(zip.ReadMember(c.name, out), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(Text(out), c.data) << c.name;
      EXPECT_EQ(zip.error, kZipOk) << c.name;
    } else {
      EXPECT_EQ(zip.error, kZipMemberNotFound) << c.name;
    }
  }
}

TEST(ZipRead, LongNamesAreListedCutAndLookedUpUpTo255Bytes) {
  const std::string name255(255, 'a');
  const std::string name300 = std::string(300, 'b');
  ZipArchive zip;
  const std::string bytes = BuildStoredZip({{name255, "fits"}, {name300, "too long"}});
  zip.Open(BlockOver(bytes));
  ASSERT_EQ(zip.names.size(), 2u);
  EXPECT_EQ(zip.names[0], std::wstring(255, L'a'));
  EXPECT_EQ(zip.names[1], std::wstring(259, L'b'));  // a name buffer of 260 bytes

  std::vector<uint8_t> out;
  EXPECT_TRUE(zip.ReadMember(std::wstring(255, L'a'), out));
  EXPECT_EQ(Text(out), "fits");
  EXPECT_TRUE(zip.ReadMember(L"/" + std::wstring(255, L'A'), out)) << "the slash does not count";
  EXPECT_FALSE(zip.ReadMember(std::wstring(256, L'a'), out));
  EXPECT_FALSE(zip.ReadMember(std::wstring(300, L'b'), out));
  EXPECT_EQ(zip.error, kZipMemberNotFound);
}

TEST(ZipRead, LyingMembersGiveWhatTheyHoldWithinTheBlock) {
  std::vector<ZipMemberSpec> members = {
      {"checksum.txt", "data with a wrong checksum", true},
      {"shorter.txt", "declared shorter than it is", false, 8},
      {"longer.txt", "declared longer", false, 40},  // the bytes after it in the archive are read as its data
      {"beyond.txt", "declared past the end", false, 1 << 20},
  };
  const std::string bytes = BuildStoredZip(members);
  GuardedMemory guarded(bytes.data(), bytes.size(), true);
  ZipArchive zip;
  zip.Open(std::make_shared<BytesBlock>(guarded.begin(), guarded.size()));
  ASSERT_EQ(zip.names.size(), 4u);

  std::vector<uint8_t> out;
  EXPECT_TRUE(zip.ReadMember(L"checksum.txt", out)) << "only the close notices the checksum";
  EXPECT_EQ(Text(out), "data with a wrong checksum");
  EXPECT_TRUE(zip.ReadMember(L"shorter.txt", out));
  EXPECT_EQ(Text(out), "declared");
  EXPECT_TRUE(zip.ReadMember(L"longer.txt", out));
  EXPECT_EQ(out.size(), 40u);
  EXPECT_EQ(Text(out).substr(0, 15), "declared longer");

  out = {'x'};
  const bool read = zip.ReadMember(L"beyond.txt", out);
  if (read) {
    EXPECT_LT(out.size(), bytes.size()) << "no more than the block holds";
  } else {
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(zip.error, kZipReadFailed);
  }
  EXPECT_TRUE(zip.ReadMember(L"checksum.txt", out)) << "the archive stays usable";
}

// A member may declare any size: the read makes room only for what its data can give, so that a size of 2 GiB
// or more neither throws (the vector's limit on x86) nor allocates and zero-fills gigabytes (x64).
TEST(ZipRead, ADeclaredSizeOf2GiBOrMoreGivesTheBytesHeldWithoutAllocatingIt) {
  const std::string text = "Empfang abbrechen\n";
  const std::string compressible(200000, 'a');  // deflates to a few hundred bytes
  struct Case {
    const char* what;
    ZipMemberSpec member;
    std::string data;  // what the read gives
  };
  const Case cases[] = {
      {"stored, 0x80000000", {"m", text, false, -1, false, 0x80000000LL}, text},
      {"stored, 0xFFFFFFFF", {"m", text, false, -1, false, 0xFFFFFFFFLL}, text},
      {"deflated, 0x80000000", {"m", text, false, -1, true, 0x80000000LL}, text},
      {"deflated, 0xFFFFFFFF", {"m", text, false, -1, true, 0xFFFFFFFFLL}, text},
      {"deflated at a high ratio, 0xFFFFFFFF", {"m", compressible, false, -1, true, 0xFFFFFFFFLL}, compressible},
      {"deflated at a high ratio, true size", {"m", compressible, false, -1, true}, compressible},
      {"stored, both sizes 0xFFFFFFFF", {"m", text, false, 0xFFFFFFFFLL}, ""},  // past the block: fails
  };
  for (const Case& c : cases) {
    const std::string bytes = BuildStoredZip({c.member});
    ZipArchive zip;
    zip.Open(BlockOver(bytes));
    ASSERT_EQ(zip.error, kZipOk) << c.what;
    std::vector<uint8_t> out;
    allochook::Reset();
    bool read = false;
    try {
      read = zip.ReadMember(L"m", out);
    } catch (...) {
      ADD_FAILURE() << c.what << ": the read threw";
      continue;
    }
    EXPECT_LT(allochook::LargestRequest(), 1u << 20) << c.what << ": room for the claim, not for the data";
    if (c.data.empty()) {
      EXPECT_FALSE(read) << c.what;
      EXPECT_EQ(zip.error, kZipReadFailed) << c.what;
      EXPECT_TRUE(out.empty()) << c.what;
    } else {
      EXPECT_TRUE(read) << c.what;
      EXPECT_EQ(zip.error, kZipOk) << c.what;
      EXPECT_EQ(Text(out), c.data) << c.what;
    }
  }
  allochook::Reset();
}

// The room a read makes: the declared size (low 32 bits), at most the data left in the block or the compressed
// size, times 1032 for an inflated member, and never beyond an int or the output's limit.
TEST(ZipRead, TheRoomOfAReadIsBoundedByWhatTheDataCanGive) {
  struct Row {
    uint64_t declared, compressed;
    bool storedAsIs;
    uint64_t offset, block;
    size_t largest;
    size_t room;
  };
  const size_t kAny = static_cast<size_t>(-1);
  const Row rows[] = {
      {5, 5, true, 100, 200, kAny, 5},                          // honest
      {0xFFFFFFFF, 5, true, 100, 200, kAny, 5},                 // the compressed size bounds a stored member
      {0x80000000, 5, false, 100, 200, kAny, 5 * 1032},         // deflate's largest expansion
      {4000, 5, false, 100, 200, kAny, 4000},                   // an honest declared size within it
      {0xFFFFFFFF, 0xFFFFFFFF, true, 100, 200, kAny, 100},      // the data cannot pass the block's end
      {0xFFFFFFFF, 0xFFFFFFFF, false, 100, 200, kAny, 100 * 1032},
      {0xFFFFFFFF, 5, true, 300, 200, kAny, 0},                 // data said to start past the end
      {0x100000007, 0x100000007, true, 0, 0x200000000, kAny, 7},  // sizes are 32-bit counts
      {0xFFFFFFFF, 0xFFFFFFFF, true, 0, 0x200000000, kAny, INT_MAX},
      {0xFFFFFFFF, 0xFFFFFFFF, true, 0, 0x200000000, 1000, 1000},
      {0, 5, true, 100, 200, kAny, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ReadCapacity(r.declared, r.compressed, r.storedAsIs, r.offset, r.block, r.largest), r.room)
        << std::hex << r.declared << " " << r.compressed << " " << r.storedAsIs << " " << r.offset << " " << r.block;
  }
}

TEST(ZipRead, ReadsFromSeveralThreadsTakeTurns) {
  const std::string a(3000, 'a');
  const std::string b(5000, 'b');
  const std::string bytes = BuildStoredZip({{"a.txt", a}, {"b.txt", b}});
  ZipArchive zip;
  zip.Open(BlockOver(bytes));
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> out;
        const bool first = (i + t) % 2 == 0;
        if (!zip.ReadMember(first ? L"a.txt" : L"b.txt", out) || Text(out) != (first ? a : b)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(ZipRead, TheLibrarysArchiveHoldsDeflatedMembersThatRead) {
  MenuLibraryData library;
  ZipArchive zip;
  zip.Open(std::make_shared<ResourceData>(library.get(), L"BIN", MAKEINTRESOURCEW(111)));
  ASSERT_EQ(zip.error, kZipOk);
  ASSERT_EQ(zip.names.size(), 11u);
  for (const std::wstring& name : zip.names) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(zip.ReadMember(name, out)) << name;
    EXPECT_GT(out.size(), 1000u) << name;
  }
}

// Mutated archives, placed so that their last byte is the last before an inaccessible page: opening, listing
// and reading them must never read outside the block nor crash.
TEST(ZipFuzz, MutatedArchivesAreReadOnlyWithinTheBlock) {
  const std::string seed = BuildStoredZip({{"english.txt", "Cancel\nShare\n"},
                                           {"German!de.txt", "Abbrechen\nTeilen\n"},
                                           {"empty.txt", ""}});
  std::mt19937 random(20270101);
  int opened = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0: bytes[at] = static_cast<char>(random()); break;
        case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
        case 2: bytes[at] = static_cast<char>(random() % 2 ? 0xFF : 0x00); break;
        default: bytes.resize(at + 1); break;  // cut short
      }
    }
    GuardedMemory guarded(bytes.data(), bytes.size(), true);
    ZipArchive zip;
    zip.Open(std::make_shared<BytesBlock>(guarded.begin(), guarded.size()));
    if (zip.IsOpen()) ++opened;
    std::vector<uint8_t> out;
    for (const std::wstring& name : zip.names) zip.ReadMember(name, out);
    zip.ReadMember(L"english.txt", out);
  }
  EXPECT_GT(opened, 100) << "the mutations must leave many archives readable, or they test little";
}

}  // namespace
