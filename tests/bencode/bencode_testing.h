// Helpers shared by the bencode tests: byte-string literals, equality of values, guarded input.
#pragma once

#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "tests/common/guardedmemory.h"

#include <cstdint>
#include <string>

// Bytes of a literal, NULs included: Bytes("a\0b") has three bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// Structural equality: integers of kinds 1 and 2 compare by value, strings and keys byte by byte
// over their whole length, containers element by element.
bool ValuesEqual(const BencEntity& a, const BencEntity& b);

// The bencode text of a value.
std::string SerializeToString(const BencEntity& value);
// The JSON-like text of a value.
std::string JsonToString(const BencEntity& value, uint32_t mode = kJsonModeText);

// Parses text with BencEntity::Parse. Returns true on success; *consumed is the result position
// as an offset from the start.
bool ParseString(const std::string& text, BencEntity* out, size_t* consumed = nullptr);

// Input placed so that its last byte is the last byte before an inaccessible page, read-only: any read at
// or beyond end, and any write, faults at once.
class GuardedInput {
 public:
  explicit GuardedInput(const std::string& bytes) : memory_(bytes.data(), bytes.size(), true) {}

  const uint8_t* begin() const { return memory_.begin(); }
  const uint8_t* end() const { return memory_.end(); }

 private:
  GuardedMemory memory_;
};
