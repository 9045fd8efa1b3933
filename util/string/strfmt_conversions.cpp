// The system's own conversions: addresses, digests, byte vectors, URL and percent encoding, sizes.
#include "core/stdafx.h"

#include "util/string/strfmt_internal.h"

#include "bencode/bencode.h"
#include "bencode/bytebuffer.h"
#include "util/string/texttable.h"

#include <cstring>
#include <cwchar>

namespace {

const char kHexLower[] = "0123456789abcdef";

// "U" and "e" encode this many input bytes per write, so the scratch stays small on any sink.
constexpr int kEncodeChunk = 256;

// Spaces after the text written since start until it is width long.
void PadAfter(FormatSink& sink, uint64_t start, int width) {
  const uint64_t written = sink.position - start;
  if (width > 0 && static_cast<uint64_t>(width) > written) {
    FormatPad(sink, ' ', static_cast<int>(static_cast<uint64_t>(width) - written));
  }
}

// Room for the longest IPv6 text, "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255" (45) and its NUL.
constexpr size_t kIPv6TextRoom = 46;

// The platform's IPv6 text of 16 bytes, or "<ERROR>"; returns its length before the NUL.
size_t IPv6Text(const uint8_t* address, char (&text)[kIPv6TextRoom]) {
  IN6_ADDR in6;
  std::memcpy(&in6, address, sizeof(in6));
  if (inet_ntop(AF_INET6, &in6, text, sizeof(text)) == nullptr) {
    std::memcpy(text, "<ERROR>", 8);
  }
  return std::strlen(text);
}

// 16-byte text cut by the precision (none: no cut).
int CutByPrecision(size_t length, int precision) {
  if (precision >= 0 && static_cast<size_t>(precision) < length) return precision;
  return static_cast<int>(length);
}

int CutToRoom(const FormatSink& sink, int count) {
  const uint64_t room = SinkRoom(sink);
  return static_cast<uint64_t>(count) > room ? static_cast<int>(room) : count;
}

template <bool kKeepUnreserved>
void EncodeBytes(FormatSink& sink, const char* bytes, uint64_t count, int assertLine) {
  if (count > SinkRoom(sink)) count = SinkRoom(sink);
  char scratch[3 * kEncodeChunk];
  while (count != 0 && SinkRoom(sink) != 0) {
    const int chunk = count < static_cast<uint64_t>(kEncodeChunk) ? static_cast<int>(count) : kEncodeChunk;
    const int size = 3 * chunk;
    PEMRICK_ASSERT(size >= 0, "util\\string\\strfmt", assertLine);
    int n = 0;
    for (int i = 0; i < chunk; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      const bool keep = kKeepUnreserved &&
                        ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '/' || c == '_' || c == '~');
      if (keep) {
        scratch[n++] = static_cast<char>(c);
      } else {
        scratch[n++] = '%';
        scratch[n++] = kHexLower[c >> 4];
        scratch[n++] = kHexLower[c & 0xF];
      }
    }
    SinkWrite(sink, scratch, static_cast<uint64_t>(n));
    bytes += chunk;
    count -= static_cast<uint64_t>(chunk);
  }
}

// m * 100 as a 128-bit value, m at most 2^63.
struct Hundredfold {
  uint64_t high;
  uint64_t low;
};

Hundredfold Times100(uint64_t m) {
  const uint64_t a = (m & 0xFFFFFFFFu) * 100;
  const uint64_t b = (m >> 32) * 100;
  const uint64_t low = a + (b << 32);
  return {(b >> 32) + (low < a ? 1u : 0u), low};
}

bool Below(const Hundredfold& h, uint64_t threshold) { return h.high == 0 && h.low < threshold; }

uint64_t ShiftRight(const Hundredfold& h, int shift) {
  return (h.high << (64 - shift)) | (h.low >> shift);
}

struct SizeRow {
  uint64_t below;  // h = count * 100 below this
  int unit;        // text table entry
  int shift;       // n = h / 2^shift
};

const SizeRow kSizeRows[] = {
    {0x6400000ull, 3, 10},            // kB
    {0x1900000000ull, 4, 20},         // MB
    {0x640000000000ull, 2, 30},       // GB
    {0x190000000000000ull, 6, 40},    // TB
    {0x4000000000000000ull, 5, 50},   // PB
    {~0ull, 1, 60},                   // EB: everything else
};

}  // namespace

void FormatIPv4(FormatSink& sink, uint32_t address, int width, int precision, uint32_t flags) {
  const uint64_t start = sink.position;
  int octetWidth = -1;
  int wholeWidth = width;
  if ((flags & kFmtZero) != 0) {
    if ((flags & kFmtLeft) != 0 && width != 0) {
      octetWidth = 3;
    } else {
      octetWidth = width;
      wholeWidth = -1;
    }
  }
  // Octets are unsigned: "+" and " " do nothing.
  const uint32_t octetFlags = flags & ~kFmtSigned;
  for (int shift = 24; shift >= 0; shift -= 8) {
    FormatInteger(sink, (address >> shift) & 0xFF, 10, octetWidth, precision, octetFlags);
    if (shift != 0) SinkWrite(sink, ".", 1);
  }
  PadAfter(sink, start, wholeWidth);
}

void FormatIPv6(FormatSink& sink, const uint8_t* address, int width, int precision, uint32_t flags) {
  char text[kIPv6TextRoom];
  const int count = CutByPrecision(IPv6Text(address, text), precision);
  FormatString(sink, text, CutToRoom(sink, count), width, flags);
}

void FormatSocketAddress(FormatSink& sink, const SocketAddress& address, int width, int precision,
                         uint32_t flags) {
  SocketAddress record = address;
  static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (record.family != 2 && std::memcmp(record.address, kMappedPrefix, sizeof(kMappedPrefix)) == 0) {
    record.family = 2;
  }
  const uint64_t start = sink.position;
  const bool withPort = (flags & kFmtPort) != 0;
  if (record.family == 2) {
    uint32_t network;
    std::memcpy(&network, record.address + 12, sizeof(network));
    FormatIPv4(sink, ntohl(network), 0, precision, flags & ~kFmtPort);
  } else {
    if (withPort) SinkWrite(sink, "[", 1);
    char text[kIPv6TextRoom];
    const int count = CutByPrecision(IPv6Text(record.address, text), precision);
    FormatString(sink, text, CutToRoom(sink, count), 0, flags);
    if (withPort) SinkWrite(sink, "]", 1);
  }
  if (withPort) {
    SinkWrite(sink, ":", 1);
    FormatInteger(sink, record.port, 10, 0, precision, flags);
  }
  PadAfter(sink, start, width);
}

void FormatDigest(FormatSink& sink, const uint8_t* digest, uint32_t flags) {
  if (digest == nullptr) return;
  for (int group = 0; group < 5; ++group) {
    const uint8_t* b = digest + 4 * group;
    const uint32_t value = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                           (static_cast<uint32_t>(b[2]) << 8) | b[3];
    FormatInteger(sink, value, 16, -1, 8, flags);
  }
}

void FormatByteVector(FormatSink& sink, const std::vector<uint8_t>* bytes, uint32_t flags) {
  if (bytes == nullptr) return;
  const size_t count = bytes->size() < 1024 ? bytes->size() : 1024;
  for (size_t i = 0; i < count && SinkRoom(sink) != 0; ++i) {
    FormatInteger(sink, (*bytes)[i], 16, 1, 2, flags | kFmtUpper);
  }
}

void FormatBencValue(FormatSink& sink, const BencEntity* value, uint32_t flags) {
  if (value == nullptr) return;
  if (value->Type() != BencType::Dict) {
    // Its own length as the width, also when cut: never padded.
    const int count = CutToRoom(sink, 7);
    FormatString(sink, "invalid", count, count, flags);
    return;
  }
  ByteBuffer dump;
  dump.Reserve(4096, 1);
  BencEntity::ToJson(dump, *value, kJsonModeText);
  const char* text = reinterpret_cast<const char*>(dump.data);
  uint64_t length = 0;
  while (length < dump.length && text[length] != 0) ++length;
  if (length > SinkRoom(sink)) length = SinkRoom(sink);
  // The width is the text's own length: a dump is never padded.
  FormatString(sink, text, static_cast<int>(length), static_cast<int>(length), flags);
}

void FormatUrlEncoded(FormatSink& sink, const char* bytes, uint64_t count) {
  EncodeBytes<true>(sink, bytes, count, 559);
}

void FormatPercentEncoded(FormatSink& sink, const char* bytes, uint64_t count) {
  EncodeBytes<false>(sink, bytes, count, 588);
}

void FormatByteSize(FormatSink& sink, int64_t count, int width, uint32_t flags) {
  const uint64_t start = sink.position;
  // Negative counts are the magnitude's size with a "-"; the magnitude of the smallest count
  // (2^63) still fits, and the arithmetic below never overflows.
  const bool negative = count < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  const Hundredfold h = Times100(magnitude);

  // The conversion picks its own fixed-point form: the caller's ":" and "#" do not reach the number.
  const uint32_t numberFlags = (flags & ~(kFmtHash | kFmtFixed)) | kFmtSigned;
  uint64_t number = magnitude;
  int precision = 0;
  bool fixed = false;
  int unit = 0;
  if ((flags & kFmtScaled) != 0 || !Below(h, 102400)) {
    const SizeRow* row = kSizeRows;
    while (!Below(h, row->below) && row->shift != 60) ++row;
    unit = row->unit;
    const uint64_t n = ShiftRight(h, row->shift);
    fixed = true;
    if ((flags & kFmtHash) == 0 || n == 0) {
      number = n / 10;
      precision = 1;
    } else if (n >= 10000) {
      number = n / 100;
      fixed = false;
    } else if (n >= 1000) {
      number = n / 10;
      precision = 1;
    } else {
      number = n;
      precision = 2;
    }
  }
  const uint64_t value = negative ? 0 - number : number;
  FormatInteger(sink, value, 10, -1, precision, fixed ? numberFlags | kFmtFixed : numberFlags);
  SinkWrite(sink, " ", 1);
  const std::wstring& name = TextTable[unit];
  SinkWrite(sink, name.c_str(), std::wcslen(name.c_str()));
  PadAfter(sink, start, width);
}
