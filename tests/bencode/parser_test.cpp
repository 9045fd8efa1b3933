#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Parse results, each shown as the bencode text of the value (the writer is tested on its own).
struct ParseCase {
  const char* name;
  std::string input;
  bool ok;
  std::string value;   // Serialize of the result
  size_t consumed;     // offset of the result position
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ParsesOrFailsCleanly) {
  const ParseCase& c = GetParam();
  BencEntity value;
  value.MakeList();  // a previous value is released by the parse either way
  size_t consumed = 0;
  const bool ok = ParseString(c.input, &value, &consumed);
  ASSERT_EQ(ok, c.ok);
  if (!c.ok) {
    EXPECT_EQ(value.kind, BencType::None);
    EXPECT_EQ(value.payload, 0u);
    return;
  }
  EXPECT_EQ(consumed, c.consumed);
  EXPECT_EQ(SerializeToString(value), c.value);
}

const ParseCase kParseCases[] = {
    {"Dict", "d1:ai1ee", true, "d1:ai1ee", 8},
    {"TrailingBytesNotRead", "d1:ai1eeXYZ", true, "d1:ai1ee", 8},
    {"EmptyList", "le", true, "le", 2},
    {"EmptyDict", "de", true, "de", 2},
    {"NestedContainers", "ld1:ali1eee3:xyze", true, "ld1:ali1eee3:xyze", 17},
    {"IntegerForms", "li-0ei007eiei-ee", true, "li0ei7ei0ei0ee", 16},
    {"IntegerAboveRange", "li99999999999999999999ee", true, "li9223372036854775807ee", 24},
    {"IntegerBelowRange", "li-99999999999999999999ee", true, "li-9223372036854775808ee", 25},
    {"IntegerLimitsExact", "li9223372036854775807ei-9223372036854775808ee", true,
     "li9223372036854775807ei-9223372036854775808ee", 45},
    {"IntegerWithoutClosingE", "li5i6ee", true, "li5ei6ee", 7},
    {"IntegerEndsAtEndOfInputInsideList", "li5", false, "", 0},
    {"LeadingZerosInLength", "l003:abce", true, "l3:abce", 9},
    {"EmptyString", "l0:e", true, "l0:e", 4},
    {"StringWithNul", std::string("l3:a\0be", 7), true, std::string("l3:a\0be", 7), 7},
    {"KeysSorted", "d1:b0:1:a0:2:ab0:e", true, "d1:a0:2:ab0:1:b0:e", 18},
    {"BytesInStringAreNotTokens", "l2:dee", true, "l2:dee", 6},
    // The top-level value must be a list or a dictionary.
    {"Empty", "", false, "", 0},
    {"TopInteger", "i5e", false, "", 0},
    {"TopString", "3:abc", false, "", 0},
    {"TopEnd", "e", false, "", 0},
    {"TopGarbage", "x", false, "", 0},
    // Input that ends inside a container.
    {"UnclosedList", "l", false, "", 0},
    {"UnclosedNestedList", "lle", false, "", 0},
    {"KeyAtEnd", "d1:a", false, "", 0},
    {"KeyWithoutValue", "d1:ae", false, "", 0},
    {"KeyNotString", "di1ei2ee", false, "", 0},
    {"ListKey", "dlei1ee", false, "", 0},
    {"RepeatedKey", "d1:ai1e1:ai2ee", false, "", 0},
    {"RepeatedKeyNested", "d1:xd1:ai1e1:ai2eee", false, "", 0},
    {"SameKeyInTwoDicts", "d1:xd1:ai1ee1:yd1:ai2eee", true, "d1:xd1:ai1ee1:yd1:ai2eee", 24},
    {"ErrorTokenInList", "li1eXe", false, "", 0},
    {"ErrorTokenAsValue", "d1:aXe", false, "", 0},
    {"StringLongerThanInput", "l5:abce", false, "", 0},
    {"StringThenEndOfInput", "l3:abc", false, "", 0},
    {"LengthWithoutColon", "l3", false, "", 0},
    {"LengthWithBadByte", "l3x:abce", false, "", 0},
    // A length that wraps around in 64 bits (2^64 + 3) must not pass as 3.
    {"LengthWrapsAround", "l18446744073709551619:abce", false, "", 0},
    {"LengthAtLeast2Pow31", "l2147483648:abce", false, "", 0},
    {"KeyLengthAtLeast2Pow31", "d2147483648:ai1ee", false, "", 0},
    // An integer's digits followed by ":" is a malformed record.
    {"IntegerThenColonInList", "li5:3:abce", false, "", 0},
    {"IntegerThenColonAsValue", "d1:ai5:e", false, "", 0},
    {"IntegerThenColonAtEnd", "li5:", false, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Bencode, ParseTable, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(BencodeParse, ParsedIntegersAndStrings) {
  BencEntity value;
  ASSERT_TRUE(ParseString("li-5e3:abce", &value));
  BencList* list = value.List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->items[0].kind, BencType::ParsedInteger);
  EXPECT_EQ(list->items[0].Integer(), -5);
  const ByteBuffer* text = list->items[1].String();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->length, 3u);
  EXPECT_EQ(text->data[3], 0);  // the policy's copy ends with a NUL
  EXPECT_FALSE(text->borrowed);
}

TEST(BencodeParse, EmptyStringHasItsNul) {
  BencEntity value;
  ASSERT_TRUE(ParseString("l0:e", &value));
  const ByteBuffer* text = value.List()->items[0].String();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->length, 0u);
  ASSERT_NE(text->data, nullptr);
  EXPECT_EQ(text->data[0], 0);
}

TEST(BencodeParse, ListStorage) {
  BencEntity value;
  ASSERT_TRUE(ParseString("le", &value));
  EXPECT_EQ(value.List()->items, nullptr);
  EXPECT_EQ(value.List()->capacity, 0u);

  // 17 elements grow the storage to 32; the end trims it back to the count.
  std::string text = "l";
  for (int i = 0; i < 17; ++i) text += "i1e";
  text += "e";
  ASSERT_TRUE(ParseString(text, &value));
  EXPECT_EQ(value.List()->count, 17u);
  EXPECT_EQ(value.List()->capacity, 17u);

  ASSERT_TRUE(ParseString("li1ei2ee", &value));
  EXPECT_EQ(value.List()->capacity, 16u);
}

TEST(BencodeParse, KeysWithNulAreOrderedAndFound) {
  BencEntity value;
  // "a" NUL "b" and "a" NUL "c" have the same length and agree up to the NUL: the same key.
  EXPECT_FALSE(ParseString(Bytes("d3:a\0bi1e3:a\0ci2ee"), &value));
  // "a" and "a" NUL "b" differ in length: two keys, the shorter first.
  ASSERT_TRUE(ParseString(Bytes("d3:a\0bi2e1:ai1ee"), &value));
  ASSERT_EQ(value.Dict()->size(), 2u);
  EXPECT_EQ(value.Dict()->begin()->first.length, 1u);
  ASSERT_NE(value.Find("a"), nullptr);
  EXPECT_EQ(value.Find("a")->Integer(), 1);
}

TEST(BencodeParse, ReleaseLeavesNoneAndIsRepeatable) {
  BencEntity value;
  ASSERT_TRUE(ParseString("d1:ald1:b3:xyzeee", &value));
  value.Destroy();
  EXPECT_EQ(value.kind, BencType::None);
  EXPECT_EQ(value.payload, 0u);
  value.Destroy();
  EXPECT_EQ(value.kind, BencType::None);
}

TEST(BencodeParse, MoveLeavesSourceNone) {
  BencEntity source;
  ASSERT_TRUE(ParseString("l1:ae", &source));
  BencEntity target(std::move(source));
  EXPECT_EQ(source.kind, BencType::None);
  EXPECT_EQ(target.kind, BencType::List);

  // Moving a value's own child over it keeps the child alive.
  BencEntity outer;
  ASSERT_TRUE(ParseString("d1:ald1:b1:ceee", &outer));
  outer = std::move(*outer.Find("a"));
  ASSERT_EQ(outer.kind, BencType::List);
  EXPECT_EQ(SerializeToString(outer), "ld1:b1:cee");
}

TEST(BencodeParse, NullAndReversedRanges) {
  BencEntity value;
  EXPECT_EQ(BencEntity::Parse(nullptr, &value, nullptr), nullptr);
  const uint8_t text[] = "le";
  EXPECT_EQ(BencEntity::Parse(text + 2, &value, text), nullptr);
  EXPECT_EQ(BencEntity::Parse(text, nullptr, text + 2), nullptr);
  EXPECT_EQ(value.kind, BencType::None);
}

// Tokens one by one, with data and length.
TEST(BencodeTokenizer, Tokens) {
  const std::string text = "i-12e3:abcldeX";
  GuardedInput input(text);
  BencParser parser(input.begin(), input.end());
  const uint8_t* data = nullptr;
  uint64_t length = 99;

  EXPECT_EQ(parser.NextToken(data, length), BencToken::Integer);
  EXPECT_EQ(data, input.begin() + 1);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(parser.NextToken(data, length), BencToken::String);
  EXPECT_EQ(data, input.begin() + 7);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(parser.NextToken(data, length), BencToken::ListStart);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(parser.NextToken(data, length), BencToken::DictStart);
  EXPECT_EQ(parser.NextToken(data, length), BencToken::End);
  EXPECT_EQ(parser.NextToken(data, length), BencToken::Error);
  EXPECT_EQ(parser.cursor, input.end());  // the bad byte stays consumed
  length = 5;
  EXPECT_EQ(parser.NextToken(data, length), BencToken::EndOfInput);
  EXPECT_EQ(length, 0u);

  parser.cursor = input.end() + 1;
  EXPECT_EQ(parser.NextToken(data, length), BencToken::Error);
}

TEST(BencodeTokenizer, IntegerAtEndOfInput) {
  const struct {
    std::string text;
    uint64_t length;
  } cases[] = {{"i", 0}, {"i-", 1}, {"i12", 2}, {"i-12", 3}};
  for (const auto& c : cases) {
    GuardedInput input(c.text);
    BencParser parser(input.begin(), input.end());
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    EXPECT_EQ(parser.NextToken(data, length), BencToken::Integer) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
    EXPECT_EQ(parser.cursor, input.end()) << c.text;
  }
}

// A length prefix of 2^31 or more over a range that really holds that many bytes: only the
// first page exists, so a parse that tried to copy the string would fault.
TEST(BencodeTokenizer, LengthOf2Pow31FailsWithoutTouchingTheBytes) {
  const uint64_t span = (uint64_t{1} << 31) + 0x10000;
  uint8_t* block = nullptr;
  if (span <= SIZE_MAX) {
    block = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, static_cast<size_t>(span), MEM_RESERVE, PAGE_NOACCESS));
  }
  if (block == nullptr) {
    GTEST_SKIP() << "no free address range of 2^31 bytes in this process (a 32-bit process "
                    "without large address space has 2 GB in all)";
  }
  ASSERT_NE(VirtualAlloc(block, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  const char* const prefixes[] = {"l2147483648:", "d2147483648:", "l4294967296:", "l2147483649:"};
  for (const char* prefix : prefixes) {
    std::memcpy(block, prefix, std::strlen(prefix));
    BencEntity value;
    EXPECT_EQ(BencEntity::Parse(block, &value, block + span), nullptr) << prefix;
    EXPECT_EQ(value.kind, BencType::None);

    BencParser parser(block + 1, block + span);
    const uint8_t* data = nullptr;
    uint64_t length = 0;
    EXPECT_EQ(parser.NextToken(data, length), BencToken::Error) << prefix;
  }
  VirtualFree(block, 0, MEM_RELEASE);
}

// A policy that keeps integers as their text, and counts what it was asked for.
class TextIntegerPolicy : public BencEntity::AllocateMemRegime {
 public:
  bool KeepIntegerAsText() override { return true; }
};

TEST(BencodeParse, PolicyKeepsIntegersAsText) {
  const std::string text = "li-42ee";
  GuardedInput input(text);
  BencParser parser(input.begin(), input.end());
  TextIntegerPolicy policy;
  BencEntity value;
  ASSERT_TRUE(value.ParseTokens(parser, policy));
  BencEntity& element = value.List()->items[0];
  ASSERT_EQ(element.kind, BencType::IntegerText);
  const ByteBuffer* digits = reinterpret_cast<const ByteBuffer*>(static_cast<uintptr_t>(element.payload));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(digits->data), static_cast<size_t>(digits->length)), "-42");
  // Neither the writer nor the dump print such a value.
  EXPECT_EQ(SerializeToString(value), "le");
  EXPECT_EQ(JsonToString(value), "[  ]");
}

TEST(BencodeParse, SetFromTokenRefusesNonValueTokens) {
  BencEntity::AllocateMemRegime policy;
  BencEntity value;
  value.MakeList();
  const BencToken refused[] = {BencToken::Error, BencToken::End, BencToken::EndOfInput};
  for (BencToken token : refused) {
    EXPECT_FALSE(value.SetFromToken(token, nullptr, 0, policy));
    EXPECT_EQ(value.kind, BencType::List);
  }
}

// A tokenizer that hands out a script of tokens, to reach what BencParser never produces.
class ScriptedParser : public IBencParser {
 public:
  explicit ScriptedParser(std::vector<BencToken> tokens) : tokens_(std::move(tokens)) {}
  BencToken NextToken(const uint8_t*& data, uint64_t& length) override {
    static const uint8_t kText[] = "k";
    data = kText;
    length = 1;
    return next_ < tokens_.size() ? tokens_[next_++] : BencToken::EndOfInput;
  }

 private:
  std::vector<BencToken> tokens_;
  size_t next_ = 0;
};

TEST(BencodeParse, UnknownTokenFailsTheParse) {
  BencEntity::AllocateMemRegime policy;
  ScriptedParser parser({BencToken::ListStart, static_cast<BencToken>(7), BencToken::End});
  BencEntity value;
  EXPECT_FALSE(value.ParseTokens(parser, policy));
  EXPECT_EQ(value.kind, BencType::None);
}

}  // namespace
