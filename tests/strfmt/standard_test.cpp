// The standard conversions, flags and argument reading, narrow and wide, through every entry point.
#include "core/stdafx.h"

#include "tests/strfmt/format_runner.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const int64_t kMin64 = std::numeric_limits<int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();
const char* const kBadPointer = reinterpret_cast<const char*>(static_cast<uintptr_t>(0x100));

TEST(StrFormatStandard, IntegersFlagsAndPrecedence) {
  CheckNarrowRows({
      NROW("-1", "%d", -1),
      NROW("-1", "%i", -1),
      NROW("4294967295", "%u", -1),
      NROW("FFFFFFFF", "%X", -1),
      NROW("ffffffff", "%x", -1),
      NROW("80004005", "%lx", 0x80004005u),
      NROW("-9223372036854775808", "%Ld", kMin64),
      NROW("18446744073709551615", "%Lu", UINT64_MAX),
      // Decimal digits go in groups of nine and pairs: zeros inside a group, and groups of zeros, stay.
      NROW("10000000000000000001", "%Lu", 10000000000000000001ull),
      NROW("4294967296000000000|5|0|99|100", "%Lu|%d|%d|%d|%u", 4294967296000000000ull, 5, 0, 99, 100u),
      NROW("123456789abcdef0", "%Lx", 0x123456789abcdef0ull),
      NROW("1777777777777777777777", "%Lo", UINT64_MAX),
      NROW("10", "%o", 8),
      NROW("101", "%b", 5),
      NROW("1111111111111111111111111111111111111111111111111111111111111111", "%Lb", UINT64_MAX),
      NROW("05", "%02x", 5),
      NROW("007", "%.3d", 7),
      NROW("00007", "%05.3d", 7),    // "0" pads with zeros also with a precision
      NROW("00042", "%-05d", 42),    // "0" wins over "-"
      NROW("42   |", "%-5d|", 42),
      NROW("  -42", "%5d", -42),
      NROW("-0042", "%05d", -42),    // zeros after the sign
      NROW("+0042", "%+05d", 42),
      NROW("+0", "%+d", 0),
      NROW(" 5", "% d", 5),
      NROW("+5", "%+ d", 5),         // "+" wins over " "
      NROW("4294967295", "%+u", -1), // unsigned conversions never get a sign
      NROW("0", "%.0d", 0),          // at least one digit, unlike printf
      NROW("0x0", "%#x", 0),         // "0x" for every value and radix
      NROW("0x10", "%#o", 8),
      NROW("0xFF", "%#X", 255),
      NROW("0x101", "%#b", 5),
      NROW("    0xff", "%#8x", 255),
      NROW("0x000000ff", "%#010x", 255),
      NROW("-0x015", "%#06d", -15),
      NROW(std::string(99, '0') + "7", "%.100d", 7),
      NROW("7", "%.101d", 7),        // a precision above 100 is ignored
      NROW("0.05", "%:.2d", 5),
      NROW("-0.05", "%:.2d", -5),
      NROW("123.45", "%:.2d", 12345),
      NROW("123.", "%:.0d", 123),
      NROW("0.00", "%:.2d", 0),
      NROW("  123.45", "%:8.2d", 12345),
      NROW("0123.45", "%0:7.2d", 12345),
      NROW("0x1.5", "%#:.1d", 15),
      NROW("42", "%:d", 42),         // ":" needs a precision; without one the digits are plain
      NROW(std::string(94, '0') + "12345", "%:.99d", 12345),  // ":" ignored above 98
      NROW("%", "%5%"),
      NROW("%", "%%"),
      NROW("a%b", "a%%b"),
  });
}

TEST(StrFormatStandard, ArgumentsAreReadInOrderWithTheirOwnWidth) {
  FillEnglishUnits();
  // "L" reads 64 bits, everything else 32: a mismatch would shift every later argument.
  CheckNarrowRows({
      NROW("-5|7", "%Ld|%d", static_cast<int64_t>(-5), 7),
      NROW("1|1099511627776|3", "%d|%Ld|%d", 1, static_cast<int64_t>(1) << 40, 3),
      NROW("4294967296|9", "%Lu|%u", static_cast<uint64_t>(1) << 32, 9u),
      NROW("5|6", "%ld|%ld", 5, 6),
      NROW("1.5 kB|9", "%Z|%d", static_cast<int64_t>(1536), 9),  // Z always reads 64 bits
      NROW("1.5 kB|9", "%LZ|%d", static_cast<int64_t>(1536), 9),
      NROW("1.2.3.4|9", "%I|%d", 0x01020304u, 9),
      NROW("2.50|9", "%.2f|%d", 2.5, 9),
      NROW("   42|9", "%*d|%d", 5, 42, 9),
      NROW("42   |9", "%*d|%d", -5, 42, 9),                       // negative "*" width is "-"
      NROW("  007|9", "%*.*d|%d", 5, 3, 7, 9),
      NROW("|9", "%.*q|%d", 3, 9),                                // "*" is read before the letter
      NROW("|7", "%q|%d", 7),                                     // no conversion: no argument
      NROW("d", "%lld", 5),                                       // "l" is the letter, "d" text
      NROW("d|5", "%lld|%d", 5),
      NROW("|", "%-5q|"),
      NROW("|", "%Lq|"),
      NROW("abc", "abc%"),                                        // "%" at the end ends the output
      NROW("abc", "abc%5"),
      NROW("abc", "abc%-.3L"),
  });
  ClearUnits();
}

TEST(StrFormatStandard, TextConversions) {
  CheckNarrowRows({
      NROW("", "%5s", ""),            // an empty text gets no padding either
      NROW("   ab", "%5s", "ab"),
      NROW("ab   |", "%-5s|", "ab"),
      NROW("   ab", "%05s", "ab"),    // "0" has no effect on text
      NROW("ab", "%.2s", "abc"),
      NROW("", "%.0s", "abc"),
      NROW("", "%.*s", -1, "abc"),    // a negative "*" precision is 0
      NROW("abc", "%.s", "abc"),      // "." alone is no precision
      NROW("  ab", "%*s", 4, "ab"),
      NROW("<NULL>", "%s", static_cast<const char*>(nullptr)),
      NROW("<NU", "%.3s", static_cast<const char*>(nullptr)),
      NROW("<ERROR>", "%s", kBadPointer),
      NROW("wide", "%S", L"wide"),
      NROW("\xAC", "%S", L"\x20AC"),  // a wide sink's code unit keeps its low 8 bits
      NROW("<NULL>", "%S", static_cast<const wchar_t*>(nullptr)),
      NROW("  wi", "%4.2S", L"wide"),
      NROW("A", "%c", 'A'),
      NROW("A", "%c", 0x141),         // low 8 bits
      NROW("  x", "%3c", 'x'),
      NROW("x  |", "%-3c|", 'x'),
      NROW("x", "%.0c", 'x'),         // precision ignored
      NROW("xy", "%.2m", "xyz"),
      NROW("   xy", "%5.2m", "xyz"),
      NROW("", "%m", "xyz"),          // no precision: no byte count, nothing read
      NROW("<NU", "%.3m", static_cast<const char*>(nullptr)),
  });
}

TEST(StrFormatStandard, NulCharactersAreWrittenByFixedSinks) {
  // %c of 0 and %m count NULs as characters; the heap forms' strings end at the first NUL.
  CheckNarrowRows({
                      NROW(std::string("a\0b", 3), "a%cb", 0),
                      NROW(std::string("x\0y", 3), "%.3m", "x\0y"),
                  },
                  {Entry::Fixed, Entry::Append});
  wchar_t wide[8];
  EXPECT_EQ(3, StrFormatToBufferW(wide, 8, L"a%cb", 0));
  EXPECT_EQ(std::wstring(L"a\0b", 3), std::wstring(wide, 3));
}

TEST(StrFormatStandard, PointerDigitsFollowTheBuild) {
#ifdef _WIN64
  CheckNarrowRows({
      NROW("0x0000000000000000", "%p", static_cast<void*>(nullptr)),
      NROW("0x00000000deadbeef", "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF))),
      NROW("0x0123456789abcdef", "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0x0123456789ABCDEFull))),
      NROW("0x0000000000000010|7", "%p|%d", reinterpret_cast<void*>(static_cast<uintptr_t>(16)), 7),
  });
#else
  CheckNarrowRows({
      NROW("0x00000000", "%p", static_cast<void*>(nullptr)),
      NROW("0xdeadbeef", "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF))),
      NROW("0x00000010|7", "%p|%d", reinterpret_cast<void*>(static_cast<uintptr_t>(16)), 7),
  });
#endif
  CheckNarrowRows({
      NROW("0x0012", "%.4p", reinterpret_cast<void*>(static_cast<uintptr_t>(0x12))),
      NROW("    0x12", "%8.2p", reinterpret_cast<void*>(static_cast<uintptr_t>(0x12))),
  });
}

TEST(StrFormatStandard, FixedPointDoubles) {
  CheckNarrowRows({
      NROW("1.500000", "%f", 1.5),
      NROW("-0.50", "%.2f", -0.5),    // "-" kept with an integer part of 0
      NROW("1.0", "%.1f", 0.96),      // carry into the integer part
      NROW("1.01", "%.2f", 1.007),
      NROW("2.", "%.0f", 1.5),
      NROW("1.50    ", "%8.2f", 1.5),  // padding always after
      NROW("1.50    |", "%-8.2f|", 1.5),
      NROW("1.50    ", "%08.2f", 1.5), // "0" does not pad
      NROW("+2.3", "%+.1f", 2.25),     // half rounds up
      NROW(" 1.0", "% .1f", 1.0),
      NROW("0x1.5", "%#.1f", 1.5),
      NROW("-0x0.5", "%#.1f", -0.5),
      NROW("0.000000", "%f", 0.0),
      NROW("0.000000", "%f", -0.0),   // only a value below zero is negative
      NROW("+0.0", "%+.1f", -0.0),
      NROW("-0.00", "%.2f", -0.001),
      NROW("9223372036854774784.000000", "%f", 9223372036854774784.0),  // largest below 2^63
      NROW("9223372036854775808.000000", "%f", 9223372036854775808.0),  // 2^63: beyond 64 bits
      NROW("0.50000000000000000000", "%.20f", 0.5),  // digits beyond 19 are zeros
      NROW("1.1000000000000001024", "%.19f", 1.1),   // 19 digits still follow the rule
      // Every step rounds to a double, unlike printf, which reads the double nearest 0.15 as the
      // value a little below it; the 32-bit build's x87 unit must give the 64-bit build's digits.
      NROW("0.2", "%.1f", 0.15),
      NROW("0.4", "%.1f", 0.35),
      NROW("1.5", "%.1f", 1.45),
      NROW("0.000001", "%.6f", 0.0000005),
      NROW("100000000000000000000.000000", "%f", 1e20),
      NROW("18446744073709551616.", "%.0f", 18446744073709551616.0),
      NROW("-9223372036854775808.0", "%.1f", -9223372036854775808.0),
      NROW("nan", "%f", std::nan("")),
      NROW("inf", "%f", kInf),
      NROW("-inf", "%f", -kInf),
      NROW("+inf", "%+f", kInf),
      NROW("inf   |", "%6f|", kInf),
      NROW("1.5", "%:.1f", 1.5),       // ":" does not change "f"
  });
  // The largest double is written exactly: 309 digits.
  const std::string huge = StrFormat("%.0f", std::numeric_limits<double>::max());
  ASSERT_EQ(310u, huge.size());
  EXPECT_EQ("1797693134862315708145274237317043567980", huge.substr(0, 40));
  EXPECT_EQ("858368.", huge.substr(303));
}

TEST(StrFormatStandard, WideFormats) {
  CheckWideRows({
      WROW(L"-1|4294967295|FFFFFFFF", L"%d|%u|%X", -1, -1, -1),
      WROW(L"-9223372036854775808|7", L"%Ld|%d", kMin64, 7),
      WROW(L"00042|+0|0x0", L"%-05d|%+d|%#x", 42, 0, 0),
      WROW(L"123.45|0.05", L"%:.2d|%:.2d", 12345, 5),
      WROW(L"   ab|ab   |", L"%5s|%-5s|", L"ab", L"ab"),
      WROW(L"", L"%5s", L""),
      WROW(L"\x20AC", L"%s", L"\x20AC"),
      WROW(L"date", L"%S", "date"),           // narrow text widened
      WROW(L"\x00E9", L"%S", "\xE9"),         // byte by byte, not decoded
      WROW(L"<NULL>|<ERROR>", L"%s|%s", static_cast<const wchar_t*>(nullptr),
           reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(0x20))),
      WROW(L"<NULL>", L"%S", static_cast<const char*>(nullptr)),
      WROW(L"\x20AC|A", L"%c|%c", 0x20AC, 0x10041),  // low 16 bits
      WROW(L"  x", L"%3c", 'x'),
      WROW(L"xy", L"%.2m", "xyz"),            // bytes widened
      WROW(L"1.01|2.|1.50    ", L"%.2f|%.0f|%8.2f", 1.007, 1.5, 1.5),
      WROW(L"d|5", L"%lld|%d", 5),
      WROW(L"|7", L"%q|%d", 7),
      WROW(L"%", L"%5%"),
      WROW(L"abc", L"abc%"),
      WROW(L"|7", L"%\x20AC|%d", 7),          // a code unit above 0x7F is no conversion
#ifdef _WIN64
      WROW(L"0x0000000000000000", L"%p", static_cast<void*>(nullptr)),
#else
      WROW(L"0x00000000", L"%p", static_cast<void*>(nullptr)),
#endif
  });
}

TEST(StrFormatStandard, LogLineShape) {
  // The logger's line: a narrow date text through %S into a wide line.
  EXPECT_EQ(L"2024-01-02 03:04:05.000 (explorer.exe:1234) hello",
            StrFormatW(L"%S (%s) %s", "2024-01-02 03:04:05.000", L"explorer.exe:1234", L"hello"));
  EXPECT_EQ(L"03:04:05.007", StrFormatW(L"%s.%.3d", L"03:04:05", 7));
}

}  // namespace
