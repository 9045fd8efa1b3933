#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Valid records of the kinds the system reads and writes, and some of every token kind.
const std::vector<std::string>& Seeds() {
  static const std::vector<std::string> seeds = {
      "d10:gvp_statusi55e8:gvp_typei2ee",
      "d31:disable_remove_from_all_devicesi0e4:modei1e5:owner5:alice4:typei2ee",
      "d6:actioni3e4:lasti1e4:path10:C:\\A\\f.txte",
      "d6:actioni7e5:filesl10:C:\\A\\f.txt5:D:\\\xc3\xa9" "e4:lasti1ee",
      "li-0ei007eiei-ei9223372036854775807ei-9223372036854775808ee",
      "d1:ald1:bl1:cd1:di-1eeeee1:e0:e",
      Bytes("d3:a\0bi1e1:al3:\0\0\0e4:hash2:\x0a\xff" "6:secret3:xyze"),
      "lllleeeldeeleld0:lleeeee",
      "d1:b0:1:a0:2:ab0:e",
  };
  return seeds;
}

// Bytes that matter to the grammar come up more often than chance would give them.
uint8_t RandomByte(std::mt19937& rng) {
  static const char kGrammar[] = "0123456789ilde:-";
  if (rng() % 2 == 0) return static_cast<uint8_t>(kGrammar[rng() % (sizeof kGrammar - 1)]);
  return static_cast<uint8_t>(rng() & 0xFF);
}

std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string text = seed;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 6) {
      case 0:  // replace a byte
        if (at < text.size()) text[at] = static_cast<char>(RandomByte(rng));
        break;
      case 1:  // insert a byte
        text.insert(at, 1, static_cast<char>(RandomByte(rng)));
        break;
      case 2:  // delete a byte
        if (at < text.size()) text.erase(at, 1);
        break;
      case 3:  // truncate
        text.resize(at);
        break;
      case 4: {  // duplicate a slice in place
        if (at < text.size()) {
          const size_t n = 1 + rng() % (text.size() - at);
          text.insert(at, text.substr(at, n));
        }
        break;
      }
      default: {  // splice in part of another seed
        const std::string& other = Seeds()[rng() % Seeds().size()];
        const size_t from = rng() % other.size();
        text.insert(at, other.substr(from, 1 + rng() % (other.size() - from)));
        break;
      }
    }
  }
  return text;
}

// Mutated and truncated records, each at the very end of readable memory: they parse or fail
// cleanly, never read past their end, and whatever parses is written back to bytes that parse to
// an equal value.
TEST(BencodeFuzz, MutatedRecordsParseOrFailCleanly) {
  std::mt19937 rng(20240611u);
  int parsed = 0;
  for (int round = 0; round < 40000; ++round) {
    const std::string& seed = Seeds()[round % Seeds().size()];
    const std::string text = (round % 5 == 0) ? seed.substr(0, rng() % (seed.size() + 1)) : Mutate(seed, rng);

    GuardedInput input(text);
    BencEntity value;
    const uint8_t* result = BencEntity::Parse(input.begin(), &value, input.end());
    if (result == nullptr) {
      ASSERT_EQ(value.kind, BencType::None) << round;
      continue;
    }
    ++parsed;
    ASSERT_GE(result, input.begin() + 2) << round;
    ASSERT_LE(result, input.end()) << round;

    const std::string written = SerializeToString(value);
    BencEntity back;
    size_t consumed = 0;
    ASSERT_TRUE(ParseString(written, &back, &consumed)) << "round " << round;
    EXPECT_EQ(consumed, written.size()) << round;
    ASSERT_TRUE(ValuesEqual(value, back)) << "round " << round;
    // Writing is canonical: the second value writes the same bytes.
    EXPECT_TRUE(SerializeToString(back) == written) << round;
    JsonToString(value);  // the dump walks every kind the parser makes
  }
  // The mutations must leave enough records valid for the round trip to mean something.
  EXPECT_GT(parsed, 2000);
}

// Every proper prefix of every seed fails; the whole seed parses to its end.
TEST(BencodeFuzz, EveryTruncationFails) {
  for (const std::string& seed : Seeds()) {
    for (size_t n = 0; n < seed.size(); ++n) {
      GuardedInput input(seed.substr(0, n));
      BencEntity value;
      EXPECT_EQ(BencEntity::Parse(input.begin(), &value, input.end()), nullptr) << seed << " @" << n;
      EXPECT_EQ(value.kind, BencType::None);
    }
    BencEntity whole;
    size_t consumed = 0;
    ASSERT_TRUE(ParseString(seed, &whole, &consumed)) << seed;
    EXPECT_EQ(consumed, seed.size());
  }
}

}  // namespace
