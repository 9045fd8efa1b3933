// The system's own conversions: addresses, digests, byte vectors, encodings and sizes.
#include "core/stdafx.h"

#include "tests/strfmt/format_runner.h"

#include "bencode/bencode.h"
#include "tests/common/importpatch.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Puts the four octets in the last four address bytes, where an IPv4-mapped IPv6 address has them
// too. The rows below print a record of family 2 as a dotted quad and one of family 23 as IPv6
// text.
SocketAddress IPv4Record(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  SocketAddress r = {};
  r.family = 2;
  r.address[12] = a;
  r.address[13] = b;
  r.address[14] = c;
  r.address[15] = d;
  r.port = port;
  return r;
}

// Fills the address from its first byte on. A shorter list leaves the remaining bytes 0; a list
// must not be longer than the address field.
SocketAddress IPv6Record(uint8_t family, std::initializer_list<uint8_t> bytes, uint16_t port) {
  SocketAddress r = {};
  r.family = family;
  int i = 0;
  for (uint8_t b : bytes) r.address[i++] = b;
  r.port = port;
  return r;
}

// "%V" takes a pointer to 16 raw bytes, "%A" and "%a" a pointer to a whole record; that is why ::1
// exists both here and in kV6.
const uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kDoc6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kZeroDigest[20] = {};
// Contains bytes below 0x10, which must keep their leading zero, and hex letters, which tell "%h"
// from "%H".
const uint8_t kDigest[20] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x02, 0x03, 0x0A, 0x0B,
                             0x0C, 0x0D, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xEE, 0xDD, 0xCC};
const SocketAddress kV4 = IPv4Record(192, 168, 1, 1, 8080);
const SocketAddress kV6 = IPv6Record(23, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 443);
// Ten zero bytes, then two of 0xFF, then the IPv4 octets: all three parts are needed for the
// dotted form.
const SocketAddress kMapped = IPv6Record(23, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}, 80);
// Not mapped: one of the first ten bytes is not 0.
const SocketAddress kNotMappedFirst = IPv6Record(23, {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}, 80);
// The last of the ten bytes that must be 0 holds 1, which catches a check that stops one byte
// early.
const SocketAddress kNotMappedTenth = IPv6Record(23, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 10, 0, 0, 1}, 80);
// Texts of 42 and 44 characters: an ISATAP address carries its IPv4 part in dotted form.
const uint8_t kIsatap6[16] = {0xfe, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0x5e, 0xfe, 255, 255, 255, 255};
// Differs from kIsatap6 in one byte: 0x02 turns the group "0" into "200", which makes the text two
// characters longer.
const uint8_t kIsatapLong6[16] = {0xfe, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                  0x02, 0, 0x5e, 0xfe, 255, 255, 255, 255};
const SocketAddress kIsatap = IPv6Record(23, {0xfe, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0, 0x5e, 0xfe,
                                              255, 255, 255, 255}, 8);
const std::vector<uint8_t> kNoBytes;
const std::vector<uint8_t> kTwoBytes = {0x0A, 0xFF};
const std::vector<uint8_t> kOneByte = {0x01};
const uint8_t* const kNullBytes = nullptr;
const SocketAddress* const kNullRecord = nullptr;

// Sizes take their unit names from a table that is shared by all tests, so each test fills it
// first and empties it afterwards.
class StrFormatSizes : public ::testing::Test {
 protected:
  void SetUp() override { FillEnglishUnits(); }
  void TearDown() override { ClearUnits(); }
};

TEST(StrFormatConversions, IPv4Addresses) {
  // The argument is one number with the first octet on top: in 0xC0A80101, C0 is 192 and A8 is
  // 168. A precision sets the least digits of each octet, while a plain width pads the whole
  // address on the right: 11 characters and 9 blanks make 20.
  CheckNarrowRows({
      NROW("192.168.1.1", "%I", 0xC0A80101u),
      NROW("192.168.001.001", "%03I", 0xC0A80101u),
      NROW("192.168.001.001     |", "%-020I|", 0xC0A80101u),  // "0" with "-": octets of 3
      NROW("192.168.1.1         |", "%20I|", 0xC0A80101u),    // width after, even without "-"
      NROW("192.168.1.1         |", "%-20I|", 0xC0A80101u),
      NROW("00192.00168.00001.00001", "%05I", 0xC0A80101u),  // "0" alone: the width per octet
      NROW("192.168.001.001", "%-0I", 0xC0A80101u),          // no width counts as not 0
      NROW("192.168.1.1", "%-0*I", 0, 0xC0A80101u),          // an explicit 0 width does not
      NROW("192.168.001.001", "%.3I", 0xC0A80101u),
      NROW("0x1.0x2.0x3.0x4", "%#I", 0x01020304u),
      NROW("1.2.3.4", "%+ I", 0x01020304u),                   // octets are unsigned
      NROW("0.0.0.0|255.255.255.255", "%I|%I", 0u, 0xFFFFFFFFu),
      NROW("192.168.01.01", "%:.2I", 0xC0A80101u),              // ":" does not reach the octets
  });
}

TEST(StrFormatConversions, IPv6AndSocketAddresses) {
  // A precision cuts the finished IPv6 text, so "%.4V" leaves "2001", but for IPv4 it pads the
  // octets. Width pads IPv6 text on the left unless "-" is given, and IPv4 text always on the
  // right. A null pointer still uses up its argument, as the 7 after it shows.
  CheckNarrowRows({
      NROW("::1", "%V", kLoopback6),
      NROW("2001:db8::1", "%V", kDoc6),
      NROW("2001", "%.4V", kDoc6),
      NROW("       ::1|", "%10V|", kLoopback6),
      NROW("::1       |", "%-10V|", kLoopback6),
      NROW("<NULL>", "%V", kNullBytes),
      NROW("192.168.1.1:8080", "%A", &kV4),
      NROW("192.168.1.1", "%a", &kV4),
      NROW("192.168.1.1:8080    |", "%20A|", &kV4),
      NROW("192.168.1.1:8080    |", "%-20A|", &kV4),
      NROW("[::1]:443", "%A", &kV6),
      NROW("::1", "%a", &kV6),
      NROW("10.0.0.1", "%a", &kMapped),                       // IPv4-mapped: the dotted quad
      NROW("10.0.0.1:80", "%A", &kMapped),
      NROW("192.168.01.01:8080", "%:.2A", &kV4),
      NROW("<NULL>|7", "%a|%d", kNullRecord, 7),
      NROW("<NULL>", "%A", kNullRecord),
      NROW("2000::ffff:a00:1", "%a", &kNotMappedFirst),
      NROW("::1:ffff:a00:1", "%a", &kNotMappedTenth),
      NROW("[::1:ffff:a00:1]:80", "%A", &kNotMappedTenth),
  });
}

TEST(StrFormatConversions, LongestIPv6TextsArePrintedWhole) {
  // A buffer for the address alone needs 44 characters and the NUL. Brackets and port come on top,
  // so the last row is 48 characters long.
  CheckNarrowRows({
      NROW("fe80:ffff:ffff:ffff:0:5efe:255.255.255.255", "%V", kIsatap6),
      NROW("fe80:ffff:ffff:ffff:200:5efe:255.255.255.255", "%V", kIsatapLong6),
      NROW("fe80:ffff:ffff:ffff:200:5efe:255.255.255.255", "%a", &kIsatap),
      NROW("[fe80:ffff:ffff:ffff:200:5efe:255.255.255.255]:8", "%A", &kIsatap),
  });
}

// The port of "A" takes the precision and the flags, never the width; the width pads the whole.
TEST(StrFormatConversions, PortOfAnAddress) {
  // "#" puts "0x" before the port but leaves its digits decimal: 8080 becomes 0x8080. "[::1]:443"
  // has 9 characters, so width 10 adds one blank after it, even with the "0" flag.
  CheckNarrowRows({
      NROW("00192.00168.00001.00001:08080", "%.5A", &kV4),
      NROW("0x192.0x168.0x1.0x1:0x8080", "%#A", &kV4),
      NROW("[::1]:00443", "%.5A", &kV6),
      NROW("[::1]:0x443", "%#A", &kV6),
      NROW("[::1]:443 |", "%010A|", &kV6),
      NROW("[::1]:443 |", "%10A|", &kV6),
      NROW("192.168.1.1:8080", "%08A", &kV4),  // the octets get width 0 too
  });
}

// The platform's conversion fails: the address prints as "<ERROR>", cut and padded like a text.
const char* WSAAPI FailingInetNtop(INT, const VOID*, PSTR, size_t) {
  // Fails in the manner of the real function: a null result with the reason in the last error.
  WSASetLastError(WSAEINVAL);
  return nullptr;
}

TEST(StrFormatConversions, FailedAddressConversionPrintsError) {
  // A null module name means the test program itself, so its own use of inet_ntop is what gets
  // redirected, for as long as this object lives.
  const ScopedImportRedirect fail(GetModuleHandleW(nullptr), "inet_ntop", &FailingInetNtop, &inet_ntop);
  // Without the redirect the rows would run against a working conversion, so the test ends here.
  ASSERT_TRUE(fail.Installed());
  // With "%.3A" the precision cuts "<ERROR>" to "<ER" inside the brackets; the port is written
  // separately and already has three digits.
  CheckNarrowRows({
      NROW("<ERROR>", "%V", kLoopback6),
      NROW("<ER", "%.3V", kLoopback6),
      NROW("   <ERROR>|", "%10V|", kLoopback6),
      NROW("<ERROR>", "%a", &kV6),
      NROW("[<ERROR>]:443", "%A", &kV6),
      NROW("[<ER]:443", "%.3A", &kV6),
      NROW("192.168.1.1:8080", "%A", &kV4),  // IPv4 never asks the platform
  });
  CheckWideRows({
      WROW(L"<ERROR>|[<ERROR>]:443", L"%V|%A", kLoopback6, &kV6),
  });
}

TEST(StrFormatConversions, DigestsAndByteVectors) {
  // Goes 976 bytes beyond what "%B" prints, so the result must end after 2,048 digits.
  const std::vector<uint8_t> big(2000, 0xAB);
  // "#" writes "0x" before each group of four bytes, five times for a digest. A null digest or
  // vector prints nothing yet still consumes its argument, so the following "%d" finds its 7.
  CheckNarrowRows({
      NROW(std::string(40, '0'), "%H", kZeroDigest),
      NROW("deadbeef000102030a0b0c0d10203040ffeeddcc", "%h", kDigest),
      NROW("DEADBEEF000102030A0B0C0D10203040FFEEDDCC", "%H", kDigest),
      NROW("deadbeef000102030a0b0c0d10203040ffeeddccd", "%hd", kDigest),  // "%hd" is "h" then "d"
      NROW("deadbeef000102030a0b0c0d10203040ffeeddcc", "%60.2h", kDigest),  // width, precision unused
      NROW("0xdeadbeef0x000102030x0a0b0c0d0x102030400xffeeddcc", "%#h", kDigest),
      NROW("|7", "%H|%d", kNullBytes, 7),
      NROW("", "%B", &kNoBytes),
      NROW("0AFF", "%B", &kTwoBytes),
      NROW("0AFF", "%10.5B", &kTwoBytes),
      NROW("0x01", "%#B", &kOneByte),
      NROW("|7", "%B|%d", static_cast<const std::vector<uint8_t>*>(nullptr), 7),
  });
  std::string digits;
  for (int i = 0; i < 1024; ++i) digits += "AB";
  EXPECT_EQ(digits, StrFormat("%B", &big));  // only the first 1,024 bytes
}

TEST(StrFormatConversions, BencodedValues) {
  BencEntity dict;
  dict.MakeDict();
  dict.SetInt("a", 1);
  BencEntity empty;
  empty.MakeDict();
  BencEntity list;
  list.MakeList();
  const BencEntity* const none = nullptr;
  const BencEntity* const pd = &dict;
  const BencEntity* const pe = &empty;
  const BencEntity* const pl = &list;
  // Only a dictionary is written out at the top level; a list gives "invalid", and a null pointer
  // gives no text at all.
  CheckNarrowRows({
      NROW("{ \"a\": 1 }", "%D", pd),
      NROW("{ \"a\": 1 }|", "%20D|", pd),   // never padded
      NROW("{ \"a\": 1 }", "%.2D", pd),     // precision unused
      NROW("{  }", "%D", pe),
      NROW("invalid", "%D", pl),
      NROW("invalid|", "%-12D|", pl),
      NROW("|7", "%D|%d", none, 7),
  });
  CheckWideRows({
      WROW(L"{ \"a\": 1 }|invalid", L"%D|%D", pd, pl),
  });
  char cut[6];
  // Six bytes hold five characters and the NUL. The result is the number of characters written,
  // not the full length that snprintf would report.
  EXPECT_EQ(5, StrFormatToBuffer(cut, sizeof(cut), "%D", pd));
  EXPECT_STREQ("{ \"a\"", cut);
  // Cut by the buffer, "invalid" is still not padded: its first characters, not blanks.
  char shortCut[4];
  EXPECT_EQ(3, StrFormatToBuffer(shortCut, sizeof(shortCut), "%D", pl));
  EXPECT_STREQ("inv", shortCut);
}

TEST(StrFormatConversions, UrlAndPercentEncoding) {
  // "%U" keeps letters, digits and "-._~/" and writes other bytes as "%" with two lower-case hex
  // digits; "%e" encodes every byte. A precision counts input bytes, not output: "%.3U" reads "a
  // b" and prints "a%20b". For a null pointer the substitute "<NULL>" is cut and encoded like any
  // other text.
  CheckNarrowRows({
      NROW("a%20b/c", "%U", "a b/c"),
      NROW("a%20b", "%.3U", "a b/c"),
      NROW("%3cNULL%3e", "%U", static_cast<const char*>(nullptr)),
      NROW("%3cN", "%.2U", static_cast<const char*>(nullptr)),
      NROW("%3cNULL%3e", "%.50U", static_cast<const char*>(nullptr)),  // never beyond the substitute
      NROW("-._~/AZaz09%21%2b%25", "%U", "-._~/AZaz09!+%"),
      NROW("%e9%ff", "%U", "\xE9\xFF"),
      NROW("a", "%10U", "a"),                                  // width unused
      NROW("%61%62", "%e", "ab"),
      NROW("%61%00%62", "%.3e", "a\0b"),                       // a precision reads NULs too
      NROW("|7", "%U|%d", "", 7),
  });
}

TEST(StrFormatConversions, EncodingIsCutByTheInputRoom) {
  // The input is cut to the room left, then the encoded text to the room left.
  char buffer[6];
  // The room is 5, so "abcde" is read and would encode to 15 characters. The first 5 are kept,
  // even though that splits the second escape.
  EXPECT_EQ(5, StrFormatToBuffer(buffer, sizeof(buffer), "%e", "abcdefgh"));
  EXPECT_STREQ("%61%6", buffer);
  // Longer than one encoding block, through a heap sink.
  const std::string input(1000, ' ');
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "%20";
  EXPECT_EQ(expected, StrFormat("%U", input.c_str()));
}

TEST_F(StrFormatSizes, Units) {
  // "#" shows three significant digits instead of one decimal: 1.50, 12.5, 100. "%z" never goes
  // below kB, so 500 bytes, which are 0.48 kB, print as 0.4. Plain bytes have no decimals.
  CheckNarrowRows({
      NROW("1023 B", "%Z", static_cast<int64_t>(1023)),
      NROW("1.0 kB", "%Z", static_cast<int64_t>(1024)),
      NROW("1.4 kB", "%Z", static_cast<int64_t>(1535)),  // truncated, never rounded
      NROW("1.5 kB", "%Z", static_cast<int64_t>(1536)),
      NROW("1.50 kB", "%#Z", static_cast<int64_t>(1536)),
      NROW("12.5 kB", "%#Z", static_cast<int64_t>(12900)),
      NROW("10.0 MB", "%Z", static_cast<int64_t>(10485760)),
      NROW("100 MB", "%#Z", static_cast<int64_t>(104857600)),
      NROW("1.0 GB", "%Z", static_cast<int64_t>(1) << 30),
      NROW("3.0 TB", "%Z", static_cast<int64_t>(3) << 40),
      NROW("1.0 PB", "%Z", static_cast<int64_t>(1) << 50),
      NROW("40.9 PB", "%Z", static_cast<int64_t>(46116860184273879)),  // just below 2^62 / 100
      NROW("0.0 EB", "%Z", static_cast<int64_t>(46116860184273880)),   // from 40.96 PB on: EB
      NROW("0.04 EB", "%#Z", static_cast<int64_t>(46116860184273880)),
      NROW("512 B", "%#Z", static_cast<int64_t>(512)),
      NROW("0 B", "%Z", static_cast<int64_t>(0)),
      NROW("0.4 kB", "%z", static_cast<int64_t>(500)),
      NROW("0.0 kB", "%z", static_cast<int64_t>(0)),
      NROW("0.0 kB", "%#z", static_cast<int64_t>(0)),
      NROW("1.5 kB    |", "%10Z|", static_cast<int64_t>(1536)),
      NROW("1.5 kB    |", "%-10Z|", static_cast<int64_t>(1536)),
      NROW("+5 B", "%+Z", static_cast<int64_t>(5)),
      NROW(" 1.5 kB", "% Z", static_cast<int64_t>(1536)),
      NROW("512 B", "%:Z", static_cast<int64_t>(512)),   // ":" does not reach the number
      NROW("1.5 kB", "%:.3Z", static_cast<int64_t>(1536)),
  });
}

TEST_F(StrFormatSizes, NegativeAndHugeCounts) {
  // A negative count is its magnitude's size with a "-"; nothing overflows up to the extremes.
  CheckNarrowRows({
      NROW("-5 B", "%Z", static_cast<int64_t>(-5)),
      NROW("-1.5 kB", "%Z", static_cast<int64_t>(-1536)),
      NROW("-0.4 kB", "%z", static_cast<int64_t>(-500)),
      NROW("-1023 B", "%Z", static_cast<int64_t>(-1023)),
      NROW("7.9 EB", "%Z", std::numeric_limits<int64_t>::max()),
      NROW("7.99 EB", "%#Z", std::numeric_limits<int64_t>::max()),
      NROW("-8.0 EB", "%Z", std::numeric_limits<int64_t>::min()),
      NROW("1.0 EB", "%Z", static_cast<int64_t>(1) << 60),  // count * 100 beyond 64 bits
  });
}

TEST_F(StrFormatSizes, UnitsComeFromTheTextTable) {
  // With an empty unit the number and the blank after it remain, so callers without the table get
  // "1.5 " and no error.
  ClearUnits();  // as in the overlay library, which never fills the table
  EXPECT_EQ("1.5 ", StrFormat("%Z", static_cast<int64_t>(1536)));
  EXPECT_EQ("1.5 |", StrFormat("%Z|", static_cast<int64_t>(1536)));
  // Entry 3 is the unit that 1536 prints with. A narrow result keeps only the low byte of each
  // character: 0x041A becomes 0x1A and 0x0431 becomes 0x31.
  TextTable[3] = L"\x041A\x0431";  // a translated unit is wide text
  EXPECT_EQ(L"1.5 \x041A\x0431", StrFormatW(L"%Z", static_cast<int64_t>(1536)));
  EXPECT_EQ("1.5 \x1A\x31", StrFormat("%Z", static_cast<int64_t>(1536)));  // low 8 bits
}

TEST_F(StrFormatSizes, WideFormats) {
  // A wide format changes only the output: "%U" and "%e" still take narrow texts, and "%hd" is
  // still a digest followed by the letter d.
  CheckWideRows({
      WROW(L"192.168.001.001     |", L"%-020I|", 0xC0A80101u),
      WROW(L"[::1]:443|192.168.1.1", L"%A|%a", &kV6, &kV4),
      WROW(L"2001:db8::1", L"%V", kDoc6),
      WROW(L"deadbeef000102030a0b0c0d10203040ffeeddccd", L"%hd", kDigest),
      WROW(L"0AFF", L"%B", &kTwoBytes),
      WROW(L"a%20b/c|%61%62", L"%U|%e", "a b/c", "ab"),
      WROW(L"1.50 kB|0.4 kB|1023 B", L"%#Z|%z|%Z", static_cast<int64_t>(1536), static_cast<int64_t>(500),
           static_cast<int64_t>(1023)),
  });
}

}  // namespace
