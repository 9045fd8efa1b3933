// The formatter's engine: drivers, directive parser, dispatch and the standard conversions.
#include "core/stdafx.h"

#include "util/string/strfmt_internal.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Digits are built right-aligned in a field of 100 characters; the rest holds sign, "0x" and a
// few zeros of padding so that common numbers go out in one write.
constexpr int kDigitField = 100;
constexpr int kNumberBuffer = 128;
// Padding is written from a stack block of this size, one write per block: one write for any
// realistic width, and no large stack or heap block for widths up to the heap limit.
constexpr int kPadBlock = 1024;
// Digits of the fraction of "f" that the 64-bit rounding rule can produce: 10^19 still fits.
constexpr int kMaxFractionDigits = 19;

const uint64_t kPowersOf10[kMaxFractionDigits + 1] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};

const char kNullText[] = "<NULL>";
const char kErrorText[] = "<ERROR>";
const wchar_t kNullTextW[] = L"<NULL>";
const wchar_t kErrorTextW[] = L"<ERROR>";

// "00" to "99": decimal digits are written two at a time, halving the divisions.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of a 32-bit value into the field ending at end; returns the first digit.
char* WriteDecimal32(char* q, uint32_t value) {
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    *--q = kDigitPairs[pair + 1];
    *--q = kDigitPairs[pair];
  }
  if (value >= 10) {
    *--q = kDigitPairs[value * 2 + 1];
    *--q = kDigitPairs[value * 2];
  } else {
    *--q = static_cast<char>('0' + value);
  }
  return q;
}

// Writes value's digits in radix into the field ending at end; returns the first digit.
char* WriteDigits(char* end, uint64_t value, unsigned radix, const char* digits) {
  char* q = end;
  if (radix == 10) {
    // 64-bit division is a library call on x86: take nine digits per 64-bit step, and do the
    // rest in 32 bits.
    while (value > 0xFFFFFFFFull) {
      const uint64_t high = value / 1000000000u;
      const uint32_t low = static_cast<uint32_t>(value - high * 1000000000u);
      // All nine digits, leading zeros included: pad what the pairs left short.
      char* const stop = q - 9;
      q = WriteDecimal32(q, low);
      while (q != stop) *--q = '0';
      value = high;
    }
    return WriteDecimal32(q, static_cast<uint32_t>(value));
  }
  if (radix == 16) {
    do {
      *--q = digits[value & 0xF];
      value >>= 4;
    } while (value != 0);
  } else {
    do {
      *--q = digits[value % radix];
      value /= radix;
    } while (value != 0);
  }
  return q;
}

// Length of text before its first NUL, reading at most bound characters.
template <typename Ch>
uint64_t BoundedLength(const Ch* text, uint64_t bound) {
  uint64_t n = 0;
  while (n < bound && text[n] != 0) ++n;
  return n;
}

// The text of an "s" or "S" argument: a substitute for null and near-null pointers.
template <typename Ch>
const Ch* CheckedText(const Ch* text, const Ch* nullText, const Ch* errorText) {
  if (text == nullptr) return nullText;
  if (reinterpret_cast<uintptr_t>(text) < 0x10000) return errorText;
  return text;
}

// Room left as an int count bound by a precision (-1: no bound).
uint64_t TextBound(const FormatSink& sink, int precision) {
  uint64_t bound = SinkRoom(sink);
  if (precision >= 0 && static_cast<uint64_t>(precision) < bound) bound = precision;
  return bound;
}

void WriteNarrowText(FormatSink& sink, const char* text, int width, int precision, uint32_t flags) {
  text = CheckedText(text, kNullText, kErrorText);
  const uint64_t count = BoundedLength(text, TextBound(sink, precision));
  FormatString(sink, text, static_cast<int>(count), width, flags);
}

void WriteWideText(FormatSink& sink, const wchar_t* text, int width, int precision, uint32_t flags) {
  text = CheckedText(text, kNullTextW, kErrorTextW);
  const uint64_t count = BoundedLength(text, TextBound(sink, precision));
  FormatWideString(sink, text, static_cast<int>(count), width, flags);
}

// A text field of count characters with its padding; an empty text gets no padding either.
template <typename Ch>
void FormatTextField(FormatSink& sink, const Ch* text, int count, int width, uint32_t flags) {
  if (count <= 0) return;
  const int pad = width - count;
  if (pad > 0 && (flags & kFmtLeft) == 0) FormatPad(sink, ' ', pad);
  SinkWrite(sink, text, static_cast<uint64_t>(count));
  if (pad > 0 && (flags & kFmtLeft) != 0) FormatPad(sink, ' ', pad);
}

// Rounds to double precision. The x87 unit of the 32-bit build would otherwise carry extra bits
// from step to step and round some fractions ("%.1f" of 0.15) differently from the 64-bit build.
double AsDouble(double value) {
  volatile double stored = value;
  return stored;
}

// Decimal digits of a finite double whose integer part does not fit 64 bits (such a double is a
// whole number): m * 2^e, written exactly, as printf does. Returns the number of digits.
int WriteHugeInteger(char* out, int capacity, double magnitude) {
  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);
  uint64_t m = static_cast<uint64_t>(std::ldexp(mantissa, 53));
  int shift = exponent - 53;
  // Little-endian base-10^9 limbs; DBL_MAX has 309 digits.
  uint32_t limbs[40] = {};
  int used = 0;
  while (m != 0) {
    limbs[used++] = static_cast<uint32_t>(m % 1000000000u);
    m /= 1000000000u;
  }
  while (shift > 0) {
    const int step = shift > 28 ? 28 : shift;
    shift -= step;
    uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const uint64_t v = (static_cast<uint64_t>(limbs[i]) << step) + carry;
      limbs[i] = static_cast<uint32_t>(v % 1000000000u);
      carry = v / 1000000000u;
    }
    while (carry != 0) {
      limbs[used++] = static_cast<uint32_t>(carry % 1000000000u);
      carry /= 1000000000u;
    }
  }
  char* end = out + capacity;
  char* q = end;
  for (int i = 0; i < used; ++i) {
    uint32_t limb = limbs[i];
    const bool top = i == used - 1;
    for (int d = 0; d < 9 && (!top || limb != 0); ++d) {
      *--q = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
  }
  const int count = static_cast<int>(end - q);
  std::memmove(out, q, static_cast<size_t>(count));
  return count;
}

// Decimal digits: saturate instead of overflowing.
template <typename Ch>
int ParseCount(const Ch*& cursor) {
  int value = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    const int digit = *cursor - '0';
    value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    ++cursor;
  }
  return value;
}

template <typename Ch>
bool ParseDirective(const Ch*& cursor, int& width, int& precision, char& length, uint32_t& flags,
               FormatArgs& args) {
  ++cursor;  // the "%"
  flags = 0;
  for (;; ++cursor) {
    const Ch c = *cursor;
    if (c == '-') flags |= kFmtLeft;
    else if (c == '+') flags |= kFmtPlus;
    else if (c == ' ') flags |= kFmtBlank;
    else if (c == '#') flags |= kFmtHash;
    else if (c == '0') flags |= kFmtZero;
    else if (c == ':') flags |= kFmtFixed;
    else break;
  }
  width = -1;
  if (*cursor == '*') {
    ++cursor;
    int w = va_arg(args.list, int);
    if (w < 0) {
      flags |= kFmtLeft;
      w = w == INT_MIN ? INT_MAX : -w;
    }
    width = w;
  } else if (*cursor >= '0' && *cursor <= '9') {
    width = ParseCount(cursor);
  }
  precision = -1;
  if (*cursor == '.') {
    if (cursor[1] == '*') {
      cursor += 2;
      const int p = va_arg(args.list, int);
      precision = p < 0 ? 0 : p;
    } else if (cursor[1] >= '0' && cursor[1] <= '9') {
      ++cursor;
      precision = ParseCount(cursor);
    } else {
      ++cursor;  // "." alone: no precision
    }
  }
  length = kLengthNone;
  if (*cursor == 'L' || *cursor == 'l') {
    length = static_cast<char>(*cursor);
    ++cursor;
  }
  return true;
}

// Integer arguments: 32 bits unless "L".
int64_t ReadSigned(char length, FormatArgs& args) {
  if (length == kLength64) return va_arg(args.list, int64_t);
  return va_arg(args.list, int);
}

uint64_t ReadUnsigned(char length, FormatArgs& args) {
  if (length == kLength64) return va_arg(args.list, uint64_t);
  return va_arg(args.list, unsigned int);
}

void FormatBytes(FormatSink& sink, const void* bytes, int width, int precision, uint32_t flags) {
  // Without a precision there is no byte count: nothing is read or written.
  if (precision < 0) return;
  const char* text = static_cast<const char*>(bytes);
  uint64_t count = static_cast<uint64_t>(precision);
  if (text == nullptr || reinterpret_cast<uintptr_t>(text) < 0x10000) {
    text = text == nullptr ? kNullText : kErrorText;
    count = BoundedLength(text, count);
  }
  if (count > SinkRoom(sink)) count = SinkRoom(sink);
  FormatString(sink, text, static_cast<int>(count), width, flags);
}

template <typename Ch>
void RunDriver(FormatSink& sink, const Ch* format, FormatArgs& args) {
  if (sink.position >= sink.limit) return;
  const Ch* cursor = format;
  for (;;) {
    const Ch* run = cursor;
    while (*cursor != '%' && *cursor != 0) ++cursor;
    if (cursor != run) {
      SinkWrite(sink, run, static_cast<uint64_t>(cursor - run));
      if (sink.position >= sink.limit) return;
    }
    if (*cursor == 0) return;
    int width;
    int precision;
    char length;
    uint32_t flags;
    ParseDirective(cursor, width, precision, length, flags, args);
    const Ch letter = *cursor;
    if (letter == 0) return;
    ++cursor;
    const char narrowLetter = (letter > 0 && letter < 0x80) ? static_cast<char>(letter) : 0;
    if (!FormatConversion(sink, narrowLetter, width, precision, length, flags, args)) {
      // The text conversions depend on the format's own width.
      const bool wideFormat = sizeof(Ch) == sizeof(wchar_t);
      if (narrowLetter == 's' || narrowLetter == 'S') {
        const bool wideText = (narrowLetter == 's') == wideFormat;
        if (wideText) {
          WriteWideText(sink, va_arg(args.list, const wchar_t*), width, precision, flags);
        } else {
          WriteNarrowText(sink, va_arg(args.list, const char*), width, precision, flags);
        }
      } else if (narrowLetter == 'c') {
        const int value = va_arg(args.list, int);
        if (wideFormat) {
          const wchar_t unit = static_cast<wchar_t>(value & 0xFFFF);
          FormatWideString(sink, &unit, SinkRoom(sink) != 0 ? 1 : 0, width, flags);
        } else {
          const char byte = static_cast<char>(value & 0xFF);
          FormatString(sink, &byte, SinkRoom(sink) != 0 ? 1 : 0, width, flags);
        }
      }
    }
    if (sink.position >= sink.limit) return;
  }
}

}  // namespace

void FormatPad(FormatSink& sink, char character, int count) {
  PEMRICK_ASSERT(count >= 0, "util\\string\\strfmt", 252);
  uint64_t left = static_cast<uint64_t>(count);
  if (left > SinkRoom(sink)) left = SinkRoom(sink);
  if (left == 0) return;
  char block[kPadBlock];
  const int fill = left < static_cast<uint64_t>(kPadBlock) ? static_cast<int>(left) : kPadBlock;
  std::memset(block, character, static_cast<size_t>(fill));
  while (left != 0) {
    const uint64_t n = left < static_cast<uint64_t>(fill) ? left : static_cast<uint64_t>(fill);
    SinkWrite(sink, block, n);
    left -= n;
  }
}

void FormatString(FormatSink& sink, const char* text, int count, int width, uint32_t flags) {
  FormatTextField(sink, text, count, width, flags);
}

void FormatWideString(FormatSink& sink, const wchar_t* text, int count, int width, uint32_t flags) {
  FormatTextField(sink, text, count, width, flags);
}

void FormatInteger(FormatSink& sink, uint64_t value, int radix, int width, int precision,
                   uint32_t flags) {
  if (radix < 2 || radix > 36) return;
  const char* digits = (flags & kFmtUpper) != 0 ? kUpperDigits : kLowerDigits;

  char sign = 0;
  uint64_t magnitude = value;
  if ((flags & kFmtSigned) != 0) {
    if (static_cast<int64_t>(value) < 0) {
      sign = '-';
      magnitude = 0 - value;
    } else if ((flags & kFmtPlus) != 0) {
      sign = '+';
    } else if ((flags & kFmtBlank) != 0) {
      sign = ' ';
    }
  }

  char buffer[kNumberBuffer];
  char* const end = buffer + kNumberBuffer;
  char* first = WriteDigits(end, magnitude, static_cast<unsigned>(radix), digits);
  const int digitCount = static_cast<int>(end - first);

  // ":" without a precision, or with one too large for the field, is plain digits.
  if ((flags & kFmtFixed) != 0 && precision >= 0 && precision <= kMaxFixedPrecision) {
    if (digitCount > precision) {
      const int whole = digitCount - precision;
      std::memmove(first - 1, first, static_cast<size_t>(whole));
      --first;
      first[whole] = '.';
    } else {
      while (end - first < precision) *--first = '0';
      *--first = '.';
      *--first = '0';
    }
  } else if (precision > digitCount && precision <= kDigitField) {
    while (end - first < precision) *--first = '0';
  }

  const int field = static_cast<int>(end - first);
  const int prefix = (sign != 0 ? 1 : 0) + ((flags & kFmtHash) != 0 ? 2 : 0);
  const int pad = width - (prefix + field);
  const bool zeroPad = (flags & kFmtZero) != 0;

  if (pad > 0 && !zeroPad && (flags & kFmtLeft) == 0) FormatPad(sink, ' ', pad);

  int zerosLeft = 0;
  if (pad > 0 && zeroPad) {
    // Zeros go between the prefix and the digits: in the buffer when they fit there.
    if (pad <= (first - buffer) - prefix) {
      for (int i = 0; i < pad; ++i) *--first = '0';
    } else {
      zerosLeft = pad;
    }
  }
  if (zerosLeft == 0) {
    if ((flags & kFmtHash) != 0) {
      *--first = 'x';
      *--first = '0';
    }
    if (sign != 0) *--first = sign;
    SinkWrite(sink, first, static_cast<uint64_t>(end - first));
  } else {
    char head[3];
    int n = 0;
    if (sign != 0) head[n++] = sign;
    if ((flags & kFmtHash) != 0) {
      head[n++] = '0';
      head[n++] = 'x';
    }
    SinkWrite(sink, head, static_cast<uint64_t>(n));
    FormatPad(sink, '0', zerosLeft);
    SinkWrite(sink, first, static_cast<uint64_t>(end - first));
  }

  if (pad > 0 && !zeroPad && (flags & kFmtLeft) != 0) FormatPad(sink, ' ', pad);
}

void FormatDouble(FormatSink& sink, double value, int width, int precision, uint32_t flags) {
  const uint64_t start = sink.position;
  const int digits = precision < 0 ? 6 : precision;

  char sign = 0;
  // Only a value below zero is negative: -0.0 prints as 0.000000.
  if (value < 0) {
    sign = '-';
  } else if ((flags & kFmtPlus) != 0) {
    sign = '+';
  } else if ((flags & kFmtBlank) != 0) {
    sign = ' ';
  }

  // Sign, "0x", integer part; then the fraction. 309 digits hold the largest double.
  char buffer[360];
  int n = 0;
  if (sign != 0) buffer[n++] = sign;

  if (std::isnan(value) || std::isinf(value)) {
    std::memcpy(buffer + n, std::isnan(value) ? "nan" : "inf", 3);
    n += 3;
    SinkWrite(sink, buffer, static_cast<uint64_t>(n));
  } else {
    if ((flags & kFmtHash) != 0) {
      buffer[n++] = '0';
      buffer[n++] = 'x';
    }
    const double magnitude = std::fabs(value);
    const int computed = digits < kMaxFractionDigits ? digits : kMaxFractionDigits;
    uint64_t fraction = 0;
    if (magnitude < 9223372036854775808.0) {
      uint64_t whole = static_cast<uint64_t>(magnitude);
      double rest = magnitude - static_cast<double>(whole);
      for (int i = 0; i < computed; ++i) rest = AsDouble(rest * 10.0);
      fraction = static_cast<uint64_t>(AsDouble(rest + 0.5));
      if (fraction >= kPowersOf10[computed]) {
        ++whole;
        fraction = 0;
      }
      char* const end = buffer + sizeof(buffer);
      char* first = WriteDigits(end, whole, 10, kLowerDigits);
      const int count = static_cast<int>(end - first);
      std::memmove(buffer + n, first, static_cast<size_t>(count));
      n += count;
    } else {
      // Such a double has no fraction.
      n += WriteHugeInteger(buffer + n, static_cast<int>(sizeof(buffer)) - n - 24, magnitude);
    }
    buffer[n++] = '.';
    char* fractionEnd = buffer + n + computed;
    char* p = fractionEnd;
    for (int i = 0; i < computed; ++i) {
      *--p = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    n += computed;
    SinkWrite(sink, buffer, static_cast<uint64_t>(n));
    // Digits beyond what 64 bits can round are zeros.
    if (digits > computed) FormatPad(sink, '0', digits - computed);
  }

  const uint64_t written = sink.position - start;
  if (width > 0 && static_cast<uint64_t>(width) > written) {
    FormatPad(sink, ' ', static_cast<int>(static_cast<uint64_t>(width) - written));
  }
}

bool ParseFormatSpec(const char*& cursor, int& width, int& precision, char& length,
                     uint32_t& flags, FormatArgs& args) {
  return ParseDirective(cursor, width, precision, length, flags, args);
}

bool ParseFormatSpecW(const wchar_t*& cursor, int& width, int& precision, char& length,
                      uint32_t& flags, FormatArgs& args) {
  return ParseDirective(cursor, width, precision, length, flags, args);
}

bool FormatConversion(FormatSink& sink, char letter, int width, int precision, char length,
                      uint32_t flags, FormatArgs& args) {
  switch (letter) {
    case '%':
      SinkWrite(sink, "%", 1);
      return true;
    case 'd':
    case 'i':
      FormatInteger(sink, static_cast<uint64_t>(ReadSigned(length, args)), 10, width, precision,
                    flags | kFmtSigned);
      return true;
    case 'u':
      FormatInteger(sink, ReadUnsigned(length, args), 10, width, precision, flags);
      return true;
    case 'o':
      FormatInteger(sink, ReadUnsigned(length, args), 8, width, precision, flags);
      return true;
    case 'x':
      FormatInteger(sink, ReadUnsigned(length, args), 16, width, precision, flags);
      return true;
    case 'X':
      FormatInteger(sink, ReadUnsigned(length, args), 16, width, precision, flags | kFmtUpper);
      return true;
    case 'b':
      FormatInteger(sink, ReadUnsigned(length, args), 2, width, precision, flags);
      return true;
    case 'p': {
      const void* pointer = va_arg(args.list, const void*);
      const int digits = precision >= 0 ? precision : static_cast<int>(2 * sizeof(void*));
      FormatInteger(sink, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)), 16, width,
                    digits, flags | kFmtHash);
      return true;
    }
    case 'f':
      FormatDouble(sink, va_arg(args.list, double), width, precision, flags);
      return true;
    case 'm':
      FormatBytes(sink, va_arg(args.list, const void*), width, precision, flags);
      return true;
    case 'I':
      // ":" has no meaning inside an address: octets and ports are whole numbers.
      FormatIPv4(sink, va_arg(args.list, uint32_t), width, precision, flags & ~kFmtFixed);
      return true;
    case 'V': {
      const uint8_t* address = va_arg(args.list, const uint8_t*);
      if (address == nullptr) {
        // Not the caller's to pass; printed like a null text rather than read.
        WriteNarrowText(sink, nullptr, width, precision, flags);
      } else {
        FormatIPv6(sink, address, width, precision, flags);
      }
      return true;
    }
    case 'a':
    case 'A': {
      const SocketAddress* address = va_arg(args.list, const SocketAddress*);
      flags &= ~kFmtFixed;
      if (letter == 'A') flags |= kFmtPort;
      if (address == nullptr) {
        // Not the caller's to pass; printed like a null text rather than read.
        WriteNarrowText(sink, nullptr, width, precision, flags);
      } else {
        FormatSocketAddress(sink, *address, width, precision, flags);
      }
      return true;
    }
    case 'H':
      FormatDigest(sink, va_arg(args.list, const uint8_t*), flags | kFmtUpper);
      return true;
    case 'h':
      FormatDigest(sink, va_arg(args.list, const uint8_t*), flags);
      return true;
    case 'B':
      FormatByteVector(sink, va_arg(args.list, const std::vector<uint8_t>*), flags | kFmtUpper);
      return true;
    case 'D':
      FormatBencValue(sink, va_arg(args.list, const BencEntity*), flags);
      return true;
    case 'U':
    case 'e': {
      const char* text = va_arg(args.list, const char*);
      const uint64_t room = SinkRoom(sink);
      uint64_t count = precision >= 0 && static_cast<uint64_t>(precision) < room
                           ? static_cast<uint64_t>(precision)
                           : room;
      if (text == nullptr) {
        // The substitute is encoded like any text; a precision never reads beyond it.
        text = kNullText;
        count = BoundedLength(text, count);
      } else if (precision < 0) {
        count = BoundedLength(text, count);
      }
      if (letter == 'U') {
        FormatUrlEncoded(sink, text, count);
      } else {
        FormatPercentEncoded(sink, text, count);
      }
      return true;
    }
    case 'Z':
      FormatByteSize(sink, va_arg(args.list, int64_t), width, flags);
      return true;
    case 'z':
      FormatByteSize(sink, va_arg(args.list, int64_t), width, flags | kFmtScaled);
      return true;
    default:
      return false;
  }
}

void FormatDriver(FormatSink& sink, const char* format, FormatArgs& args) {
  RunDriver(sink, format, args);
}

void FormatDriverW(FormatSink& sink, const wchar_t* format, FormatArgs& args) {
  RunDriver(sink, format, args);
}
