// Limits, truncation and results of the entry points; reads that must stay within the argument.
#include "core/stdafx.h"

#include "tests/strfmt/format_runner.h"

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kFullHeap = static_cast<size_t>(kFormatHeapLimit);

// Bytes placed right before an inaccessible page: a read past them ends the test process.
class GuardedBytes {
 public:
  GuardedBytes(const void* bytes, size_t n) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    data_ = base_ + page_ - n;
    std::memcpy(data_, bytes, n);
  }
  ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const char* bytes() const { return data_; }
  // An address whose first byte cannot be read.
  const char* unreadable() const { return base_ + page_; }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
  char* data_ = nullptr;
};

// One call into a fixed buffer of n characters, with guard characters after it.
struct FixedRow {
  const char* call;
  size_t n;
  std::string expected;
  std::function<int(char*, size_t)> run;
};

#define FROW(n, expected, ...) \
  FixedRow { #__VA_ARGS__, n, expected, [=](char* b, size_t size) { return StrFormatToBuffer(b, size, __VA_ARGS__); } }

struct FixedRowW {
  const char* call;
  size_t n;
  std::wstring expected;
  std::function<int(wchar_t*, size_t)> run;
};

#define FROWW(n, expected, ...) \
  FixedRowW { #__VA_ARGS__, n, expected, [=](wchar_t* b, size_t size) { return StrFormatToBufferW(b, size, __VA_ARGS__); } }

const std::string kHundred(100, 'h');
const std::wstring kHundredW(100, L'h');

TEST(StrFormatToBuffer, CutsAtTheBufferAndTerminates) {
  const std::vector<FixedRow> rows = {
      FROW(64, std::string(63, 'h'), "%s", kHundred.c_str()),
      FROW(1, "", "%s", kHundred.c_str()),
      FROW(1, "", "abc"),
      FROW(4, "123", "%d", 123456),
      FROW(4, "   ", "%10d", 5),
      FROW(4, "abc", "ab%s", "cdef"),
      FROW(8, "ab     ", "%-10s|", "ab"),
      FROW(5, "123.", "%.2f", 123.456),
      FROW(6, "192.1", "%I", 0xC0A80101u),
      FROW(64, std::string(63, ' '), "%2147483647d", 5),
      FROW(64, std::string(63, ' '), "%99999999999d", 5),  // an oversized width saturates
      FROW(64, std::string(63, 'h'), "%.99999999999s", kHundred.c_str()),
  };
  for (const FixedRow& row : rows) {
    std::vector<char> buffer(row.n + 8, '#');
    const int written = row.run(buffer.data(), row.n);
    EXPECT_EQ(static_cast<int>(row.expected.size()), written) << row.call;
    EXPECT_EQ(row.expected, std::string(buffer.data(), row.expected.size())) << row.call;
    EXPECT_EQ('\0', buffer[row.expected.size()]) << row.call;
    EXPECT_EQ(std::string(8, '#'), std::string(buffer.data() + row.n, 8)) << row.call << ": beyond n";
  }
}

TEST(StrFormatToBuffer, WideCutsAtTheBufferAndTerminates) {
  const std::vector<FixedRowW> rows = {
      FROWW(64, std::wstring(63, L'h'), L"%s", kHundredW.c_str()),
      FROWW(1, L"", L"%s", kHundredW.c_str()),
      FROWW(4, L"123", L"%d", 123456),
      FROWW(4, L"   ", L"%10d", 5),
      FROWW(4, L"dat", L"%S", "date"),
      FROWW(64, std::wstring(63, L' '), L"%2147483647s", L"x"),
  };
  for (const FixedRowW& row : rows) {
    std::vector<wchar_t> buffer(row.n + 8, L'#');
    const int written = row.run(buffer.data(), row.n);
    EXPECT_EQ(static_cast<int>(row.expected.size()), written) << row.call;
    EXPECT_EQ(row.expected, std::wstring(buffer.data(), row.expected.size())) << row.call;
    EXPECT_EQ(L'\0', buffer[row.expected.size()]) << row.call;
    EXPECT_EQ(std::wstring(8, L'#'), std::wstring(buffer.data() + row.n, 8)) << row.call << ": beyond n";
  }
}

TEST(StrFormatToBuffer, NoRoomAtAllWritesNothing) {
  char narrow[2] = {'#', '#'};
  EXPECT_EQ(0, StrFormatToBuffer(narrow, 0, "abc"));
  EXPECT_EQ('#', narrow[0]);
  wchar_t wide[2] = {L'#', L'#'};
  EXPECT_EQ(0, StrFormatToBufferW(wide, 0, L"abc"));
  EXPECT_EQ(L'#', wide[0]);
}

TEST(StrFormatHeap, EmptyResultIsASixteenElementBlock) {
  wchar_t* wide = CallVFormatAllocW(L"");
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(L'\0', wide[0]);
  EXPECT_EQ(16 * sizeof(wchar_t), _msize(wide));
  std::free(wide);
  char* narrow = CallVFormatAlloc("%.0s", "abc");
  ASSERT_NE(nullptr, narrow);
  EXPECT_EQ('\0', narrow[0]);
  EXPECT_EQ(16u, _msize(narrow));
  std::free(narrow);
}

TEST(StrFormatHeap, ResultsStopAtTheHeapLimit) {
  const std::wstring longWide(kFullHeap + kFullHeap / 2, L'w');
  EXPECT_EQ(longWide.substr(0, kFullHeap), StrFormatW(L"%s", longWide.c_str()));
  const std::string longNarrow(kFullHeap + 10, 'n');
  EXPECT_EQ(longNarrow.substr(0, kFullHeap), StrFormat("%s", longNarrow.c_str()));
  EXPECT_EQ(std::string(kFullHeap - 3, 'n') + "abc", StrFormat("%s%s%s", longNarrow.substr(0, kFullHeap - 3).c_str(),
                                                                "abc", "def"));
}

TEST(StrFormatHeap, ShortAndLongResultsAgree) {
  // Short results are formatted on the stack, longer ones on the heap: the text is the same.
  for (int n : {510, 511, 512, 513, 1100}) {
    EXPECT_EQ(std::string(static_cast<size_t>(n) - 1, ' ') + "x", StrFormat("%*s", n, "x")) << n;
    EXPECT_EQ(std::wstring(static_cast<size_t>(n) - 1, L' ') + L"x", StrFormatW(L"%*s", n, L"x")) << n;
    // The string ends at the first NUL, as the heap text does.
    EXPECT_EQ(std::string(static_cast<size_t>(n), 'a'), StrFormat("%*s%cb", n, std::string(n, 'a').c_str(), 0)) << n;
    EXPECT_EQ(std::wstring(static_cast<size_t>(n), L'a'),
              StrFormatW(L"%s%cb", std::wstring(n, L'a').c_str(), 0)) << n;
  }
}

TEST(StrFormatHeap, WidthsUpToTheLimitArePadded) {
  // Padding of any width up to the limit, without a stack block of that size.
  EXPECT_EQ(std::string(kFullHeap, ' '), StrFormat("%2000000d", 5));
  EXPECT_EQ(std::string(kFullHeap - 1, ' ') + "5", StrFormat("%1048576d|", 5));
  EXPECT_EQ(L"x" + std::wstring(kFullHeap - 1, L' '), StrFormatW(L"%-1048577s", L"x"));
  EXPECT_EQ(std::string(kFullHeap - 1, '0') + "7", StrFormat("%01048576d", 7));
  EXPECT_EQ("1.5" + std::string(kFullHeap - 3, ' '), StrFormat("%1048576.1f", 1.5));
}

TEST(AppendFormat, AppendsWithoutNulAndCutsAtTheScratchSize) {
  ByteBuffer out;
  AppendFormat(out, "a=%d;", 1);
  AppendFormat(out, "b=%s;", "two");
  EXPECT_EQ("a=1;b=two;", std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length)));

  ByteBuffer big;
  AppendFormat(big, "%40000s", "x");
  ASSERT_EQ(static_cast<uint64_t>(kAppendFormatScratch - 1), big.length);
  EXPECT_EQ(std::string(kAppendFormatScratch - 1, ' '),
            std::string(reinterpret_cast<const char*>(big.data), static_cast<size_t>(big.length)));
}

TEST(StrFormatHeap, StringFromHeapTakesNull) {
  EXPECT_EQ("", StringFromHeap(nullptr));
  EXPECT_EQ(L"", WStringFromHeap(nullptr));
}

TEST(StrFormatReads, StayWithinTheArgument) {
  // Each argument ends right before an unreadable page: a read beyond it would end the process.
  const GuardedBytes text("abc", 3);  // no NUL
  char buffer[64];
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "%.3s", text.bytes()));
  EXPECT_STREQ("abc", buffer);
  const GuardedBytes wideText(L"ab", 2 * sizeof(wchar_t));
  EXPECT_EQ(2, StrFormatToBuffer(buffer, sizeof(buffer), "%.2S", reinterpret_cast<const wchar_t*>(wideText.bytes())));
  EXPECT_EQ(2, StrFormatToBufferW(reinterpret_cast<wchar_t*>(buffer), 32, L"%.2s",
                                  reinterpret_cast<const wchar_t*>(wideText.bytes())));
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "%.3m", text.bytes()));
  EXPECT_EQ(9, StrFormatToBuffer(buffer, sizeof(buffer), "%.3e", text.bytes()));
  EXPECT_STREQ("%61%62%63", buffer);
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "%.3U", text.bytes()));
  // Without a precision, a text is read no further than the room left.
  EXPECT_EQ(3, StrFormatToBuffer(buffer, 4, "%s", text.bytes()));
  EXPECT_EQ(0, StrFormatToBuffer(buffer, sizeof(buffer), "%m", text.unreadable()));

  const uint8_t digest[20] = {1};
  const GuardedBytes guardedDigest(digest, sizeof(digest));
  EXPECT_EQ(40, StrFormatToBuffer(buffer, sizeof(buffer), "%H", guardedDigest.bytes()));
  const uint8_t address[16] = {0xfe, 0x80};
  const GuardedBytes guardedAddress(address, sizeof(address));
  EXPECT_EQ(6, StrFormatToBuffer(buffer, sizeof(buffer), "%V", guardedAddress.bytes()));
  EXPECT_STREQ("fe80::", buffer);
}

TEST(StrFormatReads, NothingAfterTheSinkIsFull) {
  // Once the sink is full the rest of the format is not looked at and no argument is read.
  const GuardedBytes guard("", 0);
  char buffer[4];
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "abc%s", guard.unreadable()));
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "%s%s", "abcd", guard.unreadable()));
  // Conversions that read their argument whatever the room: the digest and the IPv6 address.
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "abc%H", guard.unreadable()));
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "abc%V", guard.unreadable()));
  EXPECT_EQ(3, StrFormatToBuffer(buffer, sizeof(buffer), "%sX%h", "ab", guard.unreadable()));
  wchar_t wide[4];
  EXPECT_EQ(3, StrFormatToBufferW(wide, 4, L"%3d%S", 5, guard.unreadable()));
  EXPECT_EQ(3, StrFormatToBufferW(wide, 4, L"abc%V", guard.unreadable()));
}

TEST(StrFormatHeap, SinkThatCannotGrowKeepsWhatFits) {
#ifdef _WIN64
  GTEST_SKIP() << "the 64-bit address space is too large to exhaust in a test";
#else
  const std::string source(kFullHeap, 'x');
  std::vector<void*> hogs;
  hogs.reserve(1 << 20);
  // Take every block the heap still has, largest first.
  for (size_t size = size_t(64) << 20; size >= 16; size /= 2) {
    while (hogs.size() < hogs.capacity()) {
      void* block = std::malloc(size);
      if (block == nullptr) break;
      hogs.push_back(block);
    }
  }
  // Give a little back so the sink gets its first blocks and then cannot grow.
  size_t returned = 0;
  while (!hogs.empty() && returned < (size_t(256) << 10)) {
    returned += _msize(hogs.back());
    std::free(hogs.back());
    hogs.pop_back();
  }
  // Padding grows the buffer step by step; one long text needs one large block at once.
  char* padded = nullptr;
  char* copied = nullptr;
  bool threw = false;
  try {
    padded = CallVFormatAlloc("%1048576d", 5);
    copied = CallVFormatAlloc("%s", source.c_str());
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  for (void* block : hogs) std::free(block);

  ASSERT_FALSE(threw) << "the sink had blocks to start with";
  ASSERT_NE(nullptr, padded);
  ASSERT_NE(nullptr, copied);
  const size_t paddedLength = std::strlen(padded);
  EXPECT_LT(paddedLength, kFullHeap) << "memory never ran out: nothing was tested";
  EXPECT_GT(paddedLength, 0u);
  EXPECT_EQ(std::string(paddedLength, ' '), std::string(padded, paddedLength));
  EXPECT_LE(paddedLength + 1, _msize(padded));
  const size_t copiedLength = std::strlen(copied);
  EXPECT_LT(copiedLength, kFullHeap);
  EXPECT_EQ(0, std::memcmp(copied, source.data(), copiedLength));
  EXPECT_LE(copiedLength + 1, _msize(copied));
  std::free(padded);
  std::free(copied);
#endif
}

}  // namespace
