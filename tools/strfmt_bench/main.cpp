// Formats a typical log line and a few numbers many times with the formatter and with the C
// run-time on the same arguments, and prints the rates and their ratio.
//   strfmt_bench [iterations]
#include "core/stdafx.h"

#include "util/string/strfmt.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>

namespace {

const char kStamp[] = "2024-05-17 14:03:59.000";                       // 23 characters
const wchar_t kTag[] = L"explorer.exe:12345678";                        // 20 characters + 1
const wchar_t kMessage[] = L"QueryContextMenu: 3 items for C:\\Users\\me\\Pemrick\\docs\\a.txt";  // 60

volatile unsigned g_sink;  // keeps the results alive

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
  return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

// Calls per second of body over the given number of iterations.
double Rate(const std::function<unsigned()>& body, int iterations) {
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  for (int i = 0; i < iterations / 20; ++i) g_sink = g_sink + body();  // warm up
  QueryPerformanceCounter(&a);
  unsigned sum = 0;
  for (int i = 0; i < iterations; ++i) sum += body();
  QueryPerformanceCounter(&b);
  g_sink = g_sink + sum;
  return iterations / Seconds(a, b, f);
}

void Compare(const char* name, int iterations, const std::function<unsigned()>& ours,
             const std::function<unsigned()>& crt, const char* crtName) {
  const double mine = Rate(ours, iterations);
  const double theirs = Rate(crt, iterations);
  std::printf("%-34s %12.0f/s  %-12s %12.0f/s  ratio %.2f\n", name, mine, crtName, theirs, mine / theirs);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int iterations = argc > 1 ? _wtoi(argv[1]) : 1000000;
  std::printf("strfmt_bench: %d iterations, %d-bit build; ratio = formatter rate / run-time rate\n",
              iterations, static_cast<int>(8 * sizeof(void*)));

  wchar_t wide[512];
  char narrow[512];

  // The log line, into a fixed buffer: the run-time's own wide form reads %S as narrow text too.
  Compare("log line, fixed buffer", iterations,
          [&] { return static_cast<unsigned>(StrFormatToBufferW(wide, 512, L"%S (%s) %s", kStamp, kTag, kMessage)); },
          [&] { return static_cast<unsigned>(_snwprintf(wide, 511, L"%S (%s) %s", kStamp, kTag, kMessage)); },
          "_snwprintf");
  Compare("log line, fixed buffer", iterations,
          [&] { return static_cast<unsigned>(StrFormatToBufferW(wide, 512, L"%S (%s) %s", kStamp, kTag, kMessage)); },
          [&] { return static_cast<unsigned>(swprintf(wide, 512, L"%hs (%ls) %ls", kStamp, kTag, kMessage)); },
          "swprintf");
  // The log line as a string: the formatter's heap form against the run-time plus a copy.
  Compare("log line, std::wstring", iterations,
          [&] { return static_cast<unsigned>(StrFormatW(L"%S (%s) %s", kStamp, kTag, kMessage).size()); },
          [&] {
            const int n = _snwprintf(wide, 511, L"%S (%s) %s", kStamp, kTag, kMessage);
            return static_cast<unsigned>(std::wstring(wide, n < 0 ? 0 : n).size());
          },
          "_snwprintf");

  // Numbers as the bencode writer, the registration code and the logger format them.
  const int small = 42;
  const int negative = -123456;
  const long long big = 1234567890123456789LL;
  const unsigned hresult = 0x80004005u;
  Compare("%d", iterations, [&] { return static_cast<unsigned>(StrFormatToBuffer(narrow, 512, "%d", negative)); },
          [&] { return static_cast<unsigned>(snprintf(narrow, 512, "%d", negative)); }, "snprintf");
  Compare("%d", iterations, [&] { return static_cast<unsigned>(StrFormatToBuffer(narrow, 512, "%d", negative)); },
          [&] { return static_cast<unsigned>(_snprintf(narrow, 511, "%d", negative)); }, "_snprintf");
  Compare("%Ld (CRT %lld)", iterations,
          [&] { return static_cast<unsigned>(StrFormatToBuffer(narrow, 512, "%Ld", big)); },
          [&] { return static_cast<unsigned>(snprintf(narrow, 512, "%lld", big)); }, "snprintf");
  Compare("%08x", iterations, [&] { return static_cast<unsigned>(StrFormatToBuffer(narrow, 512, "%08x", hresult)); },
          [&] { return static_cast<unsigned>(snprintf(narrow, 512, "%08x", hresult)); }, "snprintf");
  Compare("%.2f", iterations, [&] { return static_cast<unsigned>(StrFormatToBuffer(narrow, 512, "%.2f", 1234.5678)); },
          [&] { return static_cast<unsigned>(snprintf(narrow, 512, "%.2f", 1234.5678)); }, "snprintf");
  Compare("%s.%.3d (wide)", iterations,
          [&] { return static_cast<unsigned>(StrFormatToBufferW(wide, 512, L"%s.%.3d", L"14:03:59", small)); },
          [&] { return static_cast<unsigned>(_snwprintf(wide, 511, L"%s.%.3d", L"14:03:59", small)); }, "_snwprintf");
  Compare("i%de (bencode integer)", iterations,
          [&] { return static_cast<unsigned>(StrFormatToBuffer(narrow, 512, "i%Lde", big)); },
          [&] { return static_cast<unsigned>(snprintf(narrow, 512, "i%llde", big)); }, "snprintf");
  return 0;
}
