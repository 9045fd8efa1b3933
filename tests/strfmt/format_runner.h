// Runs one format and its arguments through each entry point of a family, so a table row checks
// every sink of that width with the same arguments.
#pragma once

#include "core/stdafx.h"

#include "bencode/bytebuffer.h"
#include "util/string/strfmt.h"
#include "util/string/texttable.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

enum class Entry { Heap, VAlloc, Fixed, Append };

inline const char* EntryName(Entry e) {
  switch (e) {
    case Entry::Heap: return "StrFormat";
    case Entry::VAlloc: return "VFormatAlloc";
    case Entry::Fixed: return "StrFormatToBuffer";
    case Entry::Append: return "AppendFormat";
  }
  return "?";
}

inline char* CallVFormatAlloc(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = VFormatAlloc(format, args);
  va_end(args);
  return text;
}

inline wchar_t* CallVFormatAllocW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  wchar_t* text = VFormatAllocW(format, args);
  va_end(args);
  return text;
}

// Large enough that no table row is cut by a fixed sink.
constexpr size_t kRowBuffer = 8192;

template <typename... Args>
std::string RunNarrow(Entry entry, const char* format, Args... args) {
  switch (entry) {
    case Entry::Heap:
      return StrFormat(format, args...);
    case Entry::VAlloc:
      return StringFromHeap(CallVFormatAlloc(format, args...));
    case Entry::Fixed: {
      std::vector<char> buffer(kRowBuffer, '#');
      const int n = StrFormatToBuffer(buffer.data(), buffer.size(), format, args...);
      if (n < 0 || buffer[static_cast<size_t>(n)] != 0) return "<no NUL after the returned count>";
      return std::string(buffer.data(), static_cast<size_t>(n));
    }
    case Entry::Append: {
      ByteBuffer out;
      out.Append("pre", 3, 1);
      AppendFormat(out, format, args...);
      const std::string all(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
      if (all.compare(0, 3, "pre") != 0) return "<existing content lost>";
      return all.substr(3);
    }
  }
  return std::string();
}

template <typename... Args>
std::wstring RunWide(Entry entry, const wchar_t* format, Args... args) {
  switch (entry) {
    case Entry::Heap:
      return StrFormatW(format, args...);
    case Entry::VAlloc:
      return WStringFromHeap(CallVFormatAllocW(format, args...));
    case Entry::Fixed:
    case Entry::Append: {
      std::vector<wchar_t> buffer(kRowBuffer, L'#');
      const int n = StrFormatToBufferW(buffer.data(), buffer.size(), format, args...);
      if (n < 0 || buffer[static_cast<size_t>(n)] != 0) return L"<no NUL after the returned count>";
      return std::wstring(buffer.data(), static_cast<size_t>(n));
    }
  }
  return std::wstring();
}

// One table row: the call as written in the source, the expected text, and the call itself.
struct NarrowRow {
  const char* call;
  std::string expected;
  std::function<std::string(Entry)> run;
};

struct WideRow {
  const char* call;
  std::wstring expected;
  std::function<std::wstring(Entry)> run;
};

#define NROW(expected, ...) \
  NarrowRow { #__VA_ARGS__, expected, [=](Entry e) { return RunNarrow(e, __VA_ARGS__); } }
#define WROW(expected, ...) \
  WideRow { #__VA_ARGS__, expected, [=](Entry e) { return RunWide(e, __VA_ARGS__); } }

inline void CheckNarrowRows(const std::vector<NarrowRow>& rows,
                            std::initializer_list<Entry> entries = {Entry::Heap, Entry::VAlloc,
                                                                    Entry::Fixed, Entry::Append}) {
  for (const NarrowRow& row : rows) {
    for (Entry e : entries) {
      EXPECT_EQ(row.expected, row.run(e)) << EntryName(e) << "(" << row.call << ")";
    }
  }
}

inline void CheckWideRows(const std::vector<WideRow>& rows) {
  for (const WideRow& row : rows) {
    for (Entry e : {Entry::Heap, Entry::VAlloc, Entry::Fixed}) {
      EXPECT_EQ(row.expected, row.run(e)) << EntryName(e) << "W(" << row.call << ")";
    }
  }
}

// The English size units; tests that print sizes fill the table themselves and empty it after.
inline void FillEnglishUnits() {
  const wchar_t* const units[] = {L"B", L"EB", L"GB", L"kB", L"MB", L"PB", L"TB"};
  for (int i = 0; i < 7; ++i) TextTable[i] = units[i];
}

inline void ClearUnits() {
  for (int i = 0; i < 7; ++i) TextTable[i].clear();
}
