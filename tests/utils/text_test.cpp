// Time, the diagnostic hook, file-name part and multibyte conversion.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

#include "core/debuglog.h"
#include "util/utilexternal.h"

namespace {

TEST(GetUnixTimeNowTest, MatchesTheRuntimeClockInWholeSeconds) {
  // The two runtime readings bracket the call, so a second that ticks over in between does not
  // fail the test.
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  const uint32_t now = GetUnixTimeNow();
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  // Both clocks drop the milliseconds, so a rounded or millisecond result falls outside.
  EXPECT_LE(before, now);
  EXPECT_GE(after, now);
}

TEST(GetUnixTimeNowTest, ResolvesTheNtdllEntryPoint) {
  ASSERT_TRUE(LoadNtdllFunctions());
  FARPROC expected = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlTimeToSecondsSince1970");
  ASSERT_NE(expected, nullptr);
  // Compared as plain addresses, since the table entry and the FARPROC have different function
  // types.
  EXPECT_EQ(reinterpret_cast<void*>(NtdllFunctions.RtlTimeToSecondsSince1970.load()), reinterpret_cast<void*>(expected));
  // A repeated fill stores the same value.
  ASSERT_TRUE(LoadNtdllFunctions());
  EXPECT_EQ(reinterpret_cast<void*>(NtdllFunctions.RtlTimeToSecondsSince1970.load()), reinterpret_cast<void*>(expected));
}

TEST(GetUnixTimeNowTest, ResolvesAgainWhenTheEntryIsMissing) {
  // A process whose earlier resolution failed must not stay at 0: the entry is looked up on the next call.
  NtdllFunctions.RtlTimeToSecondsSince1970.store(nullptr);
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_GE(GetUnixTimeNow(), before);
  // The table is shared by the whole process, so this also shows that the entry cleared above is
  // filled again for whatever runs next.
  EXPECT_NE(NtdllFunctions.RtlTimeToSecondsSince1970.load(), nullptr);
}

TEST(DebugLogTest, FormatsNothing) {
  // Formatting these arguments would read through a pointer that leads nowhere.
  const wchar_t* nowhere = reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(8));
  // Address 8 lies in the lowest 64 KiB, which Windows keeps unmapped, so following the pointer
  // would fault here instead of reaching the end of the test.
  DebugLog(kDebugLogFileInfo, L"FILE_INFO[%s]: GetFileInformationByHandle failed, error - %u", nowhere, 5u);
  DebugLog(kDebugLogZip, L"%s %s", nowhere, nowhere);
  SUCCEED();
}

struct FileNameCase {
  const wchar_t* path;
  size_t offset;  // where the name begins
};

class GetFileNamePartTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(GetFileNamePartTest, PointsIntoThePathAfterTheLastSeparator) {
  const FileNameCase& c = GetParam();
  // Compares addresses, not text: the result must point into the caller's own string, so a copy of
  // the name would fail.
  EXPECT_EQ(GetFileNamePart(c.path), c.path + c.offset);
}

// In "C:\dir\" offset 7 is the terminating NUL, so a path that ends in a separator has an empty
// name. With mixed separators the later one counts: "a\b/c" and "a/b\c" both give 4.
INSTANTIATE_TEST_SUITE_P(Paths, GetFileNamePartTest,
                         ::testing::Values(FileNameCase{L"C:\\dir\\name.txt", 7}, FileNameCase{L"a/b", 2},
                                           FileNameCase{L"name", 0}, FileNameCase{L"C:\\dir\\", 7},
                                           FileNameCase{L"a\\b/c", 4}, FileNameCase{L"a/b\\c", 4},
                                           FileNameCase{L"\\", 1}, FileNameCase{L"", 0}));

// The expected text and outLength can differ: for the bytes a, NUL, b with length 3 the block
// holds all three characters, but outLength is 1, the count before the first NUL.
struct ConversionCase {
  const char* name;
  uint32_t codePage;
  std::string bytes;
  size_t length;          // kWholeString or an explicit count
  std::wstring expected;  // the whole block before its terminating NUL, NULs included
  size_t outLength;
};

// GoogleTest finds this overload by argument type and shows the case name in failure messages.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class MultiByteToWideTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(MultiByteToWideTest, ConvertsIntoAZeroTerminatedBlock) {
  const ConversionCase& c = GetParam();
  // A start value that no case expects, so an outLength left unwritten is noticed.
  size_t outLength = 12345;
  wchar_t* text = MultiByteToWide(c.codePage, c.bytes.c_str(), c.length, &outLength);
  ASSERT_NE(text, nullptr);
  // Reads one character beyond the expected text, so the terminator is compared as well.
  EXPECT_EQ(std::wstring(text, c.expected.size() + 1), c.expected + L'\0');
  EXPECT_EQ(outLength, c.outLength);
  // The caller owns the block and releases it with free, not delete[].
  std::free(text);
}

// Code page 0 decodes as UTF-8 here. In the surrogate case 9 bytes hold three code points, but the
// last needs two UTF-16 units, so the length is 4. Inputs with an inner NUL pass an explicit size
// to std::string, which would otherwise stop at the NUL. "a\xFF" and "b" are separate literals
// because b would be read as another hex digit. The case names become test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MultiByteToWideTest,
    ::testing::Values(
        ConversionCase{"Ascii", 0, "abc", kWholeString, L"abc", 3},
        ConversionCase{"WholeStringStopsAtNul", 0, std::string("a\0b", 3), kWholeString, L"a", 1},
        ConversionCase{"ExplicitLengthKeepsNul", 0, std::string("a\0b", 3), 3, std::wstring(L"a\0b", 3), 1},
        ConversionCase{"ExplicitLengthCutsInput", 0, "abcdef", 2, L"ab", 2},
        ConversionCase{"EmptyInput", 0, "", 0, L"", 0},
        ConversionCase{"Utf8WithSurrogatePair", 0, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kWholeString,
                       L"\u00E9\u20AC\xD83D\xDE00", 4},
        ConversionCase{"Utf8ExplicitCodePage", 65001, "\xC3\xA9", kWholeString, L"\u00E9", 1},
        ConversionCase{"InvalidUtf8IsReplaced", 0, "a\xFF" "b", kWholeString, L"a\uFFFD" L"b", 3},
        ConversionCase{"OtherCodePageUsedAsGiven", 1252, "\xE9\x80", kWholeString, L"\u00E9\u20AC", 2}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(MultiByteToWideTest, NullBytesGiveNull) {
  // Null input gives no block at all, unlike the EmptyInput case, which gets an allocated empty
  // string that must be freed.
  EXPECT_EQ(MultiByteToWide(0, nullptr, kWholeString, nullptr), nullptr);
  wchar_t* text = MultiByteToWide(0, "x");  // outLength may be omitted
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, L"x");
  std::free(text);
}

}  // namespace
