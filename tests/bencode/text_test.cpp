/*
 * Checks the conversion between UTF-16 and the UTF-8 bytes held in a string value: SetStringW
 * encodes and GetStringW decodes. Helpers read and write the raw bytes directly, so either
 * direction can be tested without relying on the other. Malformed text must be replaced while its
 * surroundings stay, and a NUL ends the decoded text.
 */
#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string BytesOf(const BencEntity& value) {
  // The pointer is used unchecked, so value must be a string. Taking the size from length keeps
  // bytes after a NUL.
  const ByteBuffer* bytes = value.String();
  return std::string(reinterpret_cast<const char*>(bytes->data), static_cast<size_t>(bytes->length));
}

BencEntity StringFromBytes(const std::string& bytes) {
  BencEntity value;
  value.MakeString();
  value.String()->Assign(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return value;
}

// Builds UTF-16 by hand. U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give D83D and its low
// ten bits 0x200 give DE00.
void AppendCodePoint(std::wstring& text, uint32_t cp) {
  if (cp < 0x10000) {
    text += static_cast<wchar_t>(cp);
  } else {
    cp -= 0x10000;
    text += static_cast<wchar_t>(0xD800 + (cp >> 10));
    text += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Every scalar value from U+0001 to U+10FFFF (surrogates excluded) survives the round trip.
TEST(BencodeText, EveryCodePointRoundTrips) {
  std::wstring all;
  std::string expected;
  // Starts at 1 because SetStringW gets a NUL-terminated pointer, and a zero would end the text
  // there.
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    AppendCodePoint(all, cp);
    // The expected bytes are worked out here, apart from the code under test. U+00E9 takes the
    // two-byte branch: C0 | 3 is C3 and 80 | 29 is A9.
    if (cp < 0x80) {
      expected += static_cast<char>(cp);
    } else if (cp < 0x800) {
      expected += static_cast<char>(0xC0 | (cp >> 6));
      expected += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      expected += static_cast<char>(0xE0 | (cp >> 12));
      expected += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      expected += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      expected += static_cast<char>(0xF0 | (cp >> 18));
      expected += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      expected += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      expected += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  BencEntity value;
  value.MakeString();
  value.SetStringW(all.c_str());
  EXPECT_TRUE(BytesOf(value) == expected);
  EXPECT_EQ(value.String()->data[value.String()->length], 0);
  EXPECT_TRUE(value.GetStringW() == all);
}

TEST(BencodeText, SetStringWReplacesOldBytes) {
  BencEntity value = StringFromBytes("old bytes");
  value.SetStringW(L"\x00e9");
  EXPECT_EQ(BytesOf(value), "\xc3\xa9");
  // Null and empty text both leave an empty string value rather than none, so it is still written
  // as 0:.
  value.SetStringW(nullptr);
  EXPECT_EQ(value.String()->length, 0u);
  EXPECT_EQ(value.GetStringW(), L"");
  value.SetStringW(L"");
  EXPECT_EQ(value.String()->length, 0u);
  EXPECT_EQ(SerializeToString(value), "0:");
}

// An unpaired surrogate becomes U+FFFD (EF BF BD); the text around it is kept whole.
TEST(BencodeText, UnpairedSurrogateIsReplacedNotTruncated) {
  // Literals are split before b, a hex digit that would otherwise extend the escape. DC00 before
  // D800 is the wrong order for a pair, so it gives two replacements.
  const struct {
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"C:\\a\xD800" L"b.txt", "C:\\a\xEF\xBF\xBD" "b.txt"},
      {L"C:\\a\xDC00" L"b", "C:\\a\xEF\xBF\xBD" "b"},
      {L"C:\\end\xD83D", "C:\\end\xEF\xBF\xBD"},
      {L"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {L"ok\xD83D\xDE00", "ok\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    BencodedDict message;
    BencEntity* path = message.SetPath(c.text);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(BytesOf(*path), c.bytes);
    EXPECT_EQ(SerializeToString(message),
              "d4:path" + std::to_string(c.bytes.size()) + ":" + c.bytes + "e");
  }
}

// Invalid UTF-8 is replaced with U+FFFD, never rejected: the valid text around it stays.
TEST(BencodeText, InvalidUtf8IsReplaced) {
  // In order: a byte never used in UTF-8, a lone continuation byte, two cut sequences, an overlong
  // form, an encoded surrogate, a value above U+10FFFF, and two more unused bytes.
  const std::string invalid[] = {
      "\xff", "\x80", "\xc3", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xfe\xfe",
  };
  for (const std::string& bad : invalid) {
    BencEntity value = StringFromBytes("a" + bad + "b");
    const std::wstring text = value.GetStringW();
    // The minimum of 3 is a, one replacement and b; how many replacements a bad sequence yields is
    // left open.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.front(), L'a');
    EXPECT_EQ(text.back(), L'b');
    for (size_t i = 1; i + 1 < text.size(); ++i) EXPECT_EQ(text[i], 0xFFFD) << i;
  }
}

TEST(BencodeText, GetStringWStopsAtNul) {
  EXPECT_EQ(StringFromBytes(Bytes("ab\0cd")).GetStringW(), L"ab");
  EXPECT_EQ(StringFromBytes(Bytes("\0cd")).GetStringW(), L"");
  EXPECT_EQ(StringFromBytes("").GetStringW(), L"");
  // An integer's payload is a number, not a buffer, so asking for its text must give an empty
  // string.
  BencEntity integer;
  integer.kind = BencType::Integer;
  integer.payload = 5;
  EXPECT_EQ(integer.GetStringW(), L"");
}

}  // namespace
