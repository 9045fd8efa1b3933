#include "core/stdafx.h"

#include "tests/bencode/bencode_testing.h"

#include <cstring>
#include <stdexcept>

bool ValuesEqual(const BencEntity& a, const BencEntity& b) {
  if (a.IsInteger() || b.IsInteger()) return a.IsInteger() && b.IsInteger() && a.Integer() == b.Integer();
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case BencType::String: {
      const ByteBuffer* x = a.String();
      const ByteBuffer* y = b.String();
      return x->length == y->length &&
             (x->length == 0 || std::memcmp(x->data, y->data, static_cast<size_t>(x->length)) == 0);
    }
    case BencType::List: {
      const BencList* x = a.List();
      const BencList* y = b.List();
      if (x->count != y->count) return false;
      for (uint64_t i = 0; i < x->count; ++i) {
        if (!ValuesEqual(x->items[i], y->items[i])) return false;
      }
      return true;
    }
    case BencType::Dict: {
      const BencDict* x = a.Dict();
      const BencDict* y = b.Dict();
      if (x->size() != y->size()) return false;
      for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
        if (i->first.length != j->first.length) return false;
        if (i->first.length != 0 &&
            std::memcmp(i->first.data, j->first.data, static_cast<size_t>(i->first.length)) != 0) {
          return false;
        }
        if (!ValuesEqual(i->second, j->second)) return false;
      }
      return true;
    }
    case BencType::Boolean:
      return (a.payload != 0) == (b.payload != 0);
    default:
      return true;
  }
}

std::string SerializeToString(const BencEntity& value) {
  ByteBuffer out;
  BencEntity::Serialize(out, value);
  return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
}

std::string JsonToString(const BencEntity& value, uint32_t mode) {
  ByteBuffer out;
  BencEntity::ToJson(out, value, mode);
  return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
}

bool ParseString(const std::string& text, BencEntity* out, size_t* consumed) {
  GuardedInput input(text);
  const uint8_t* result = BencEntity::Parse(input.begin(), out, input.end());
  if (consumed != nullptr) *consumed = result != nullptr ? static_cast<size_t>(result - input.begin()) : 0;
  return result != nullptr;
}

