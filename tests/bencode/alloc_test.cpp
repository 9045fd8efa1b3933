// Memory behaviour of parse, write, dump, move and release, seen through the allocation hook: nothing leaks,
// release allocates nothing, and a failed allocation anywhere is either reported or survived.
#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"
#include "tests/common/allochook.h"
#include "util/string/strfmt.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// 200 keys, each with a string, every tenth with a list instead.
std::string ManyKeys() {
  std::string text = "d";
  for (int i = 0; i < 200; ++i) {
    char key[8];
    StrFormatToBuffer(key, sizeof key, "%03d", i);
    text += "3:";
    text += key;
    text += (i % 10 == 0) ? "li1e2:abe" : "5:value";
  }
  return text + "e";
}

std::string Nested(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += (i % 2 == 0) ? "l" : "d1:k";
  text += "3:end";
  for (size_t i = 0; i < depth; ++i) text += "e";
  return text;
}

struct Record {
  const char* name;
  std::string text;
};

std::vector<Record> Records() {
  return {
      {"list_holding_a_dictionary", "ld1:ai1eee"},
      {"nested_lists_and_dictionaries",
       "d4:listl1:a1:bl1:cd1:xi1eeee3:mapd1:kd1:vli1ei2eeee4:tail3:end5:emptyle2:eddee"},
      {"many_keys", ManyKeys()},
      {"alternating_depth_60", Nested(60)},
  };
}

BencEntity ParseOrFail(const std::string& text) {
  BencEntity value;
  EXPECT_TRUE(ParseString(text, &value)) << text;
  return value;
}

TEST(BencodeMemory, ParseLeaksNothingWhenAnyAllocationFails) {
  for (const Record& r : Records()) {
    const BencEntity expected = ParseOrFail(r.text);
    const int64_t before = allochook::LiveBlocks();
    uint64_t reported = 0;
    const uint64_t failures = allochook::ForEachFailingAllocation([&](uint64_t) {
      BencEntity value;
      try {
        if (ParseString(r.text, &value)) {
          EXPECT_TRUE(ValuesEqual(value, expected)) << r.name;  // survived: the whole value
        } else {
          ADD_FAILURE() << r.name << ": a failed allocation read as malformed input";
        }
      } catch (const std::bad_alloc&) {
        ++reported;
        EXPECT_EQ(value.kind, BencType::None) << r.name;
      }
    });
    EXPECT_GT(failures, 0u) << r.name;
    EXPECT_EQ(reported, failures) << r.name;
    EXPECT_EQ(allochook::LiveBlocks(), before) << r.name;
  }
}

TEST(BencodeMemory, ParsedValueReleasesEveryBlock) {
  for (const Record& r : Records()) {
    const int64_t before = allochook::LiveBlocks();
    {
      BencEntity value = ParseOrFail(r.text);
      EXPECT_GT(allochook::LiveBlocks(), before) << r.name;
    }
    EXPECT_EQ(allochook::LiveBlocks(), before) << r.name;
    // A malformed tail fails the parse after most of the value was built.
    BencEntity broken;
    EXPECT_FALSE(ParseString(r.text.substr(0, r.text.size() - 1), &broken)) << r.name;
    EXPECT_EQ(broken.kind, BencType::None) << r.name;
    EXPECT_EQ(allochook::LiveBlocks(), before) << r.name;
  }
}

TEST(BencodeMemory, WriteAndDumpLeakNothingWhenAnyAllocationFails) {
  using Writer = void (*)(ByteBuffer&, const BencEntity&);
  const struct {
    const char* name;
    Writer write;
  } writers[] = {
      {"Serialize", [](ByteBuffer& out, const BencEntity& v) { BencEntity::Serialize(out, v); }},
      {"ToJson", [](ByteBuffer& out, const BencEntity& v) { BencEntity::ToJson(out, v, kJsonModeText); }},
  };
  for (const Record& r : Records()) {
    const BencEntity value = ParseOrFail(r.text);
    for (const auto& w : writers) {
      ByteBuffer reference;
      w.write(reference, value);
      const int64_t before = allochook::LiveBlocks();
      const uint64_t failures = allochook::ForEachFailingAllocation([&](uint64_t) {
        ByteBuffer out;
        try {
          w.write(out, value);
          EXPECT_EQ(out.length, reference.length) << r.name << " " << w.name;
        } catch (const std::bad_alloc&) {
        }
      });
      EXPECT_GT(failures, 0u) << r.name << " " << w.name;
      EXPECT_EQ(allochook::LiveBlocks(), before) << r.name << " " << w.name;
    }
  }
}

// Each way a value is let go: none may allocate, so none can fail or throw when memory is exhausted.
TEST(BencodeMemory, ReleaseAndMovesAllocateNothing) {
  const struct {
    const char* name;
    // other: a non-empty list made before the failure is armed.
    void (*let_go)(BencEntity& value, BencEntity& other);
  } ways[] = {
      {"Destroy", [](BencEntity& v, BencEntity&) { v.Destroy(); }},
      {"destructor", [](BencEntity& v, BencEntity&) { BencEntity taken(std::move(v)); }},
      {"move_assignment_over_it", [](BencEntity& v, BencEntity& other) {
         v = std::move(other);
         v.Destroy();
       }},
      {"move_assignment_of_its_own_child", [](BencEntity& v, BencEntity&) {
         BencEntity* inner = v.Type() == BencType::List ? v.ElementAt(0) : &v.Dict()->begin()->second;
         v = std::move(*inner);
         v.Destroy();
       }},
  };
  for (const Record& r : Records()) {
    for (const auto& way : ways) {
      const int64_t before = allochook::LiveBlocks();
      BencEntity other = ParseOrFail("l1:xe");
      BencEntity value = ParseOrFail(r.text);
      allochook::Reset();
      allochook::FailAllocation(1);
      way.let_go(value, other);
      const uint64_t made = allochook::Allocations();
      allochook::Reset();
      EXPECT_EQ(made, 0u) << r.name << " " << way.name;
      EXPECT_EQ(value.kind, BencType::None) << r.name << " " << way.name;
      other.Destroy();
      EXPECT_EQ(allochook::LiveBlocks(), before) << r.name << " " << way.name;
    }
  }
}

// Deep and wide values, and a generated list holding a produced container, go the same way.
void ProduceList(void*, uint64_t index, BencEntity* out) {
  std::string text = "l" + std::to_string(index) + ":" + std::string(index, 'x') + "d1:al1:beee";
  ParseString(text, out);
}

TEST(BencodeMemory, DeepWideAndGeneratedValuesReleaseWithoutAllocating) {
  std::string wide = "l";
  for (int i = 0; i < 10000; ++i) wide += "ld1:ai1eee";
  wide += "e";
  const std::string deep = std::string(100000, 'l') + std::string(100000, 'e');
  for (const std::string* text : std::vector<const std::string*>{&wide, &deep}) {
    const int64_t before = allochook::LiveBlocks();
    BencEntity value = ParseOrFail(*text);
    allochook::Reset();
    allochook::FailAllocation(1);
    value.Destroy();
    EXPECT_EQ(allochook::Allocations(), 0u);
    allochook::Reset();
    EXPECT_EQ(allochook::LiveBlocks(), before);
  }

  const int64_t before = allochook::LiveBlocks();
  BencEntity generated;
  generated.MakeGeneratedList(ProduceList, nullptr, 3);
  ASSERT_EQ(generated.ElementAt(2)->Type(), BencType::List);
  allochook::Reset();
  allochook::FailAllocation(1);
  generated.Destroy();
  EXPECT_EQ(allochook::Allocations(), 0u);
  allochook::Reset();
  EXPECT_EQ(allochook::LiveBlocks(), before);
}

}  // namespace
