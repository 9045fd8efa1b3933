// The system's printf-like formatter, narrow and wide, over a size-limited output sink.
//
// It is printf-like, not printf. Directive: %[flags][width][.precision][length]letter
//   flags   "-" left-justify, "+" sign, " " blank sign, "#" "0x" before the digits (every radix),
//           "0" zero padding (wins over "-"), ":" fixed point (a "." before the last precision digits).
//   width   digits or "*" (an int argument; negative means "-" and its magnitude).
//   prec    "." digits or ".*" (an int argument; negative means 0); "." alone means no precision.
//   length  "L" is the only 64-bit letter; "l" means the same as none (32 bits). There is no "h",
//           "ll", "z", "j", "I64": "%lld" is the (absent) conversion "l" followed by the text "d", and
//           "%hd" is the digest conversion "h" followed by the text "d".
// A letter without a conversion prints nothing and reads no argument.
//
// What each letter reads from the argument list (pass exactly these types: on x86 a 64-bit value
// where 32 bits are read, or the reverse, shifts every later argument):
//   %          nothing; prints "%"
//   d i        int                      with L: int64_t
//   u o x X b  unsigned int (uint32_t)  with L: uint64_t           (b is binary)
//   p          a pointer (void*); "0x" and 16 digits in the 64-bit build, 8 in the 32-bit build
//   f          double
//   m          const void*: exactly precision bytes, NULs included
//   s          narrow format: const char*; wide format: const wchar_t*
//   S          narrow format: const wchar_t*; wide format: const char*
//              (s, S: null prints "<NULL>", a pointer below 0x10000 "<ERROR>")
//   c          int: one character (low 8 bits narrow, low 16 bits wide), also NUL
//   I          uint32_t IPv4 address in host byte order: dotted quad
//   V          const uint8_t*: a 16-byte IPv6 address in network order
//   a A        const SocketAddress*: address; A adds ":port"
//   H h        const uint8_t*: a 20-byte digest as 40 hex digits, upper / lower case (null: nothing)
//   B          const std::vector<uint8_t>*: two uppercase hex digits per byte, first 1,024 bytes
//   D          const BencEntity*: JSON-like dump of a dictionary, "invalid" for other kinds
//              (null: nothing); never padded
//   U e        const char*: URL encoding / percent encoding of every byte
//   Z z        int64_t (always 64 bits, with or without L): human-readable size; z is always
//              at least kB. Unit names come from TextTable entries 0 to 6.
// Every "*" in a directive reads one int before the conversion's own argument.
//
// Text beyond a sink's limit is dropped without any indication. Once a sink is full the rest of
// the format is not looked at and no further argument is read.
//
// Behaviour at the edges:
//   - Widths and precisions saturate at INT_MAX; padding of any width is written from a small
//     stack block, so widths up to the heap limit cost no large stack or heap block.
//   - ":" without a precision, or with one above 98, is ignored (the precision then acts as
//     without ":"). ":" has no effect on "I", "a", "A", "f", "Z" and "z".
//   - "m" without a precision writes nothing and reads no byte; null prints "<NULL>" and a
//     pointer below 0x10000 "<ERROR>", as for "s".
//   - "f": NaN prints "nan", infinities "inf" / "-inf" (with the "+" or " " sign; no "0x");
//     values beyond 64-bit integers print all their integer digits, as printf does; fraction
//     digits past the 19th are zeros. Every step of the rounding is done in double precision,
//     so both builds give the same digits.
//   - "Z", "z": a negative count prints as its magnitude's size with a "-" ("-1.5 kB"); counts up
//     to the extremes of int64_t are exact (no overflow); a precision is ignored.
//   - "V", "a", "A" with a null pointer print "<NULL>" (width and precision as for "s").
//   - Heap forms out of memory: the text ends where the buffer could not grow and is still
//     NUL-terminated; only when not even the first block can be had does std::bad_alloc leave.
//     AppendFormat passes on the ByteBuffer's std::bad_alloc (the caller's data is never cut).
//   - StrFormatToBuffer with n == 0 writes nothing and returns 0; larger limits than INT_MAX are
//     cut to INT_MAX so the count always fits the result.
#pragma once

#include "core/stdafx.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

struct ByteBuffer;

// Output target of every formatting step. A writer is only called with count <= limit - position;
// the caller adds count to position afterwards, so position never exceeds limit.
struct FormatSink {
  void (*writeNarrow)(FormatSink& sink, const char* text, int count);
  void (*writeWide)(FormatSink& sink, const wchar_t* text, int count);
  uint64_t position;  // output units written: bytes (narrow sink) or code units (wide sink)
  uint64_t limit;     // the largest position
  void* destination;  // fixed sinks: cursor into the caller's buffer; heap sinks: a ByteBuffer*
};

// The record printed by "a" and "A".
struct SocketAddress {
  uint8_t family;        // 2 is IPv4 (address in the last four bytes); anything else is IPv6
  uint8_t address[16];   // network byte order
  uint16_t port;         // host byte order
};

// Largest result of the heap forms, in characters.
constexpr uint64_t kFormatHeapLimit = 0x100000;
// Scratch size of AppendFormat: at most kAppendFormatScratch - 1 bytes are appended per call.
constexpr int kAppendFormatScratch = 32768;

// Heap forms: at most kFormatHeapLimit characters.
std::string StrFormat(const char* format, ...);
std::wstring StrFormatW(const wchar_t* format, ...);
// NUL-terminated heap text (never null, also when empty); the caller releases it with free().
char* VFormatAlloc(const char* format, va_list args);
wchar_t* VFormatAllocW(const wchar_t* format, va_list args);

// Fixed forms: at most n - 1 characters and a NUL (n >= 1, counted in characters of the buffer's
// width). Return the characters written, NUL not counted. They allocate no heap memory.
int StrFormatToBuffer(char* buffer, size_t n, const char* format, ...);
int StrFormatToBufferW(wchar_t* buffer, size_t n, const wchar_t* format, ...);

// Appends at most kAppendFormatScratch - 1 formatted bytes to out (element size 1); no NUL.
void AppendFormat(ByteBuffer& out, const char* format, ...);

// A copy of the heap C string up to its NUL; the block is freed (null gives the empty string).
std::string StringFromHeap(char* text);
std::wstring WStringFromHeap(wchar_t* text);
