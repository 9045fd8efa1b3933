#include "core/stdafx.h"

#include "bencode/bencode.h"

#include "core/alloc.h"
#include "util/string/strfmt.h"
#include "util/utilexternal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kHexKeys[] = {"share", "peer",  "tree_hash", "pieces_hash", "hash",
                                "pk",    "p",     "sig",       "owner",       "have_pieces_hash"};
const char* const kMaskedKeys[] = {"secret"};

void AppendText(ByteBuffer& out, const char* text) { out.Append(text, std::strlen(text), 1); }

// The mode of a dictionary value: the key's text up to its first NUL against JsonKeyModes.
uint32_t KeyMode(const ByteBuffer& key) {
  const uint8_t* bytes = key.data;
  uint64_t n = 0;
  while (n < key.length && bytes[n] != 0) ++n;
  for (const JsonKeyModeRow& row : JsonKeyModes) {
    for (size_t i = 0; i < row.count; ++i) {
      const size_t nameLength = std::strlen(row.names[i]);
      if (nameLength == n && (n == 0 || std::memcmp(row.names[i], bytes, nameLength) == 0)) {
        return row.mode;
      }
    }
  }
  return kJsonModeText;
}

// One open container of a walk: its value, the next element index or dictionary entry, and
// (for the dump) whether an element was written yet.
struct WalkFrame {
  BencEntity* value;
  uint64_t index;
  BencDict::iterator entry;
  bool first;
};

// The next child of an open container, or null when the container is complete. For a dictionary
// the key of the child is returned through key.
BencEntity* NextChild(WalkFrame& frame, const ByteBuffer** key) {
  *key = nullptr;
  BencEntity& value = *frame.value;
  if (BencList* list = value.List()) {
    return frame.index < list->count ? &list->items[frame.index++] : nullptr;
  }
  if (BencGeneratedList* generated = value.Generated()) {
    return frame.index < generated->count ? value.ElementAt(frame.index++) : nullptr;
  }
  if (BencDict* dict = value.Dict()) {
    if (frame.entry == dict->end()) return nullptr;
    *key = &frame.entry->first;
    BencEntity* child = &frame.entry->second;
    ++frame.entry;
    return child;
  }
  return nullptr;
}

WalkFrame OpenFrame(BencEntity& value) {
  WalkFrame frame{&value, 0, BencDict::iterator(), true};
  if (BencDict* dict = value.Dict()) frame.entry = dict->begin();
  return frame;
}

bool IsContainer(const BencEntity& value) {
  return value.kind == BencType::List || value.kind == BencType::Dict ||
         value.kind == BencType::GeneratedList;
}

// Writes a value that holds no further values; containers are opened by the walk.
void SerializeLeaf(ByteBuffer& out, const BencEntity& value) {
  char scratch[64];
  switch (value.kind) {
    case BencType::Integer:
    case BencType::ParsedInteger:
    case BencType::Boolean: {
      const int count = StrFormatToBuffer(scratch, sizeof scratch, "i%Lde",
                                          static_cast<int64_t>(value.payload));
      out.Append(scratch, static_cast<uint64_t>(count), 1);
      break;
    }
    case BencType::String: {
      const ByteBuffer* bytes = value.String();
      // The full length: a string of 2^31 bytes or more must not get a negative prefix.
      const int count = StrFormatToBuffer(scratch, sizeof scratch, "%Lu:", bytes->length);
      out.Append(scratch, static_cast<uint64_t>(count), 1);
      out.Append(bytes->data, bytes->length, 1);
      break;
    }
    default:  // None, integer held as text and unknown codes write nothing
      break;
  }
}

// Byte string under a hex key: "%X" of every byte, no leading zero.
void DumpHex(ByteBuffer& out, const ByteBuffer& bytes) {
  AppendText(out, "\"");
  for (uint64_t i = 0; i < bytes.length; ++i) AppendFormat(out, "%X", bytes.data[i]);
  AppendText(out, "\"");
}

// Writes a value that holds no further values with the given mode.
void DumpLeaf(ByteBuffer& out, const BencEntity& value, uint32_t mode) {
  char scratch[64];
  switch (value.kind) {
    case BencType::Integer:
    case BencType::ParsedInteger: {
      const int count =
          StrFormatToBuffer(scratch, sizeof scratch, "%Ld", static_cast<int64_t>(value.payload));
      out.Append(scratch, static_cast<uint64_t>(count), 1);
      break;
    }
    case BencType::Boolean:
      AppendText(out, value.payload != 0 ? "true" : "false");
      break;
    case BencType::String: {
      const ByteBuffer* bytes = value.String();
      if (mode == kJsonModeHex) {
        DumpHex(out, *bytes);
      } else {
        JsonEscapeString(out, bytes->data, bytes->length);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

const JsonKeyModeRow JsonKeyModes[2] = {
    {kJsonModeHex, kHexKeys, sizeof kHexKeys / sizeof kHexKeys[0]},
    {kJsonModeMasked, kMaskedKeys, sizeof kMaskedKeys / sizeof kMaskedKeys[0]},
};

// --- Writer ----------------------------------------------------------------------------------

void BencEntity::Serialize(ByteBuffer& out, const BencEntity& value) {
  // The walk only reads values, except that a generated list produces its element on demand.
  BencEntity& root = const_cast<BencEntity&>(value);
  if (!IsContainer(root)) {
    SerializeLeaf(out, root);
    return;
  }
  char scratch[64];
  std::vector<WalkFrame> open;
  AppendText(out, root.kind == BencType::Dict ? "d" : "l");
  open.push_back(OpenFrame(root));
  while (!open.empty()) {
    const ByteBuffer* key = nullptr;
    BencEntity* child = NextChild(open.back(), &key);
    if (child == nullptr) {
      AppendText(out, "e");
      open.pop_back();
      continue;
    }
    if (key != nullptr) {
      // The whole key: cutting it at a NUL would make distinct keys collide in the output.
      const int count = StrFormatToBuffer(scratch, sizeof scratch, "%Lu:", key->length);
      out.Append(scratch, static_cast<uint64_t>(count), 1);
      out.Append(key->data, key->length, 1);
    }
    if (IsContainer(*child)) {
      AppendText(out, child->kind == BencType::Dict ? "d" : "l");
      open.push_back(OpenFrame(*child));
    } else {
      SerializeLeaf(out, *child);
    }
  }
}

// --- JSON-like dump --------------------------------------------------------------------------

void BencEntity::ToJson(ByteBuffer& out, const BencEntity& value, uint32_t mode) {
  if (mode == kJsonModeMasked) {
    AppendText(out, "\"***\"");
    return;
  }
  BencEntity& root = const_cast<BencEntity&>(value);
  if (!IsContainer(root)) {
    DumpLeaf(out, root, mode);
    return;
  }
  std::vector<WalkFrame> open;
  AppendText(out, root.kind == BencType::Dict ? "{ " : "[ ");
  open.push_back(OpenFrame(root));
  while (!open.empty()) {
    WalkFrame& frame = open.back();
    const bool isDict = frame.value->kind == BencType::Dict;
    const ByteBuffer* key = nullptr;
    BencEntity* child = NextChild(frame, &key);
    if (child == nullptr) {
      AppendText(out, isDict ? " }" : " ]");
      open.pop_back();
      continue;
    }
    if (!frame.first) AppendText(out, ", ");
    frame.first = false;
    uint32_t childMode = kJsonModeText;
    if (key != nullptr) {
      JsonEscapeString(out, key->data, key->length);
      AppendText(out, ": ");
      childMode = KeyMode(*key);
    }
    if (childMode == kJsonModeMasked) {
      // Whatever a secret holds (also a list or a dictionary) never reaches the text.
      AppendText(out, "\"***\"");
    } else if (IsContainer(*child)) {
      AppendText(out, child->kind == BencType::Dict ? "{ " : "[ ");
      open.push_back(OpenFrame(*child));  // may move frame: not used after this
    } else {
      DumpLeaf(out, *child, childMode);
    }
  }
}

void JsonEscapeString(ByteBuffer& out, const uint8_t* bytes, uint64_t n) {
  AppendText(out, "\"");
  if (bytes != nullptr) {
    uint64_t run = 0;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t c = bytes[i];
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out.Append(bytes + run, i - run, 1);
      run = i + 1;
      const char* escape = nullptr;
      switch (c) {
        case 0x08: escape = "\\b"; break;
        case 0x09: escape = "\\t"; break;
        case 0x0A: escape = "\\n"; break;
        case 0x0C: escape = "\\f"; break;
        case 0x0D: escape = "\\r"; break;
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        default: break;
      }
      if (escape != nullptr) {
        AppendText(out, escape);
      } else {
        AppendFormat(out, "\\u00%02x", static_cast<unsigned>(c));
      }
    }
    out.Append(bytes + run, n - run, 1);
  }
  AppendText(out, "\"");
}

// --- Accessors -------------------------------------------------------------------------------

BencEntity* BencEntity::Find(const char* key) const {
  BencDict* dict = Dict();
  if (dict == nullptr || key == nullptr) return nullptr;
  const ByteBuffer name = ByteBuffer::Borrow(key, std::strlen(key));
  auto at = dict->find(name);
  return at == dict->end() ? nullptr : &at->second;
}

int64_t BencEntity::GetStatus() const {
  const BencEntity* status = Find("gvp_status");
  return status != nullptr ? status->Integer() : 0;
}

std::wstring BencEntity::GetOwner() const {
  const BencEntity* owner = Find("owner");
  return owner != nullptr ? owner->GetStringW() : std::wstring();
}

BencEntity* BencEntity::SetInt(const char* key, int32_t value) {
  if (Dict() == nullptr) return nullptr;
  BencEntity number;
  number.payload = static_cast<uint64_t>(static_cast<int64_t>(value));
  number.kind = BencType::Integer;
  return Insert(key, std::move(number));  // a present key keeps its value; number is released
}

BencEntity* BencEntity::SetPath(const wchar_t* path) {
  if (Dict() == nullptr) return nullptr;
  BencEntity text;
  text.MakeString();
  text.SetStringW(path);
  return Insert("path", std::move(text));
}

void BencEntity::SetStringW(const wchar_t* text) {
  ByteBuffer* bytes = String();
  if (bytes == nullptr) return;
  bytes->Clear();
  if (text == nullptr) return;
  // Flags 0: an unpaired surrogate becomes U+FFFD and the conversion goes on after it.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;  // nothing convertible: the empty string
  uint8_t* block = static_cast<uint8_t*>(CoreMalloc(static_cast<size_t>(n)));
  if (block == nullptr) throw std::bad_alloc();
  const int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, reinterpret_cast<char*>(block), n,
                                          nullptr, nullptr);
  if (written <= 0) {
    CoreFree(block);
    return;
  }
  block[written - 1] = 0;
  bytes->data = block;
  bytes->length = static_cast<uint64_t>(written - 1);
  bytes->capacity = bytes->length;
}

std::wstring BencEntity::GetStringW() const {
  const ByteBuffer* bytes = String();
  if (bytes == nullptr || bytes->data == nullptr || bytes->length == 0) return std::wstring();
  wchar_t* wide = MultiByteToWide(0, reinterpret_cast<const char*>(bytes->data),
                                  static_cast<size_t>(bytes->length), nullptr);
  return WStringFromHeap(wide);  // up to the first NUL; null gives the empty text
}
