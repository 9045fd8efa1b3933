#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// A million levels: any walk that recursed once per level would exhaust the thread's stack.
constexpr size_t kDepth = 1000000;

std::string DeepList(size_t depth) { return std::string(depth, 'l') + std::string(depth, 'e'); }

// depth dictionaries, each holding the next under "a", the innermost holding an empty list.
std::string DeepDicts(size_t depth) {
  std::string text;
  text.reserve(depth * 5 + 2);
  for (size_t i = 0; i < depth; ++i) text += "d1:a";
  text += "le";
  text.append(depth, 'e');
  return text;
}

TEST(BencodeDeep, MillionNestedListsParseWriteDumpAndRelease) {
  const std::string text = DeepList(kDepth);
  BencEntity value;
  size_t consumed = 0;
  ASSERT_TRUE(ParseString(text, &value, &consumed));
  EXPECT_EQ(consumed, text.size());

  EXPECT_TRUE(SerializeToString(value) == text);

  const std::string json = JsonToString(value);
  EXPECT_EQ(json.size(), kDepth * 4);
  EXPECT_EQ(json.compare(0, 4, "[ [ "), 0);
  EXPECT_EQ(json.compare(json.size() - 4, 4, " ] ]"), 0);

  value.Destroy();
  EXPECT_EQ(value.kind, BencType::None);
}

TEST(BencodeDeep, MillionNestedListsInsideADictionary) {
  const std::string text = "d1:k" + DeepList(kDepth) + "e";
  BencEntity value;
  ASSERT_TRUE(ParseString(text, &value));
  EXPECT_TRUE(SerializeToString(value) == text);
  EXPECT_EQ(JsonToString(value).size(), kDepth * 4 + 9);  // { "k": ... }
  // Released by the destructor at the end of the scope.
}

TEST(BencodeDeep, MillionNestedDictionaries) {
  const std::string text = DeepDicts(kDepth);
  BencEntity value;
  ASSERT_TRUE(ParseString(text, &value));
  EXPECT_TRUE(SerializeToString(value) == text);
  const std::string json = JsonToString(value);
  EXPECT_EQ(json.compare(0, 14, "{ \"a\": { \"a\": "), 0);

  // Moving the deep value around and over itself releases through the same flat walk.
  BencEntity moved(std::move(value));
  EXPECT_EQ(value.kind, BencType::None);
  BencEntity other;
  ASSERT_TRUE(ParseString(DeepList(kDepth), &other));
  other = std::move(moved);  // releases the deep list held before
  EXPECT_EQ(other.kind, BencType::Dict);
}

TEST(BencodeDeep, DeepInputThatEndsEarlyFailsAndIsReleased) {
  const std::string text = std::string(kDepth, 'l') + std::string(kDepth - 1, 'e');
  BencEntity value;
  EXPECT_FALSE(ParseString(text, &value));
  EXPECT_EQ(value.kind, BencType::None);

  const std::string dicts = DeepDicts(kDepth);
  EXPECT_FALSE(ParseString(dicts.substr(0, dicts.size() - 1), &value));
  EXPECT_EQ(value.kind, BencType::None);
}

}  // namespace
