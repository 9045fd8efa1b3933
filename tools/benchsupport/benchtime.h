// What every benchmark program of ours shares: the clock, the median of rounds, and --name=value arguments.
// Benchmarks are programs, not tests: they print tables and never decide a pass.
#pragma once

#include "core/stdafx.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

// Seconds on the performance counter.
inline double BenchNow() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// The median of the rounds (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nanoseconds per item (element, component) of the median round that handled n of them.
inline double NanosecondsEach(const std::vector<double>& seconds, size_t n) {
  return Median(seconds) * 1e9 / static_cast<double>(n);
}

// The growth column of a table that grows n tenfold per row: now against the row before, blank on the first.
inline void PrintGrowth(double now, double before) {
  if (before > 0) {
    std::printf(" %6.2f", now / before);
  } else {
    std::printf(" %6s", "");
  }
}

// The text after flag (for instance L"--calls=") of the first argument that starts with it; empty when none.
inline std::wstring ArgumentValue(int argc, wchar_t** argv, const std::wstring& flag) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg.compare(0, flag.size(), flag) == 0) return arg.substr(flag.size());
  }
  return std::wstring();
}

// The number after flag, at least lowest; fallback when the argument is absent.
inline int IntArgument(int argc, wchar_t** argv, const std::wstring& flag, int fallback, int lowest) {
  const std::wstring text = ArgumentValue(argc, argv, flag);
  if (text.empty()) return fallback;
  const int value = _wtoi(text.c_str());
  return value < lowest ? lowest : value;
}

// The seconds that body takes.
template <typename Body>
double Timed(Body&& body) {
  const double start = BenchNow();
  body();
  return BenchNow() - start;
}

// Up to rounds results of round(), which times its own part of the work in seconds (so that preparing and
// tidying up stay off the clock). At least three rounds, except that the rounds stop once they have measured
// budget seconds in all: the largest sizes of a growth table then cost seconds, not minutes, and a single
// round that alone takes longer than the budget stands for its cell (its growth is then plain anyway).
template <typename Round>
std::vector<double> TimeRounds(int rounds, double budget, Round&& round) {
  std::vector<double> seconds;
  double spent = 0;
  for (int r = 0; r < rounds || seconds.size() < 3; ++r) {
    seconds.push_back(round());
    spent += seconds.back();
    if (spent > budget && (seconds.size() >= 3 || seconds.front() > budget)) break;
  }
  return seconds;
}
