/*
 * Builds values through the setters, by hand or from a generator callback, and compares the bytes
 * SerializeToString writes for them. Dictionaries come out in key order whatever the order of
 * insertion, and kinds with no bencode form are written as nothing. The last test parses records
 * instead and checks that Find, GetStatus and GetOwner answer with a default when a key is absent
 * or holds another kind.
 */
#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/bencode/bencode_testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

namespace {

BencEntity MakeString(const std::string& bytes) {
  BencEntity value;
  value.MakeString();
  value.String()->Assign(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return value;
}

// Sets the fields without allocating, so use it just for kinds whose payload is the number itself;
// a kind that keeps a pointer there would be given a false address.
BencEntity MakeRaw(BencType kind, uint64_t payload) {
  BencEntity value;
  value.kind = kind;
  value.payload = payload;
  return value;
}

TEST(BencodeWriter, CommandMessage) {
  BencodedDict message;
  message.SetInt("action", 3);
  message.SetPath(L"C:\\a");
  message.SetInt("last", 1);
  // Path was set before last but is written after it, because keys are sorted.
  EXPECT_EQ(SerializeToString(message), "d6:actioni3e4:lasti1e4:path4:C:\\ae");
}

TEST(BencodeWriter, ShareMessageWithFileList) {
  BencodedDict message;
  message.SetInt("action", 7);
  message.SetInt("last", 1);
  BencEntity files;
  files.MakeList();
  // Insert takes over the moved list and returns the entry inside message, so the paths appended
  // below through this pointer land in the message itself.
  BencEntity* list = message.Insert("files", std::move(files));
  ASSERT_NE(list, nullptr);
  for (const wchar_t* path : {L"C:\\A\\f.txt", L"D:\\\x00e9"}) {
    BencEntity item;
    item.MakeString();
    item.SetStringW(path);
    list->Append(std::move(item));
  }
  EXPECT_EQ(SerializeToString(message),
            "d6:actioni7e5:filesl10:C:\\A\\f.txt5:D:\\\xc3\xa9" "e4:lasti1ee");
}

TEST(BencodeWriter, SettersNeverReplaceAPresentKey) {
  BencodedDict message;
  BencEntity* first = message.SetInt("action", 3);
  // The second call returns the entry already there, with its 3 untouched, so a non-null result
  // does not mean that the new value was stored.
  BencEntity* again = message.SetInt("action", 5);
  EXPECT_EQ(first, again);
  EXPECT_EQ(again->Integer(), 3);
  message.SetPath(L"C:\\one");
  BencEntity* path = message.SetPath(L"C:\\two");
  EXPECT_EQ(path->GetStringW(), L"C:\\one");
  EXPECT_EQ(SerializeToString(message), "d6:actioni3e4:path6:C:\\onee");
}

TEST(BencodeWriter, SettersOnOtherKindsDoNothing) {
  BencEntity list;
  list.MakeList();
  EXPECT_EQ(list.SetInt("a", 1), nullptr);
  EXPECT_EQ(list.SetPath(L"x"), nullptr);
  BencEntity none;
  // SetStringW does not turn a none value into a string; MakeString has to come first.
  none.SetStringW(L"x");
  EXPECT_EQ(none.kind, BencType::None);
  EXPECT_EQ(SerializeToString(list), "le");
}

TEST(BencodeWriter, Values) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, and each value is built only
    // when its case runs.
    BencEntity (*make)();
    std::string text;
  };
  const Case cases[] = {
      {"EmptyString", [] { return MakeString(""); }, "0:"},
      {"StringWithNul", [] { return MakeString(Bytes("a\0b")); }, Bytes("3:a\0b")},
      {"IntMin", [] {
         BencodedDict d;
         d.SetInt("n", INT_MIN);
         return BencEntity(std::move(d));
       }, "d1:ni-2147483648ee"},
      {"ParsedInt64", [] { return MakeRaw(BencType::ParsedInteger, static_cast<uint64_t>(INT64_MIN)); },
       "i-9223372036854775808e"},
      {"Boolean", [] { return MakeRaw(BencType::Boolean, 1); }, "i1e"},
      {"None", [] { return BencEntity(); }, ""},
      {"UnknownCode", [] { return MakeRaw(static_cast<BencType>(7), 1234); }, ""},
      {"NoneAndTextIntegerInList", [] {
         // A none value, a text integer and an unknown code are each skipped, so three elements
         // still write as an empty list.
         BencEntity list;
         list.MakeList();
         list.Append(BencEntity());
         BencEntity text;
         text.kind = BencType::IntegerText;
         // This kind's payload is a ByteBuffer pointer widened to 64 bits, so it needs a real
         // buffer and cannot come from MakeRaw with a plain number.
         text.payload = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(new ByteBuffer()));
         list.Append(std::move(text));
         list.Append(MakeRaw(static_cast<BencType>(200), 1));
         return list;
       }, "le"},
      {"EmptyDict", [] { return BencEntity(BencodedDict()); }, "de"},
  };
  for (const Case& c : cases) {
    BencEntity value = c.make();
    EXPECT_EQ(SerializeToString(value), c.text) << c.name;
  }
}

// A key holding a NUL is written whole: cut at the NUL, "a" NUL "b" and "a" would collide.
TEST(BencodeWriter, KeyWithNulIsWrittenWhole) {
  BencodedDict dict;
  ByteBuffer key;
  // The explicit length of 3 carries the key past its NUL. It is inserted first but written
  // second, since the shorter key sorts ahead.
  key.Assign(reinterpret_cast<const uint8_t*>("a\0b"), 3);
  dict.Insert(key, MakeString("x"));
  dict.SetInt("a", 1);
  const std::string text = SerializeToString(dict);
  EXPECT_EQ(text, Bytes("d1:ai1e3:a\0b1:xe"));
  BencEntity back;
  ASSERT_TRUE(ParseString(text, &back));
  EXPECT_TRUE(ValuesEqual(back, dict));
}

// Generated lists: elements are produced on demand, one at a time.
struct Generator {
  int calls = 0;
  // A static function, because the list calls back through a plain pointer; context must be the
  // Generator passed to MakeGeneratedList and must still exist whenever an element is produced.
  static void Generate(void* context, uint64_t index, BencEntity* out) {
    Generator* self = static_cast<Generator*>(context);
    ++self->calls;
    // Index 1 yields a nested list, so the elements differ in kind: 0, then a list holding 9, then
    // 20.
    if (index == 1) {
      out->MakeList();
      out->Append(MakeRaw(BencType::ParsedInteger, 9));
    } else {
      out->payload = index * 10;
      out->kind = BencType::ParsedInteger;
    }
  }
};

TEST(BencodeWriter, GeneratedList) {
  Generator generator;
  BencEntity value;
  value.MakeGeneratedList(&Generator::Generate, &generator, 3);
  // A new generated list holds no element yet: index 0 too must be produced.
  EXPECT_EQ(value.ElementAt(0)->Integer(), 0);
  EXPECT_EQ(generator.calls, 1);
  value.ElementAt(0);
  // Asking for the same index again is served from the element already held, so the count stays at
  // 1.
  EXPECT_EQ(generator.calls, 1);
  EXPECT_EQ(value.ElementAt(2)->Integer(), 20);
  // Going from index 0 straight to 2 produces one element, not two: index 1 is not generated on
  // the way.
  EXPECT_EQ(generator.calls, 2);

  // The held element is index 2 at this point, yet the writer and the dump must both start from
  // index 0.
  EXPECT_EQ(SerializeToString(value), "li0eli9eei20ee");
  EXPECT_EQ(JsonToString(value), "[ 0, [ 9 ], 20 ]");
}

TEST(BencodeAccessors, FindAndTypedReads) {
  BencEntity record;
  ASSERT_TRUE(ParseString("d10:gvp_statusi55e8:gvp_typei2e5:owner5:alice3:numi7ee", &record));
  ASSERT_NE(record.Find("gvp_type"), nullptr);
  EXPECT_EQ(record.Find("gvp_type")->Integer(), 2);
  // A key must match whole: gvp is a prefix of two keys here and finds neither.
  EXPECT_EQ(record.Find("gvp"), nullptr);
  EXPECT_EQ(record.Find(""), nullptr);
  EXPECT_EQ(record.GetStatus(), 55);
  EXPECT_EQ(record.GetOwner(), L"alice");

  struct Case {
    const char* text;
    int64_t status;
    const wchar_t* owner;
  };
  // The value 4294967295 would turn into -1 if it were cut to a signed 32-bit number. In the last
  // record the owner's length of 5 counts UTF-8 bytes, two of them for one letter, so the final e
  // closes the dictionary and is not part of the name.
  const Case cases[] = {
      {"d10:gvp_status1:5e", 0, L""},                  // status as a string
      {"d5:owneri5ee", 0, L""},                        // owner as an integer
      {"d10:gvp_statusi-1e5:owner0:e", -1, L""},
      {"d10:gvp_statusi4294967295ee", 4294967295LL, L""},
      {"li5ee", 0, L""},                               // not a dictionary
      {"d5:owner5:j\xc3\xb6rge", 0, L"j\x00f6rg"},
  };
  for (const Case& c : cases) {
    BencEntity value;
    ASSERT_TRUE(ParseString(c.text, &value)) << c.text;
    EXPECT_EQ(value.GetStatus(), c.status) << c.text;
    EXPECT_EQ(value.GetOwner(), c.owner) << c.text;
    // Find reports presence whatever the kind: an owner stored as an integer is found although
    // GetOwner gives an empty text.
    EXPECT_EQ(value.Find("owner") == nullptr, std::string(c.text).find("owner") == std::string::npos);
  }

  // A value left none by a failed parse answers "absent" everywhere.
  BencEntity failed;
  EXPECT_FALSE(ParseString("d1:a", &failed));
  EXPECT_EQ(failed.Find("a"), nullptr);
  EXPECT_EQ(failed.GetStatus(), 0);
  EXPECT_EQ(failed.GetOwner(), L"");
  EXPECT_EQ(failed.GetStringW(), L"");
}

}  // namespace
