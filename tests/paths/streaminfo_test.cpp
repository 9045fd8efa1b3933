// The stream listing's two steps on hand-built input, so they run where the file system lists no streams.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fs/util/fileinfo.h"

namespace {

// One FILE_STREAM_INFORMATION record as the file system lays it out.
struct Record {
  std::wstring name;
  uint64_t size;
};

// Records chained by NextEntryOffset, each 8-byte aligned; the last has offset 0.
std::vector<uint8_t> BuildChain(const std::vector<Record>& records) {
  std::vector<uint8_t> out;
  size_t previous = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t at = (out.size() + 7) & ~static_cast<size_t>(7);
    out.resize(at + 24 + records[i].name.size() * 2, 0);
    if (i != 0) {
      const uint32_t next = static_cast<uint32_t>(at - previous);
      std::memcpy(&out[previous], &next, 4);
    }
    const uint32_t nameBytes = static_cast<uint32_t>(records[i].name.size() * 2);
    std::memcpy(&out[at + 4], &nameBytes, 4);
    std::memcpy(&out[at + 8], &records[i].size, 8);
    const uint64_t allocation = (records[i].size + 4095) & ~static_cast<uint64_t>(4095);
    std::memcpy(&out[at + 16], &allocation, 8);
    if (nameBytes != 0) std::memcpy(&out[at + 24], records[i].name.data(), nameBytes);
    previous = at;
  }
  return out;
}

void SetU32(std::vector<uint8_t>& chain, size_t at, uint32_t value) { std::memcpy(&chain[at], &value, 4); }

// Places bytes so that they end exactly where an inaccessible page begins: any read past the end faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    const size_t dataPages = (bytes.size() + page - 1) / page + 1;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT,
                                               PAGE_READWRITE));
    DWORD old;
    VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + dataPages * page - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

std::vector<StreamEntry> Parse(const std::vector<uint8_t>& chain) {
  GuardedBytes guarded(chain);
  std::vector<StreamEntry> out;
  ParseStreamInformation(guarded.data(), guarded.size(), out);
  return out;
}

struct Listed {
  std::wstring name;
  uint64_t size;
  bool operator==(const Listed& o) const { return name == o.name && size == o.size; }
};

std::vector<Listed> Names(const std::vector<StreamEntry>& entries) {
  std::vector<Listed> out;
  for (const StreamEntry& e : entries) out.push_back({e.name, e.size});
  return out;
}

void PrintTo(const Listed& l, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(l.name) << ", " << l.size << "}";
}

struct ChainCase {
  const char* label;
  std::vector<Record> records;
  std::vector<Listed> listed;
};

class StreamChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(StreamChain, ListsNamedNonEmptyDataStreams) {
  EXPECT_EQ(Names(Parse(BuildChain(GetParam().records))), GetParam().listed);
}

const std::wstring kName255(255, L'n');
const std::wstring kName254(254, L'm');

INSTANTIATE_TEST_SUITE_P(
    Table, StreamChain,
    ::testing::Values(
        ChainCase{"DefaultAndEmptyStreamsAreLeftOut",
                  {{L"::$DATA", 10}, {L":Zone.Identifier:$DATA", 26}, {L":x:$DATA", 0}},
                  {{L"Zone.Identifier", 26}}},
        ChainCase{"OnlyTheDefaultStream", {{L"::$DATA", 4096}}, {}},
        ChainCase{"ShortestNamedStream", {{L":a:$DATA", 1}}, {{L"a", 1}}},
        ChainCase{"EmptyNameRecordIsSkippedAndTheChainGoesOn",
                  {{L"", 5}, {L":b:$DATA", 7}},
                  {{L"b", 7}}},
        ChainCase{"OtherStreamTypesAreLeftOut",
                  {{L":s:$INDEX_ALLOCATION", 3}, {L":t:$DATAX", 3}, {L":u:$DATA", 3}},
                  {{L"u", 3}}},
        ChainCase{"ListOrderIsKept",
                  {{L":z:$DATA", 1}, {L":a:$DATA", 2}, {L":m:$DATA", 3}},
                  {{L"z", 1}, {L"a", 2}, {L"m", 3}}},
        // 1 + 255 + 6 code units: longer than a 260-unit name buffer; kept whole, neighbours intact.
        ChainCase{"LongestNamesAreKeptWhole",
                  {{L":" + kName254 + L":$DATA", 8}, {L":" + kName255 + L":$DATA", 9}, {L":after:$DATA", 10}},
                  {{kName254, 8}, {kName255, 9}, {L"after", 10}}},
        ChainCase{"SizesAbove32Bits", {{L":big:$DATA", 0x123456789ull}}, {{L"big", 0x123456789ull}}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.label); });

TEST(StreamChainBounds, NameLongerThanTheBufferEndsTheWalk) {
  std::vector<uint8_t> chain = BuildChain({{L":a:$DATA", 1}, {L":b:$DATA", 2}});
  const size_t second = 24 + 16;  // 40, already 8-aligned
  SetU32(chain, second + 4, 0x7FFFFFFE);
  EXPECT_EQ(Names(Parse(chain)), (std::vector<Listed>{{L"a", 1}}));
}

TEST(StreamChainBounds, NameEndingExactlyAtTheBufferEndIsRead) {
  std::vector<uint8_t> chain = BuildChain({{L":edge:$DATA", 3}});
  ASSERT_EQ(chain.size(), 24u + 22u);
  EXPECT_EQ(Names(Parse(chain)), (std::vector<Listed>{{L"edge", 3}}));
}

struct BadLink {
  const char* label;
  uint32_t next;
};

class StreamChainLinks : public ::testing::TestWithParam<BadLink> {};

TEST_P(StreamChainLinks, BrokenLinkEndsTheWalkAfterTheGoodRecord) {
  std::vector<uint8_t> chain = BuildChain({{L":a:$DATA", 1}, {L":b:$DATA", 2}});
  SetU32(chain, 0, GetParam().next);
  EXPECT_EQ(Names(Parse(chain)), (std::vector<Listed>{{L"a", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Table, StreamChainLinks,
                         ::testing::Values(BadLink{"PastTheEnd", 1000}, BadLink{"IntoTheLastHeader", 60},
                                           BadLink{"Huge", 0xFFFFFFF8u}, BadLink{"Backwards", 8}),
                         [](const ::testing::TestParamInfo<BadLink>& info) {
                           return std::string(info.param.label);
                         });

TEST(StreamChainBounds, BuffersShorterThanAHeaderGiveNothing) {
  std::vector<uint8_t> chain = BuildChain({{L":a:$DATA", 1}});
  for (size_t n : {size_t{0}, size_t{1}, size_t{23}}) {
    std::vector<uint8_t> cut(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_TRUE(Parse(cut).empty()) << n;
  }
  std::vector<StreamEntry> out;
  ParseStreamInformation(nullptr, 100, out);
  EXPECT_TRUE(out.empty());
}

TEST(StreamChainBounds, AppendsToWhatIsThere) {
  std::vector<StreamEntry> out{{L"old", 1}};
  const std::vector<uint8_t> chain = BuildChain({{L":new:$DATA", 2}});
  ParseStreamInformation(chain.data(), chain.size(), out);
  EXPECT_EQ(Names(out), (std::vector<Listed>{{L"old", 1}, {L"new", 2}}));
}

// The query loop, with a stand-in for the file system.
struct QueryLog {
  std::vector<uint32_t> sizes;
  bool allZeroOnEntry = true;
};

long LogQuery(QueryLog& log, void* buffer, uint32_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  for (uint32_t i = 0; i < size; ++i) {
    if (p[i] != 0) log.allZeroOnEntry = false;
  }
  log.sizes.push_back(size);
  std::memset(buffer, 0xAB, size);  // what a partial answer leaves behind
  return 0;
}

TEST(StreamQuery, GrowsBy1024WhileTheAnswerOverflows) {
  QueryLog log;
  uint8_t* buffer = nullptr;
  size_t size = 0;
  const long status = QueryGrowingBuffer(
      [&](void* b, uint32_t n) {
        LogQuery(log, b, n);
        return n < 3072 ? kStatusBufferOverflow : 0L;
      },
      &buffer, &size);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(log.sizes, (std::vector<uint32_t>{1024, 2048, 3072}));
  EXPECT_TRUE(log.allZeroOnEntry);
  EXPECT_EQ(size, 3072u);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[3071], 0xAB);  // the whole last buffer is the caller's
  std::free(buffer);
}

TEST(StreamQuery, OtherStatusEndsAtOnce) {
  int calls = 0;
  uint8_t* buffer = nullptr;
  size_t size = 0;
  const long notImplemented = static_cast<long>(0xC0000002L);
  EXPECT_EQ(QueryGrowingBuffer(
                [&](void*, uint32_t) {
                  ++calls;
                  return notImplemented;
                },
                &buffer, &size),
            notImplemented);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(size, 1024u);
  std::free(buffer);
}

TEST(StreamQuery, EndlessOverflowStopsAtTheCeiling) {
  size_t largest = 0;
  int calls = 0;
  uint8_t* buffer = nullptr;
  size_t size = 0;
  EXPECT_EQ(QueryGrowingBuffer(
                [&](void*, uint32_t n) {
                  ++calls;
                  largest = n;
                  return kStatusBufferOverflow;
                },
                &buffer, &size),
            kStatusBufferOverflow);
  EXPECT_EQ(largest, kStreamBufferLimit);
  EXPECT_EQ(size, kStreamBufferLimit);
  EXPECT_EQ(static_cast<size_t>(calls), kStreamBufferLimit / kStreamBufferStep);
  std::free(buffer);
}

}  // namespace
