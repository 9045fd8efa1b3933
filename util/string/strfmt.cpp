// The formatter's entry points and its four output sinks.
#include "core/stdafx.h"

#include "util/string/strfmt.h"

#include "bencode/bytebuffer.h"
#include "core/alloc.h"
#include "util/string/strfmt_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr uint64_t kMaxFixedLimit = INT_MAX;
constexpr uint64_t kMinHeapCapacity = 16;

uint64_t Max(uint64_t a, uint64_t b) { return a > b ? a : b; }

// Short pieces (digits, separators) are copied inline: a library call costs more than the copy.
void FixedNarrow(FormatSink& sink, const char* text, int count) {
  char* cursor = static_cast<char*>(sink.destination);
  if (count <= 16) {
    for (int i = 0; i < count; ++i) cursor[i] = text[i];
  } else {
    std::memcpy(cursor, text, static_cast<size_t>(count));
  }
  sink.destination = cursor + count;
}

void FixedNarrowFromWide(FormatSink& sink, const wchar_t* text, int count) {
  char* cursor = static_cast<char*>(sink.destination);
  for (int i = 0; i < count; ++i) cursor[i] = static_cast<char>(text[i] & 0xFF);
  sink.destination = cursor + count;
}

void FixedWideFromNarrow(FormatSink& sink, const char* text, int count) {
  wchar_t* cursor = static_cast<wchar_t*>(sink.destination);
  for (int i = 0; i < count; ++i) cursor[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  sink.destination = cursor + count;
}

void FixedWide(FormatSink& sink, const wchar_t* text, int count) {
  wchar_t* cursor = static_cast<wchar_t*>(sink.destination);
  if (count <= 16) {
    for (int i = 0; i < count; ++i) cursor[i] = text[i];
  } else {
    std::memcpy(cursor, text, static_cast<size_t>(count) * sizeof(wchar_t));
  }
  sink.destination = cursor + count;
}

// Makes room for count elements at the end of the sink's buffer and returns how many it got.
// When the buffer cannot grow, only what fits its present block is taken and the sink is marked
// full, so the text ends there instead of being written beyond the block.
int HeapTake(FormatSink& sink, int count, size_t elementSize, void*& at) {
  ByteBuffer& out = *static_cast<ByteBuffer*>(sink.destination);
  try {
    at = out.Grow(static_cast<uint64_t>(count), elementSize);
    return count;
  } catch (const std::bad_alloc&) {
    const uint64_t free = out.capacity - out.length;
    const int fit = free < static_cast<uint64_t>(count) ? static_cast<int>(free) : count;
    at = out.data + static_cast<size_t>(out.length) * elementSize;
    out.length += static_cast<uint64_t>(fit);
    sink.limit = sink.position + static_cast<uint64_t>(count);
    return fit;
  }
}

void HeapNarrow(FormatSink& sink, const char* text, int count) {
  void* at = nullptr;
  const int n = HeapTake(sink, count, 1, at);
  if (n != 0) std::memcpy(at, text, static_cast<size_t>(n));
}

void HeapNarrowFromWide(FormatSink& sink, const wchar_t* text, int count) {
  void* at = nullptr;
  const int n = HeapTake(sink, count, 1, at);
  char* out = static_cast<char*>(at);
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
}

void HeapWideFromNarrow(FormatSink& sink, const char* text, int count) {
  void* at = nullptr;
  const int n = HeapTake(sink, count, sizeof(wchar_t), at);
  wchar_t* out = static_cast<wchar_t*>(at);
  for (int i = 0; i < n; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
}

void HeapWide(FormatSink& sink, const wchar_t* text, int count) {
  void* at = nullptr;
  const int n = HeapTake(sink, count, sizeof(wchar_t), at);
  if (n != 0) std::memcpy(at, text, static_cast<size_t>(n) * sizeof(wchar_t));
}

// Stores the NUL after the text and hands the block to the caller. Out of memory: the text loses
// its last element rather than the NUL its place; only a buffer that never got a block fails.
void* Terminate(ByteBuffer& out, size_t elementSize) {
  if (out.length + 1 > out.capacity) {
    try {
      out.Reserve(Max(Max(2 * out.capacity, out.length + 1), kMinHeapCapacity), elementSize);
    } catch (const std::bad_alloc&) {
      try {
        out.Reserve(out.length + 1, elementSize);
      } catch (const std::bad_alloc&) {
        if (out.capacity == 0) throw;
        out.length = out.capacity - 1;
      }
    }
  }
  std::memset(out.data + static_cast<size_t>(out.length) * elementSize, 0, elementSize);
  return out.Detach();
}

struct FreeDeleter {
  void operator()(void* block) const { CoreFree(block); }
};

}  // namespace

FormatSink MakeFixedSink(char* buffer, uint64_t limit) {
  return FormatSink{FixedNarrow, FixedNarrowFromWide, 0, limit < kMaxFixedLimit ? limit : kMaxFixedLimit,
                    buffer};
}

FormatSink MakeFixedSinkW(wchar_t* buffer, uint64_t limit) {
  return FormatSink{FixedWideFromNarrow, FixedWide, 0, limit < kMaxFixedLimit ? limit : kMaxFixedLimit,
                    buffer};
}

FormatSink MakeHeapSink(ByteBuffer& out, uint64_t limit) {
  return FormatSink{HeapNarrow, HeapNarrowFromWide, 0, limit, &out};
}

FormatSink MakeHeapSinkW(ByteBuffer& out, uint64_t limit) {
  return FormatSink{HeapWideFromNarrow, HeapWide, 0, limit, &out};
}

char* VFormatAlloc(const char* format, va_list args) {
  ByteBuffer out;
  FormatSink sink = MakeHeapSink(out, kFormatHeapLimit);
  FormatArgs list;
  va_copy(list.list, args);
  FormatDriver(sink, format, list);
  va_end(list.list);
  return static_cast<char*>(Terminate(out, 1));
}

wchar_t* VFormatAllocW(const wchar_t* format, va_list args) {
  ByteBuffer out;
  FormatSink sink = MakeHeapSinkW(out, kFormatHeapLimit);
  FormatArgs list;
  va_copy(list.list, args);
  FormatDriverW(sink, format, list);
  va_end(list.list);
  return static_cast<wchar_t*>(Terminate(out, sizeof(wchar_t)));
}

// Most results are short: they are formatted on the stack first, and only a result that fills
// that block is formatted again on the heap. The text is the same either way.
constexpr int kShortResult = 512;

namespace {

FormatSink MakeFixedSinkOf(char* buffer, uint64_t limit) { return MakeFixedSink(buffer, limit); }
FormatSink MakeFixedSinkOf(wchar_t* buffer, uint64_t limit) { return MakeFixedSinkW(buffer, limit); }
void DriveFormat(FormatSink& sink, const char* format, FormatArgs& args) {
  FormatDriver(sink, format, args);
}
void DriveFormat(FormatSink& sink, const wchar_t* format, FormatArgs& args) {
  FormatDriverW(sink, format, args);
}
std::string FormatOnHeap(const char* format, va_list args) {
  return StringFromHeap(VFormatAlloc(format, args));
}
std::wstring FormatOnHeap(const wchar_t* format, va_list args) {
  return WStringFromHeap(VFormatAllocW(format, args));
}

template <typename Char>
std::basic_string<Char> FormatShortFirst(const Char* format, va_list args) {
  Char quick[kShortResult];
  FormatSink sink = MakeFixedSinkOf(quick, kShortResult);
  FormatArgs list;
  va_copy(list.list, args);
  DriveFormat(sink, format, list);
  va_end(list.list);
  if (sink.position < kShortResult) {
    // Up to the first NUL, as the heap form gives it.
    const size_t n = static_cast<size_t>(sink.position);
    const Char* nul = std::char_traits<Char>::find(quick, n, Char());
    return std::basic_string<Char>(quick, nul != nullptr ? static_cast<size_t>(nul - quick) : n);
  }
  return FormatOnHeap(format, args);
}

}  // namespace

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatShortFirst(format, args);
  va_end(args);
  return text;
}

std::wstring StrFormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatShortFirst(format, args);
  va_end(args);
  return text;
}

int StrFormatToBuffer(char* buffer, size_t n, const char* format, ...) {
  if (n == 0) return 0;  // no room even for the NUL: nothing is written
  FormatSink sink = MakeFixedSink(buffer, n - 1);
  FormatArgs list;
  va_start(list.list, format);
  FormatDriver(sink, format, list);
  va_end(list.list);
  *static_cast<char*>(sink.destination) = 0;
  return static_cast<int>(sink.position);
}

int StrFormatToBufferW(wchar_t* buffer, size_t n, const wchar_t* format, ...) {
  if (n == 0) return 0;
  FormatSink sink = MakeFixedSinkW(buffer, n - 1);
  FormatArgs list;
  va_start(list.list, format);
  FormatDriverW(sink, format, list);
  va_end(list.list);
  *static_cast<wchar_t*>(sink.destination) = 0;
  return static_cast<int>(sink.position);
}

void AppendFormat(ByteBuffer& out, const char* format, ...) {
  char scratch[kAppendFormatScratch];
  FormatSink sink = MakeFixedSink(scratch, kAppendFormatScratch - 1);
  FormatArgs list;
  va_start(list.list, format);
  FormatDriver(sink, format, list);
  va_end(list.list);
  out.Append(scratch, sink.position, 1);
}

std::string StringFromHeap(char* text) {
  if (text == nullptr) return std::string();
  std::unique_ptr<char, FreeDeleter> owner(text);
  return std::string(text);
}

std::wstring WStringFromHeap(wchar_t* text) {
  if (text == nullptr) return std::wstring();
  std::unique_ptr<wchar_t, FreeDeleter> owner(text);
  return std::wstring(text);
}
