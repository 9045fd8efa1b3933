// strfmt_bench: the formatter beside the C run-times and {fmt} on the log line and a few numbers, each side
// given the same arguments and its output checked equal to the formatter's before anything is timed.
//
//   strfmt_bench [--calls=N] [--rounds=R]
//
// Every row is timed over R rounds (at least 5) of N calls per side; in each round the sides take turns to go
// first, and the table gives the median nanoseconds per call and, beside each peer, ours / peer: at most 1.00
// means the formatter is at least as fast as that peer. The peers:
//   MinGW printf  MinGW-w64's own printf family (__mingw_snprintf, __mingw_snwprintf), linked into this program
//   msvcrt        the _snprintf family of msvcrt.dll (under Wine, Wine's own msvcrt)
//   {fmt}         format_to_n (fixed buffers) and format (strings), header-only, when its headers were found
#include "core/stdafx.h"

#include "util/string/strfmt.h"

#ifdef PEMRICK_BENCH_FMT
#include <fmt/format.h>
#include <fmt/xchar.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/wine.h"
#include "tools/benchsupport/benchtime.h"

namespace {

const char kStamp[] = "2024-05-17 14:03:59.000";                       // 23 characters
const wchar_t kStampWide[] = L"2024-05-17 14:03:59.000";                // the same, for {fmt}
const wchar_t kTag[] = L"explorer.exe:12345678";                        // 21 characters
const wchar_t kMessage[] = L"QueryContextMenu: 3 items for C:\\Users\\me\\Pemrick\\docs\\a.txt";
const int kSmall = 42;
const int kNegative = -123456;
const long long kBig = 1234567890123456789LL;
const unsigned kHresult = 0x80004005u;
const double kReal = 1234.5678;

volatile unsigned g_sink;  // keeps the results alive

// One side of a row: runs its formatting n times into its own output and returns the sum of the counts;
// text gives that output for the equality check.
struct Side {
  const char* name;
  std::function<unsigned(int)> run;
  std::function<std::wstring()> text;
};

// The output of one side: a fixed buffer of each width and a heap result.
struct Output {
  char narrow[512] = {};
  wchar_t wide[512] = {};
  std::wstring heap;
};

enum class Kind { kNarrow, kWide, kHeap };

std::wstring TextOf(const Output& out, Kind kind) {
  switch (kind) {
    case Kind::kNarrow: return std::wstring(out.narrow, out.narrow + std::strlen(out.narrow));
    case Kind::kWide: return out.wide;
    case Kind::kHeap: return out.heap;
  }
  return std::wstring();
}

// A side from one formatting call; the loop is in the side itself so the call is inlined into it.
template <typename Once>
Side MakeSide(const char* name, Output& out, Kind kind, Once once) {
  return Side{name,
              [&out, once](int n) {
                unsigned sum = 0;
                for (int i = 0; i < n; ++i) sum += once(out);
                return sum;
              },
              [&out, kind] { return TextOf(out, kind); }};
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Checks every side's output against the first side's, then times them; prints one line. False when an
// output differs (that row is then not timed).
bool TimeRow(const char* name, std::vector<Side>& sides, const std::vector<const char*>& columns, int calls,
             int rounds) {
  for (Side& side : sides) g_sink = g_sink + side.run(1);
  const std::wstring expected = sides[0].text();
  bool same = true;
  for (size_t i = 1; i < sides.size(); ++i) {
    if (sides[i].text() != expected) {
      std::printf("%-24s %s gives \"%s\", the formatter \"%s\"\n", name, sides[i].name,
                  Narrow(sides[i].text()).c_str(), Narrow(expected).c_str());
      same = false;
    }
  }
  if (!same) return false;

  for (Side& side : sides) g_sink = g_sink + side.run(calls / 10 + 1);  // warm up
  std::vector<std::vector<double>> times(sides.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t i = (k + static_cast<size_t>(r)) % sides.size();  // each round another side goes first
      const double start = BenchNow();
      g_sink = g_sink + sides[i].run(calls);
      times[i].push_back((BenchNow() - start) * 1e9 / calls);
    }
  }
  const double ours = Median(times[0]);
  std::printf("%-24s %8.1f", name, ours);
  for (const char* column : columns) {
    auto side = std::find_if(sides.begin(), sides.end(), [column](const Side& s) { return std::strcmp(s.name, column) == 0; });
    if (side == sides.end()) {
      std::printf("  %12s %5s", "-", "");
    } else {
      const double theirs = Median(times[static_cast<size_t>(side - sides.begin())]);
      std::printf("  %12.1f %5.2f", theirs, ours / theirs);
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

// A count the C run-time reports for a fixed buffer, with a NUL put after it (msvcrt's _snprintf family
// leaves the NUL out when the text fills the limit).
template <typename Char>
unsigned Terminated(Char* buffer, int count) {
  buffer[count < 0 ? 0 : count] = 0;
  return static_cast<unsigned>(count);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int calls = IntArgument(argc, argv, L"--calls=", 200000, 1);
  const int rounds = IntArgument(argc, argv, L"--rounds=", 7, 5);

  const char* const kMingw = "MinGW printf";
  const char* const kMsvcrt = "msvcrt";
  const char* const kFmt = "{fmt}";
  const std::vector<const char*> columns = {kMingw, kMsvcrt, kFmt};

  std::printf("strfmt_bench %s, %d calls x %d rounds, median ns per call; ratio = ours / peer (<= 1.00: ours at "
              "least as fast)\n",
              sizeof(void*) == 8 ? "x64" : "x86", calls, rounds);
#ifdef PEMRICK_BENCH_FMT
  const std::string fmtNote = "format_to_n / format, header-only, version " + std::to_string(FMT_VERSION);
#else
  const std::string fmtNote = "left out: its headers were not found when this program was built";
#endif
  std::printf("peers: MinGW printf = MinGW-w64's __mingw_snprintf family, linked in; msvcrt = _snprintf family of "
              "%s msvcrt.dll; {fmt} = %s\n",
              RunningUnderWine() ? "Wine's" : "the system's", fmtNote.c_str());
  std::printf("%-24s %8s  %12s %5s  %12s %5s  %12s %5s\n", "row", "ours", kMingw, "ratio", kMsvcrt, "ratio", kFmt,
              "ratio");

  Output ours, mingw, msvcrt, fmtOut;
  bool allSame = true;
  auto row = [&](const char* name, std::vector<Side> sides) {
    allSame = TimeRow(name, sides, columns, calls, rounds) && allSame;
  };

  // The logger's line into a fixed wide buffer. msvcrt's wide functions read %S as narrow text, as ours does;
  // MinGW's follow ISO C and need %hs and %ls. {fmt} cannot widen narrow text, so it is given the stamp wide.
  row("log line, wide buffer",
      {MakeSide("ours", ours, Kind::kWide,
                [](Output& o) {
                  return static_cast<unsigned>(StrFormatToBufferW(o.wide, 512, L"%S (%s) %s", kStamp, kTag, kMessage));
                }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kWide,
                [](Output& o) {
                  return static_cast<unsigned>(__mingw_snwprintf(o.wide, 512, L"%hs (%ls) %ls", kStamp, kTag, kMessage));
                }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kWide,
                [](Output& o) { return Terminated(o.wide, _snwprintf(o.wide, 511, L"%S (%s) %s", kStamp, kTag, kMessage)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kWide,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.wide, 511, L"{} ({}) {}", kStampWide, kTag, kMessage);
                  *r.out = L'\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  // The same line as a string: the formatter's heap form, the run-time into a buffer plus a copy, {fmt}'s format.
  row("log line, std::wstring",
      {MakeSide("ours", ours, Kind::kHeap,
                [](Output& o) {
                  o.heap = StrFormatW(L"%S (%s) %s", kStamp, kTag, kMessage);
                  return static_cast<unsigned>(o.heap.size());
                }),
       MakeSide(kMsvcrt, msvcrt, Kind::kHeap,
                [](Output& o) {
                  const int n = _snwprintf(o.wide, 511, L"%S (%s) %s", kStamp, kTag, kMessage);
                  o.heap.assign(o.wide, n < 0 ? 0 : static_cast<size_t>(n));
                  return static_cast<unsigned>(o.heap.size());
                }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kHeap,
                [](Output& o) {
                  o.heap = fmt::format(L"{} ({}) {}", kStampWide, kTag, kMessage);
                  return static_cast<unsigned>(o.heap.size());
                }),
#endif
      });

  // Numbers as the bencode writer, the registration code and the logger format them.
  row("%d",
      {MakeSide("ours", ours, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(StrFormatToBuffer(o.narrow, 512, "%d", kNegative)); }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(__mingw_snprintf(o.narrow, 512, "%d", kNegative)); }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kNarrow,
                [](Output& o) { return Terminated(o.narrow, _snprintf(o.narrow, 511, "%d", kNegative)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kNarrow,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.narrow, 511, "{}", kNegative);
                  *r.out = '\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  row("%08x",
      {MakeSide("ours", ours, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(StrFormatToBuffer(o.narrow, 512, "%08x", kHresult)); }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(__mingw_snprintf(o.narrow, 512, "%08x", kHresult)); }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kNarrow,
                [](Output& o) { return Terminated(o.narrow, _snprintf(o.narrow, 511, "%08x", kHresult)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kNarrow,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.narrow, 511, "{:08x}", kHresult);
                  *r.out = '\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  row("%.2f",
      {MakeSide("ours", ours, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(StrFormatToBuffer(o.narrow, 512, "%.2f", kReal)); }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(__mingw_snprintf(o.narrow, 512, "%.2f", kReal)); }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kNarrow,
                [](Output& o) { return Terminated(o.narrow, _snprintf(o.narrow, 511, "%.2f", kReal)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kNarrow,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.narrow, 511, "{:.2f}", kReal);
                  *r.out = '\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  // 64-bit integers: "L" is the formatter's only 64-bit length; the run-times spell it "ll" and "I64".
  row("%Ld (64 bits)",
      {MakeSide("ours", ours, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(StrFormatToBuffer(o.narrow, 512, "%Ld", kBig)); }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(__mingw_snprintf(o.narrow, 512, "%lld", kBig)); }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kNarrow,
                [](Output& o) { return Terminated(o.narrow, _snprintf(o.narrow, 511, "%I64d", kBig)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kNarrow,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.narrow, 511, "{}", kBig);
                  *r.out = '\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  // The logger's milliseconds after the time of day.
  row("%s.%.3d (wide)",
      {MakeSide("ours", ours, Kind::kWide,
                [](Output& o) { return static_cast<unsigned>(StrFormatToBufferW(o.wide, 512, L"%s.%.3d", L"14:03:59", kSmall)); }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kWide,
                [](Output& o) { return static_cast<unsigned>(__mingw_snwprintf(o.wide, 512, L"%ls.%.3d", L"14:03:59", kSmall)); }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kWide,
                [](Output& o) { return Terminated(o.wide, _snwprintf(o.wide, 511, L"%s.%.3d", L"14:03:59", kSmall)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kWide,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.wide, 511, L"{}.{:03}", L"14:03:59", kSmall);
                  *r.out = L'\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  // A bencode integer as the writer frames it.
  row("i%Lde (bencode integer)",
      {MakeSide("ours", ours, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(StrFormatToBuffer(o.narrow, 512, "i%Lde", kBig)); }),
#ifdef __MINGW32__
       MakeSide(kMingw, mingw, Kind::kNarrow,
                [](Output& o) { return static_cast<unsigned>(__mingw_snprintf(o.narrow, 512, "i%llde", kBig)); }),
#endif
       MakeSide(kMsvcrt, msvcrt, Kind::kNarrow,
                [](Output& o) { return Terminated(o.narrow, _snprintf(o.narrow, 511, "i%I64de", kBig)); }),
#ifdef PEMRICK_BENCH_FMT
       MakeSide(kFmt, fmtOut, Kind::kNarrow,
                [](Output& o) {
                  const auto r = fmt::format_to_n(o.narrow, 511, "i{}e", kBig);
                  *r.out = '\0';
                  return static_cast<unsigned>(r.size);
                }),
#endif
      });

  return allSame ? 0 : 1;
}
