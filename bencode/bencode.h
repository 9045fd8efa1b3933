// The bencode value: its kinds, the tokenizer and iterative parser, the writer, typed access to
// dictionaries and the JSON-like dump used for diagnostics.
//
// No walk over nested values recurses, so any nesting depth that fits in memory is handled without
// consuming thread stack: parse, write and dump keep their own heap stacks, and release (also from the
// destructor and the moves) threads its work list through the values themselves and allocates nothing.
#pragma once

#include "core/stdafx.h"

#include "bencode/bytebuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class BencEntity;
struct BencGeneratedList;

// Kind codes as stored in BencEntity::kind. Any other code is treated as None everywhere.
enum class BencType : uint8_t {
  None = 0,
  Integer = 1,        // set by the program (from a 32-bit value), held as 64 bits
  ParsedInteger = 2,  // read by the parser, 64 bits
  String = 3,         // payload: owned ByteBuffer*
  List = 4,           // payload: owned BencList*
  Dict = 5,           // payload: owned BencDict*
  GeneratedList = 6,  // payload: owned BencGeneratedList*
  IntegerText = 8,    // payload: owned ByteBuffer* holding the integer's text
  Boolean = 254,      // payload: 0 false, anything else true
};

// Token kinds of the tokenizer.
enum class BencToken : uint8_t {
  Error = 0,
  Integer = 1,
  String = 2,
  ListStart = 3,   // "l"
  DictStart = 4,   // "d"
  End = 5,         // "e"
  EndOfInput = 6,
};

// Dictionary key order: bytes compared as unsigned over the shorter length, stopping without a
// difference where both keys hold a NUL; then the shorter key first (difference as signed 32 bits).
struct BencKeyLess {
  bool operator()(const ByteBuffer& a, const ByteBuffer& b) const;
};

using BencDict = std::map<ByteBuffer, BencEntity, BencKeyLess>;

// Largest byte string or key the parser accepts: lengths are handed on as signed 32-bit numbers.
constexpr uint64_t kBencMaxStringLength = 0x7FFFFFFF;

// Value modes of BencEntity::ToJson for byte strings.
constexpr uint32_t kJsonModeText = 0;    // escaped JSON string
constexpr uint32_t kJsonModeHex = 1;     // upper-case hex digits, one or two per byte
constexpr uint32_t kJsonModeMasked = 2;  // "***", whatever the value holds

// One row of JsonKeyModes: the keys whose values print with this mode.
struct JsonKeyModeRow {
  uint32_t mode;
  const char* const* names;
  size_t count;
};
// Rows in lookup order; a key that matches no name has mode kJsonModeText.
extern const JsonKeyModeRow JsonKeyModes[2];

// Tokenizer interface.
class IBencParser {
 public:
  virtual ~IBencParser();
  // Sets length to 0, then reads one token; data and length describe an integer's text or a
  // string's bytes.
  virtual BencToken NextToken(const uint8_t*& data, uint64_t& length) = 0;
};

// Tokenizer over [cursor, end). It never reads at or beyond end and never writes to its input.
// Strings whose length is 2^31 or more, or more than the bytes left, and an integer whose digits
// are followed by ":", are error tokens.
class BencParser : public IBencParser {
 public:
  BencParser(const uint8_t* begin, const uint8_t* end) : cursor(begin), end(end) {}
  ~BencParser() override;
  BencToken NextToken(const uint8_t*& data, uint64_t& length) override;

  const uint8_t* cursor;  // next byte to read
  const uint8_t* end;     // first byte not to read
};

// The record of a list.
struct BencList {
  BencList() = default;
  BencList(const BencList&) = delete;
  BencList& operator=(const BencList&) = delete;
  ~BencList();

  BencEntity* items = nullptr;  // null while nothing was ever stored
  uint64_t capacity = 0;        // elements allocated
  uint64_t count = 0;           // elements in use
};

// One bencode value. It owns what its payload points to; it is moved, never copied, and a moved-
// from value is None. Releasing, moving over and destroying a value never recurse.
class BencEntity {
 public:
  // Allocation policy of the parser.
  class AllocRegime {
   public:
    virtual ~AllocRegime();
    // Both return a new buffer owned by the caller; length is at most kBencMaxStringLength.
    virtual ByteBuffer* AllocKey(const uint8_t* bytes, int32_t length) = 0;
    virtual ByteBuffer* AllocString(const uint8_t* bytes, int32_t length) = 0;
    // true: integers are kept as their text (BencType::IntegerText).
    virtual bool KeepIntegerAsText();
  };

  // The heap policy: an owned copy of the bytes followed by a NUL.
  class AllocateMemRegime : public virtual AllocRegime {
   public:
    ~AllocateMemRegime() override;
    ByteBuffer* AllocKey(const uint8_t* bytes, int32_t length) override;
    ByteBuffer* AllocString(const uint8_t* bytes, int32_t length) override;

   private:
    static ByteBuffer* Allocate(const uint8_t* bytes, int32_t length);
  };

  BencEntity() = default;
  BencEntity(const BencEntity&) = delete;
  BencEntity& operator=(const BencEntity&) = delete;
  BencEntity(BencEntity&& other) noexcept;
  BencEntity& operator=(BencEntity&& other) noexcept;
  ~BencEntity();

  // --- Parsing ---------------------------------------------------------------------------------
  // Parses [begin, end) into out (a list or a dictionary at the top). Returns the position after
  // the top-level value, or null on failure, leaving out None. Bytes after the value are not read.
  // When memory runs out, std::bad_alloc leaves it, with out None and nothing leaked.
  static const uint8_t* Parse(const uint8_t* begin, BencEntity* out, const uint8_t* end);
  // The parse engine on this value as the root: iterative, with a heap stack of open containers.
  bool ParseTokens(IBencParser& parser, AllocRegime& policy);
  // Makes this value from one token; false (value unchanged) for any other token.
  bool SetFromToken(BencToken token, const uint8_t* data, int32_t length, AllocRegime& policy);
  // Read the rest of this list / dictionary; *next is the element to descend into, or null when
  // this container is complete.
  bool ReadList(IBencParser& parser, BencEntity** next, AllocRegime& policy);
  bool ReadDict(IBencParser& parser, BencEntity** next, AllocRegime& policy);

  // --- Lifetime and structure ------------------------------------------------------------------
  // Releases everything below this value; it becomes None. Safe to call again. Allocates nothing and
  // never throws, at any depth and width.
  void Destroy() noexcept;
  // Element index of a list (index below count) or a generated list; null for other kinds.
  BencEntity* ElementAt(uint64_t index);

  // Make this value an empty list / dictionary / byte string (the old payload is released).
  void MakeList();
  void MakeDict();
  void MakeString();
  // Makes this value a generated list of count elements produced by generate(context, i, out).
  void MakeGeneratedList(void (*generate)(void* context, uint64_t index, BencEntity* out),
                         void* context, uint64_t count);
  // Appends value (moved in, left None) to this list; returns the stored element, null when this
  // is not a list.
  BencEntity* Append(BencEntity&& value);
  // Inserts (key, value) into this dictionary with std::map semantics: a present key is left
  // unchanged and value is not touched; otherwise the node gets a copy of key and value is moved
  // in. Returns the entry under key (null when this is not a dictionary); *inserted tells which.
  BencEntity* Insert(const ByteBuffer& key, BencEntity&& value, bool* inserted = nullptr);
  BencEntity* Insert(const char* key, BencEntity&& value, bool* inserted = nullptr);

  // --- Typed views (null / 0 for other kinds) --------------------------------------------------
  BencType Type() const { return kind; }
  bool IsInteger() const { return kind == BencType::Integer || kind == BencType::ParsedInteger; }
  int64_t Integer() const { return IsInteger() ? static_cast<int64_t>(payload) : 0; }
  ByteBuffer* String() const;
  BencList* List() const;
  BencDict* Dict() const;
  BencGeneratedList* Generated() const;

  // --- Writer and accessors --------------------------------------------------------------------
  // Appends the bencode text of value to out (element size 1): dictionaries in key order, keys
  // and strings whole (NULs included), so the text parses back to an equal value. Kinds 0, 8 and
  // unknown codes add nothing.
  static void Serialize(ByteBuffer& out, const BencEntity& value);
  // The value under key (strlen bytes) in this dictionary; null when absent or not a dictionary.
  BencEntity* Find(const char* key) const;
  // The integer under "gvp_status"; 0 when absent or not an integer.
  int64_t GetStatus() const;
  // The byte string under "owner" decoded from UTF-8; empty when absent or not a byte string.
  std::wstring GetOwner() const;
  // Adds an integer under key to this dictionary; a present key keeps its value, which is returned.
  BencEntity* SetInt(const char* key, int32_t value);
  // Adds the byte string "path" (UTF-8 of path) to this dictionary; a present "path" is kept.
  BencEntity* SetPath(const wchar_t* path);
  // Makes this byte string's bytes the UTF-8 form of text (null: the empty string). An unpaired
  // surrogate becomes U+FFFD; the text after it is kept.
  void SetStringW(const wchar_t* text);
  // The bytes of this byte string decoded from UTF-8 up to the first NUL; invalid sequences are
  // replaced with U+FFFD. Empty for other kinds.
  std::wstring GetStringW() const;
  // Appends the JSON-like text of value to out. mode applies to a byte string at the top;
  // dictionary values take the mode of their key (JsonKeyModes). A value under a masked key
  // prints as "***" whatever its kind, so a secret never appears in the text.
  static void ToJson(ByteBuffer& out, const BencEntity& value, uint32_t mode);

  uint64_t payload = 0;             // the value, or a pointer to the owned record of the kind
  BencType kind = BencType::None;   // BencType code
};

// A list whose elements are produced on demand; only the last produced element exists.
struct BencGeneratedList {
  using Generator = void (*)(void* context, uint64_t index, BencEntity* out);
  // cachedIndex while cached holds no produced element (no valid index reaches it).
  static constexpr uint64_t kNothingCached = UINT64_MAX;

  Generator generate = nullptr;
  void* context = nullptr;
  uint64_t cachedIndex = kNothingCached;  // index of the element held in cached
  BencEntity cached;                      // the last element produced
  uint64_t count = 0;                     // number of elements
};

// A value created as an empty dictionary: the unit of every command message.
class BencodedDict : public BencEntity {
 public:
  BencodedDict();
  BencodedDict(BencodedDict&&) noexcept = default;
  BencodedDict& operator=(BencodedDict&&) noexcept = default;
  ~BencodedDict();
};

// Appends bytes as a quoted JSON string: control bytes, the double quote and the backslash are
// escaped; every other byte (UTF-8 included) is copied unchanged.
void JsonEscapeString(ByteBuffer& out, const uint8_t* bytes, uint64_t n);
