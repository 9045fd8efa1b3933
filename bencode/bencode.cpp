#include "core/stdafx.h"

#include "bencode/bencode.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kListMinCapacity = 16;
constexpr size_t kParseStackRoom = 16;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

template <typename T>
T* PayloadAs(uint64_t payload) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(payload));
}

template <typename T>
uint64_t PayloadOf(T* record) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record));
}

bool IsContainer(BencType kind) {
  return kind == BencType::List || kind == BencType::Dict || kind == BencType::GeneratedList;
}

// Frees a payload that owns no further values; containers are handled by ReleaseTree.
void ReleaseLeaf(uint64_t payload, BencType kind) noexcept {
  if (kind == BencType::String || kind == BencType::IntegerText) {
    delete PayloadAs<ByteBuffer>(payload);
  }
}

// A payload taken out of its value, awaiting release. Plain data: it releases nothing by itself.
struct Detached {
  uint64_t payload;
  BencType kind;
};

Detached TakeOut(BencEntity& slot) noexcept {
  const Detached taken{slot.payload, slot.kind};
  slot.payload = 0;
  slot.kind = BencType::None;
  return taken;
}

void PutInto(BencEntity& slot, const Detached& value) noexcept {
  slot.payload = value.payload;
  slot.kind = value.kind;
}

// The first child slot of a container, null when it has none. A generated list's one slot is its cached
// element.
BencEntity* FirstSlot(const Detached& container) noexcept {
  switch (container.kind) {
    case BencType::List: {
      BencList* list = PayloadAs<BencList>(container.payload);
      return list->count != 0 ? &list->items[0] : nullptr;
    }
    case BencType::Dict: {
      BencDict* dict = PayloadAs<BencDict>(container.payload);
      return dict->empty() ? nullptr : &dict->begin()->second;
    }
    case BencType::GeneratedList:
      return &PayloadAs<BencGeneratedList>(container.payload)->cached;
    default:
      return nullptr;
  }
}

// Frees a container's record once none of its children is a container any more: the records' destructors
// then release only leaves, so nothing recurses.
void FreeRecord(const Detached& container) noexcept {
  switch (container.kind) {
    case BencType::List: delete PayloadAs<BencList>(container.payload); break;
    case BencType::Dict: delete PayloadAs<BencDict>(container.payload); break;
    case BencType::GeneratedList: delete PayloadAs<BencGeneratedList>(container.payload); break;
    default: break;
  }
}

// Leaves slot holding no container. While it holds one, that container's first child takes its place and
// the container goes to the front of the work list; the list's previous front moves into the container's
// freed first slot. So the work list is threaded through the containers themselves and costs no memory:
// the first slot of a container on the list holds nothing but the link to the next one.
void ClearSlot(BencEntity& slot, Detached& pending) noexcept {
  while (IsContainer(slot.kind)) {
    const Detached container = TakeOut(slot);
    BencEntity* first = FirstSlot(container);
    if (first == nullptr) {  // an empty container: nothing to defer
      FreeRecord(container);
      return;
    }
    PutInto(slot, TakeOut(*first));
    PutInto(*first, pending);
    pending = container;
  }
}

// Releases a detached payload with everything below it. It allocates nothing and uses no stack beyond its
// own frame, whatever the depth and width, so it is safe in destructors and noexcept moves. Every container
// is deferred at most once and visited once, so the work is linear in the number of values.
void ReleaseTree(uint64_t payload, BencType kind) noexcept {
  if (!IsContainer(kind)) {
    ReleaseLeaf(payload, kind);
    return;
  }
  Detached current{payload, kind};
  Detached pending{0, BencType::None};
  for (;;) {
    switch (current.kind) {
      case BencType::List: {
        BencList* list = PayloadAs<BencList>(current.payload);
        for (uint64_t i = 0; i < list->count; ++i) ClearSlot(list->items[i], pending);
        break;
      }
      case BencType::Dict:
        for (auto& entry : *PayloadAs<BencDict>(current.payload)) ClearSlot(entry.second, pending);
        break;
      case BencType::GeneratedList:
        ClearSlot(PayloadAs<BencGeneratedList>(current.payload)->cached, pending);
        break;
      default:
        break;
    }
    FreeRecord(current);
    if (pending.kind == BencType::None) return;
    // Unlink the front before its slots are walked: its first slot holds the link, not a child.
    current = pending;
    pending = TakeOut(*FirstSlot(current));
  }
}

// Moves the list's elements into new storage of the given capacity.
void ResizeListStorage(BencList& list, uint64_t capacity) {
  if (capacity > std::numeric_limits<size_t>::max() / sizeof(BencEntity)) throw std::bad_alloc();
  BencEntity* items = new BencEntity[static_cast<size_t>(capacity)];
  for (uint64_t i = 0; i < list.count; ++i) items[i] = std::move(list.items[i]);
  delete[] list.items;
  list.items = items;
  list.capacity = capacity;
}

// A new last element (None) of the list: 16 elements of storage at first, then doubling.
BencEntity* AppendSlot(BencList& list) {
  if (list.count < kListMinCapacity && list.capacity < kListMinCapacity) {
    ResizeListStorage(list, kListMinCapacity);
  } else if (list.count == list.capacity) {
    ResizeListStorage(list, list.capacity * 2);
  }
  return &list.items[list.count++];
}

// The signed decimal value of an integer token's text: empty text and "-" alone give 0; values
// beyond the signed 64-bit range become the nearest limit.
int64_t IntegerFromText(const uint8_t* text, int32_t length) {
  int32_t i = 0;
  bool negative = false;
  if (i < length && text[i] == '-') {
    negative = true;
    ++i;
  }
  const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                  : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  for (; i < length && IsDigit(text[i]); ++i) {
    const uint64_t digit = text[i] - '0';
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  if (magnitude == limit) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(magnitude);
}

}  // namespace

// --- Key order -------------------------------------------------------------------------------

bool BencKeyLess::operator()(const ByteBuffer& a, const ByteBuffer& b) const {
  const uint64_t shorter = a.length < b.length ? a.length : b.length;
  for (uint64_t i = 0; i < shorter; ++i) {
    const uint8_t x = a.data[i];
    const uint8_t y = b.data[i];
    if (x != y) return x < y;
    if (x == 0) break;  // both hold a NUL here: the bytes show no difference
  }
  return static_cast<int32_t>(static_cast<uint32_t>(a.length - b.length)) < 0;
}

// --- Tokenizer -------------------------------------------------------------------------------

IBencParser::~IBencParser() = default;

BencParser::~BencParser() = default;

BencToken BencParser::NextToken(const uint8_t*& data, uint64_t& length) {
  length = 0;
  if (cursor == end) return BencToken::EndOfInput;
  if (cursor > end) return BencToken::Error;
  const uint8_t first = *cursor++;

  if (IsDigit(first)) {
    uint64_t count = first - '0';
    for (;;) {
      if (cursor == end) return BencToken::Error;
      const uint8_t c = *cursor++;
      if (c == ':') break;
      if (!IsDigit(c)) return BencToken::Error;
      // A length this large can never fit the input; stopping here keeps the number from wrapping.
      if (count > kBencMaxStringLength) return BencToken::Error;
      count = count * 10 + (c - '0');
    }
    data = cursor;
    length = count;
    if (count > static_cast<uint64_t>(end - cursor)) return BencToken::Error;
    // Lengths are handed on as signed 32-bit numbers.
    if (count > kBencMaxStringLength) return BencToken::Error;
    cursor += count;
    return BencToken::String;
  }

  switch (first) {
    case 'i': {
      data = cursor;
      const uint8_t* text = cursor;
      if (text != end && *text == '-') ++text;
      while (text != end && IsDigit(*text)) ++text;
      length = static_cast<uint64_t>(text - cursor);
      cursor = text;
      if (length > kBencMaxStringLength) return BencToken::Error;
      if (cursor == end) return BencToken::Integer;
      if (*cursor == 'e') {
        ++cursor;
        return BencToken::Integer;
      }
      // "i5:" is no integer and no string: the record is malformed.
      if (*cursor == ':') return BencToken::Error;
      return BencToken::Integer;
    }
    case 'l':
      data = cursor;
      return BencToken::ListStart;
    case 'd':
      data = cursor;
      return BencToken::DictStart;
    case 'e':
      data = cursor;
      return BencToken::End;
    default:
      return BencToken::Error;
  }
}

// --- Allocation policies ---------------------------------------------------------------------

BencEntity::AllocRegime::~AllocRegime() = default;

bool BencEntity::AllocRegime::KeepIntegerAsText() { return false; }

BencEntity::AllocateMemRegime::~AllocateMemRegime() = default;

ByteBuffer* BencEntity::AllocateMemRegime::Allocate(const uint8_t* bytes, int32_t length) {
  // Owned until filled: Assign may run out of memory.
  std::unique_ptr<ByteBuffer> buffer(new ByteBuffer());
  buffer->Assign(bytes, length);
  return buffer.release();
}

ByteBuffer* BencEntity::AllocateMemRegime::AllocKey(const uint8_t* bytes, int32_t length) {
  return Allocate(bytes, length);
}

ByteBuffer* BencEntity::AllocateMemRegime::AllocString(const uint8_t* bytes, int32_t length) {
  return Allocate(bytes, length);
}

// --- Lifetime --------------------------------------------------------------------------------

BencEntity::BencEntity(BencEntity&& other) noexcept : payload(other.payload), kind(other.kind) {
  other.payload = 0;
  other.kind = BencType::None;
}

BencEntity& BencEntity::operator=(BencEntity&& other) noexcept {
  if (this != &other) {
    // Take the source first: it may live below this value.
    const uint64_t newPayload = other.payload;
    const BencType newKind = other.kind;
    other.payload = 0;
    other.kind = BencType::None;
    Destroy();
    payload = newPayload;
    kind = newKind;
  }
  return *this;
}

BencEntity::~BencEntity() { Destroy(); }

void BencEntity::Destroy() noexcept {
  const uint64_t oldPayload = payload;
  const BencType oldKind = kind;
  payload = 0;
  kind = BencType::None;
  ReleaseTree(oldPayload, oldKind);
}

BencList::~BencList() { delete[] items; }

BencodedDict::BencodedDict() { MakeDict(); }

BencodedDict::~BencodedDict() { Destroy(); }

// --- Structure -------------------------------------------------------------------------------

ByteBuffer* BencEntity::String() const {
  return kind == BencType::String ? PayloadAs<ByteBuffer>(payload) : nullptr;
}

BencList* BencEntity::List() const {
  return kind == BencType::List ? PayloadAs<BencList>(payload) : nullptr;
}

BencDict* BencEntity::Dict() const {
  return kind == BencType::Dict ? PayloadAs<BencDict>(payload) : nullptr;
}

BencGeneratedList* BencEntity::Generated() const {
  return kind == BencType::GeneratedList ? PayloadAs<BencGeneratedList>(payload) : nullptr;
}

void BencEntity::MakeList() {
  BencList* list = new BencList();
  Destroy();
  payload = PayloadOf(list);
  kind = BencType::List;
}

void BencEntity::MakeDict() {
  BencDict* dict = new BencDict();
  Destroy();
  payload = PayloadOf(dict);
  kind = BencType::Dict;
}

void BencEntity::MakeString() {
  ByteBuffer* buffer = new ByteBuffer();
  Destroy();
  payload = PayloadOf(buffer);
  kind = BencType::String;
}

void BencEntity::MakeGeneratedList(void (*generate)(void* context, uint64_t index, BencEntity* out),
                                   void* context, uint64_t count) {
  BencGeneratedList* generated = new BencGeneratedList();
  generated->generate = generate;
  generated->context = context;
  generated->count = count;
  Destroy();
  payload = PayloadOf(generated);
  kind = BencType::GeneratedList;
}

BencEntity* BencEntity::ElementAt(uint64_t index) {
  if (BencList* list = List()) return &list->items[index];
  if (BencGeneratedList* generated = Generated()) {
    if (generated->cachedIndex != index) {
      generated->cachedIndex = index;
      generated->cached.Destroy();
      if (generated->generate != nullptr) {
        generated->generate(generated->context, index, &generated->cached);
      }
    }
    return &generated->cached;
  }
  return nullptr;
}

BencEntity* BencEntity::Append(BencEntity&& value) {
  BencList* list = List();
  if (list == nullptr) return nullptr;
  BencEntity* slot = AppendSlot(*list);
  *slot = std::move(value);
  return slot;
}

BencEntity* BencEntity::Insert(const ByteBuffer& key, BencEntity&& value, bool* inserted) {
  if (inserted != nullptr) *inserted = false;
  BencDict* dict = Dict();
  if (dict == nullptr) return nullptr;
  auto at = dict->lower_bound(key);
  if (at != dict->end() && !dict->key_comp()(key, at->first)) return &at->second;
  at = dict->emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::move(value)));
  if (inserted != nullptr) *inserted = true;
  return &at->second;
}

BencEntity* BencEntity::Insert(const char* key, BencEntity&& value, bool* inserted) {
  ByteBuffer name;
  name.Assign(reinterpret_cast<const uint8_t*>(key), static_cast<int32_t>(std::strlen(key)));
  return Insert(name, std::move(value), inserted);
}

// --- Parser ----------------------------------------------------------------------------------

bool BencEntity::SetFromToken(BencToken token, const uint8_t* data, int32_t length,
                              AllocRegime& policy) {
  if (length < 0) return false;
  switch (token) {
    case BencToken::Integer:
      if (policy.KeepIntegerAsText()) {
        ByteBuffer* text = policy.AllocString(data, length);
        if (text == nullptr) return false;
        Destroy();
        payload = PayloadOf(text);
        kind = BencType::IntegerText;
      } else {
        const int64_t value = IntegerFromText(data, length);
        Destroy();
        payload = static_cast<uint64_t>(value);
        kind = BencType::ParsedInteger;
      }
      return true;
    case BencToken::String: {
      ByteBuffer* bytes = policy.AllocString(data, length);
      if (bytes == nullptr) return false;
      Destroy();
      payload = PayloadOf(bytes);
      kind = BencType::String;
      return true;
    }
    case BencToken::ListStart:
      MakeList();
      return true;
    case BencToken::DictStart:
      MakeDict();
      return true;
    default:
      return false;
  }
}

bool BencEntity::ReadList(IBencParser& parser, BencEntity** next, AllocRegime& policy) {
  *next = nullptr;
  BencList* list = List();
  if (list == nullptr) return false;
  const uint8_t* data = nullptr;
  uint64_t length = 0;
  BencToken token = parser.NextToken(data, length);
  for (;;) {
    switch (token) {
      case BencToken::End: {
        const uint64_t trimmed = list->count > kListMinCapacity ? list->count : kListMinCapacity;
        if (list->count != 0 && list->capacity > trimmed) ResizeListStorage(*list, trimmed);
        return true;
      }
      case BencToken::Integer:
      case BencToken::String:
      case BencToken::ListStart:
      case BencToken::DictStart: {
        if (length > kBencMaxStringLength) return false;
        BencEntity* element = AppendSlot(*list);
        if (!element->SetFromToken(token, data, static_cast<int32_t>(length), policy)) return false;
        if (token == BencToken::ListStart || token == BencToken::DictStart) {
          *next = element;
          return true;
        }
        break;
      }
      default:  // error, end of input, or a token this reader does not know
        return false;
    }
    token = parser.NextToken(data, length);
  }
}

bool BencEntity::ReadDict(IBencParser& parser, BencEntity** next, AllocRegime& policy) {
  *next = nullptr;
  if (Dict() == nullptr) return false;
  const uint8_t* keyData = nullptr;
  uint64_t keyLength = 0;
  BencToken token = parser.NextToken(keyData, keyLength);
  for (;;) {
    if (token == BencToken::End) return true;
    if (token != BencToken::String || keyLength > kBencMaxStringLength) return false;

    const uint8_t* valueData = nullptr;
    uint64_t valueLength = 0;
    const BencToken valueToken = parser.NextToken(valueData, valueLength);
    if (valueToken == BencToken::Error || valueToken == BencToken::End ||
        valueToken == BencToken::EndOfInput || valueLength > kBencMaxStringLength) {
      return false;
    }

    // The node takes a copy of the key; this block goes also when the insertion throws.
    const std::unique_ptr<ByteBuffer> key(policy.AllocKey(keyData, static_cast<int32_t>(keyLength)));
    if (key == nullptr) return false;
    bool inserted = false;
    BencEntity* value = Insert(*key, BencEntity(), &inserted);
    if (!inserted) return false;  // a repeated key fails the whole parse

    if (!value->SetFromToken(valueToken, valueData, static_cast<int32_t>(valueLength), policy)) {
      return false;
    }
    if (valueToken == BencToken::ListStart || valueToken == BencToken::DictStart) {
      *next = value;
      return true;
    }
    token = parser.NextToken(keyData, keyLength);
  }
}

bool BencEntity::ParseTokens(IBencParser& parser, AllocRegime& policy) {
  Destroy();
  const uint8_t* data = nullptr;
  uint64_t length = 0;
  const BencToken token = parser.NextToken(data, length);
  if (token != BencToken::ListStart && token != BencToken::DictStart) return false;
  try {
    SetFromToken(token, data, 0, policy);

    // Open containers, innermost last. Their slots stay put while they are open: a container only
    // grows after the child it descended into is complete and popped.
    std::vector<BencEntity*> open;
    open.reserve(kParseStackRoom);
    open.push_back(this);
    while (!open.empty()) {
      BencEntity* top = open.back();
      BencEntity* next = nullptr;
      const bool ok = top->kind == BencType::List ? top->ReadList(parser, &next, policy)
                                                  : top->ReadDict(parser, &next, policy);
      if (!ok) {
        Destroy();
        return false;
      }
      if (next != nullptr) {
        open.push_back(next);
      } else {
        open.pop_back();
      }
    }
  } catch (...) {
    // Out of memory part-way: the caller gets nothing rather than half a value.
    Destroy();
    throw;
  }
  return true;
}

const uint8_t* BencEntity::Parse(const uint8_t* begin, BencEntity* out, const uint8_t* end) {
  if (out == nullptr) return nullptr;
  BencParser parser(begin, end);
  AllocateMemRegime policy;
  if (!out->ParseTokens(parser, policy)) return nullptr;
  return parser.cursor;
}
