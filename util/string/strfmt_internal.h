// The formatter's engine, shared by the entry points and the system's own conversions.
// Not for callers outside util/string and its tests: use strfmt.h.
#pragma once

#include "core/stdafx.h"

#include "util/string/strfmt.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

class BencEntity;

// A va_list in a struct, so every step can read the same list in order on every ABI.
struct FormatArgs {
  va_list list;
};

// Bits of a conversion's flag set.
constexpr uint32_t kFmtLeft = 0x1;       // "-"
constexpr uint32_t kFmtPlus = 0x2;       // "+"
constexpr uint32_t kFmtBlank = 0x4;      // " "
constexpr uint32_t kFmtHash = 0x8;       // "#": "0x" before the digits, any radix
constexpr uint32_t kFmtZero = 0x10;      // "0"
constexpr uint32_t kFmtUpper = 0x20;     // X, H, B
constexpr uint32_t kFmtSigned = 0x40;    // d, i, integer part of f, number of Z/z
constexpr uint32_t kFmtFixed = 0x80;     // ":"
constexpr uint32_t kFmtPort = 0x100;     // A
constexpr uint32_t kFmtScaled = 0x200;   // z

// Length letters recorded by ParseFormatSpec.
constexpr char kLengthNone = 0;
constexpr char kLengthLong = 'l';
constexpr char kLength64 = 'L';

// The largest precision that ":" honours: the point and the leading "0" must fit the digit field.
constexpr int kMaxFixedPrecision = 98;

// Room left in the sink.
inline uint64_t SinkRoom(const FormatSink& sink) { return sink.limit - sink.position; }

// Writes at most the room left, keeping the sink's invariant; count 0 calls nothing.
inline void SinkWrite(FormatSink& sink, const char* text, uint64_t count) {
  const uint64_t room = SinkRoom(sink);
  if (count > room) count = room;
  if (count == 0) return;
  sink.writeNarrow(sink, text, static_cast<int>(count));
  sink.position += count;
}

inline void SinkWrite(FormatSink& sink, const wchar_t* text, uint64_t count) {
  const uint64_t room = SinkRoom(sink);
  if (count > room) count = room;
  if (count == 0) return;
  sink.writeWide(sink, text, static_cast<int>(count));
  sink.position += count;
}

// The four sinks. Fixed limits are kept at or below INT_MAX so counts always fit an int.
FormatSink MakeFixedSink(char* buffer, uint64_t limit);
FormatSink MakeFixedSinkW(wchar_t* buffer, uint64_t limit);
// Heap sinks append to out (element size 1, or 2 for the wide one). When the buffer cannot grow,
// what still fits its capacity is kept and the sink takes no more text.
FormatSink MakeHeapSink(ByteBuffer& out, uint64_t limit);
FormatSink MakeHeapSinkW(ByteBuffer& out, uint64_t limit);

// Drivers: walk a narrow or wide format and write to any sink.
void FormatDriver(FormatSink& sink, const char* format, FormatArgs& args);
void FormatDriverW(FormatSink& sink, const wchar_t* format, FormatArgs& args);

// Reads the directive whose "%" is under cursor; leaves cursor on the conversion letter.
bool ParseFormatSpec(const char*& cursor, int& width, int& precision, char& length,
                     uint32_t& flags, FormatArgs& args);
bool ParseFormatSpecW(const wchar_t*& cursor, int& width, int& precision, char& length,
                      uint32_t& flags, FormatArgs& args);

// Handles every letter but "s", "S" and "c"; false for a letter it does not know.
bool FormatConversion(FormatSink& sink, char letter, int width, int precision, char length,
                      uint32_t flags, FormatArgs& args);

void FormatPad(FormatSink& sink, char character, int count);
// A text field; count is the text's length, already cut to the room left.
void FormatString(FormatSink& sink, const char* text, int count, int width, uint32_t flags);
void FormatWideString(FormatSink& sink, const wchar_t* text, int count, int width, uint32_t flags);
void FormatInteger(FormatSink& sink, uint64_t value, int radix, int width, int precision,
                   uint32_t flags);
void FormatDouble(FormatSink& sink, double value, int width, int precision, uint32_t flags);

// The system's own conversions.
void FormatIPv4(FormatSink& sink, uint32_t address, int width, int precision, uint32_t flags);
void FormatIPv6(FormatSink& sink, const uint8_t* address, int width, int precision, uint32_t flags);
void FormatSocketAddress(FormatSink& sink, const SocketAddress& address, int width, int precision,
                         uint32_t flags);
void FormatUrlEncoded(FormatSink& sink, const char* bytes, uint64_t count);
void FormatPercentEncoded(FormatSink& sink, const char* bytes, uint64_t count);
void FormatByteSize(FormatSink& sink, int64_t count, int width, uint32_t flags);
void FormatDigest(FormatSink& sink, const uint8_t* digest, uint32_t flags);
void FormatByteVector(FormatSink& sink, const std::vector<uint8_t>* bytes, uint32_t flags);
void FormatBencValue(FormatSink& sink, const BencEntity* value, uint32_t flags);
