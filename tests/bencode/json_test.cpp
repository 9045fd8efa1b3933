/*
 * Parses bencode text with ParseString, dumps the value with JsonToString and compares the exact
 * JSON, spacing included. A table covers layout, escaping and the mode chosen by a key. Direct
 * tests cover what the table cannot express: kinds set by hand, modes passed in by the caller, and
 * JsonEscapeString on its own.
 */
#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct JsonCase {
  const char* name;
  std::string bencode;  // parsed, then dumped with mode 0
  std::string json;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on
// failure instead of the struct's raw bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

class JsonTable : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonTable, Dumps) {
  const JsonCase& c = GetParam();
  BencEntity value;
  ASSERT_TRUE(ParseString(c.bencode, &value));
  EXPECT_EQ(JsonToString(value), c.json);
}

// Hex output has no zero padding per byte: 0A FF gives AFF and 01 gives 1. Literals are split
// after a hex escape because a following digit, or a letter from a to f, would be read as part of
// it.
const JsonCase kJsonCases[] = {
    {"IntegerUnderKey", "d1:ai1ee", "{ \"a\": 1 }"},
    {"EmptyContainers", "ldelee", "[ {  }, [  ] ]"},
    {"Separators", "d1:ai-1e1:bli2ei3eee", "{ \"a\": -1, \"b\": [ 2, 3 ] }"},
    {"QuoteEscaped", "d1:a3:x\"ye", "{ \"a\": \"x\\\"y\" }"},
    {"Utf8Unchanged", "d1:a2:\xc3\xa9" "e", "{ \"a\": \"\xc3\xa9\" }"},
    {"ControlBytes", Bytes("l1:\x01" "7:\x08\x09\x0a\x0c\x0d\\\x1b" "1:\0e"),
     "[ \"\\u0001\", \"\\b\\t\\n\\f\\r\\\\\\u001b\", \"\\u0000\" ]"},
    {"HexKey", "d4:hash2:\x0a\xff" "e", "{ \"hash\": \"AFF\" }"},
    {"HexKeysAll", "d1:p1:\x01" "2:pk1:\x10" "5:owner1:ze",
     "{ \"owner\": \"7A\", \"p\": \"1\", \"pk\": \"10\" }"},
    {"HexKeyEmptyString", "d3:sig0:e", "{ \"sig\": \"\" }"},
    {"ListUnderHexKeyIsText", "d4:hashl1:\x0a" "ee", "{ \"hash\": [ \"\\n\" ] }"},
    {"IntegerUnderHexKey", "d4:hashi10ee", "{ \"hash\": 10 }"},
    {"NestedDictUsesItsOwnKeys", "d4:hashd1:a1:\x01" "4:peer1:\x01" "ee",
     "{ \"hash\": { \"a\": \"\\u0001\", \"peer\": \"1\" } }"},
    {"KeyModeIsCaseSensitive", "d4:Hash1:\x01" "e", "{ \"Hash\": \"\\u0001\" }"},
    {"KeyModeStopsAtNul", Bytes("d6:hash\0x1:\x01" "e"), "{ \"hash\\u0000x\": \"1\" }"},
    {"KeyEscaped", "d3:a\"bi1ee", "{ \"a\\\"b\": 1 }"},
    {"SecretMasked", "d6:secret7:hunter2e", "{ \"secret\": \"***\" }"},
};

INSTANTIATE_TEST_SUITE_P(Bencode, JsonTable, ::testing::ValuesIn(kJsonCases),
                         [](const ::testing::TestParamInfo<JsonCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs unique names, so a new case name must fit both rules.
                           return std::string(info.param.name);
                         });

// Nothing a "secret" holds may appear in the dump, whatever its kind or nesting.
TEST(BencodeJson, SecretNeverPrinted) {
  // The text sits in turn in a string, a list element, a dictionary's value and a dictionary's
  // key, then in a secret below an outer dictionary and an outer list. The mask replaces the whole
  // value, so one expected text fits all six.
  const char* const records[] = {
      "d6:secret9:TOPSECRETe",
      "d6:secretl9:TOPSECRETee",
      "d6:secretd1:k9:TOPSECRETee",
      "d6:secretd9:TOPSECRETi1eee",
      "d1:ad6:secret9:TOPSECRETee",
      "ld6:secret9:TOPSECRETee",
  };
  for (const char* record : records) {
    BencEntity value;
    ASSERT_TRUE(ParseString(record, &value)) << record;
    const std::string json = JsonToString(value);
    EXPECT_EQ(json.find("TOPSECRET"), std::string::npos) << json;
    EXPECT_NE(json.find("\"secret\": \"***\""), std::string::npos) << json;
  }
  BencEntity secretWithNul;
  // The key mode is chosen from the key up to its NUL, so this key must be masked just as secret
  // is.
  ASSERT_TRUE(ParseString(Bytes("d8:secret\0x9:TOPSECRETe"), &secretWithNul));
  EXPECT_EQ(JsonToString(secretWithNul).find("TOPSECRET"), std::string::npos);
}

TEST(BencodeJson, TopLevelModes) {
  BencEntity value;
  ASSERT_TRUE(ParseString("l2:\x0a\xff" "e", &value));
  // No key chooses a mode for a value dumped on its own, so the caller's argument decides: 0A FF
  // comes out as text, as AFF or as the mask.
  BencEntity& text = value.List()->items[0];
  EXPECT_EQ(JsonToString(text, kJsonModeText), "\"\\n\xff\"");
  EXPECT_EQ(JsonToString(text, kJsonModeHex), "\"AFF\"");
  EXPECT_EQ(JsonToString(text, kJsonModeMasked), "\"***\"");
  EXPECT_EQ(JsonToString(value, kJsonModeMasked), "\"***\"");
}

TEST(BencodeJson, OtherKinds) {
  BencEntity value;
  value.kind = BencType::Boolean;
  value.payload = 2;
  EXPECT_EQ(JsonToString(value), "true");
  value.payload = 0;
  EXPECT_EQ(JsonToString(value), "false");
  value.kind = BencType::Integer;
  // The payload is unsigned, so -9 is stored as its two's complement bits and must be read back as
  // signed.
  value.payload = static_cast<uint64_t>(int64_t{-9});
  EXPECT_EQ(JsonToString(value), "-9");
  value.kind = BencType::None;
  value.payload = 0;
  EXPECT_EQ(JsonToString(value), "");
}

TEST(BencodeJson, EscapeString) {
  const struct {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"\"", "\"\\\"\""},
      {"a\x7f\x80z", "\"a\x7f\x80z\""},
      {"\x1f", "\"\\u001f\""},
      {"\\\\", "\"\\\\\\\\\""},
  };
  for (const auto& c : cases) {
    ByteBuffer out;
    JsonEscapeString(out, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length)), c.json);
  }
  ByteBuffer out;
  // A null pointer counts as empty text even with a length of 5.
  JsonEscapeString(out, nullptr, 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length)), "\"\"");
}

TEST(BencodeJson, EveryHexKeyPrintsHex) {
  const char* const names[] = {"share", "peer", "tree_hash", "pieces_hash", "hash",
                               "pk",    "p",    "sig",       "owner",       "have_pieces_hash"};
  for (const char* name : names) {
    const std::string key(name);
    BencEntity value;
    ASSERT_TRUE(ParseString("d" + std::to_string(key.size()) + ":" + key + "2:\x01\xab" "e", &value));
    EXPECT_EQ(JsonToString(value), "{ \"" + key + "\": \"1AB\" }");
  }
}

}  // namespace
