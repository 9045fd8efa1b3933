// paths_bench: how splitting, appending to and joining path vectors grow with the number of components.
//
//   paths_bench [--rounds=R] [--largest=N]
//
// For 10^3 up to N = 10^5 components: TokenVector::Split called once per component on one vector (appends),
// one Split of the whole text, a PathVector made from a drive path, and Join. Each cell is the median of up
// to R rounds (at least three; no more once a cell has measured a few seconds) in nanoseconds per component,
// and "x" its growth against ten times fewer components: about 1 is linear, about 10 quadratic.
#include "core/stdafx.h"

#include "fs/util/pathvector.h"
#include "tools/benchsupport/benchtime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kCellBudget = 3.0;
constexpr wchar_t kComponent[] = L"folder";

// n components of the same name joined with backslashes.
std::wstring Components(size_t n) {
  std::wstring text;
  text.reserve(n * 7);
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) text += L'\\';
    text += kComponent;
  }
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = IntArgument(argc, argv, L"--rounds=", 5, 3);
  const size_t largest = static_cast<size_t>(IntArgument(argc, argv, L"--largest=", 100000, 1000));
  std::printf("paths_bench %s, median of up to %d rounds, ns per component; x = growth per component against ten "
              "times fewer\n",
              sizeof(void*) == 8 ? "x64" : "x86", rounds);
  std::printf("%-28s %10s %11s %6s %6s\n", "operation", "components", "ns", "x", "rounds");

  const char* const names[] = {"Split, once per component", "Split of the whole text", "PathVector of a drive path",
                               "Join"};
  for (size_t which = 0; which < 4; ++which) {
    double before = 0;
    for (size_t n = 1000; n <= largest; n *= 10) {
      const std::wstring text = Components(n);
      const std::wstring drivePath = L"C:\\" + text;
      std::vector<double> seconds;
      size_t count = 0;  // components the operation ended with, checked below
      switch (which) {
        case 0:
          seconds = TimeRounds(rounds, kCellBudget, [&] {
            TokenVector v;
            const std::wstring one = kComponent;
            const double t = Timed([&] {
              for (size_t i = 0; i < n; ++i) v.Split(one);
            });
            count = v.size();
            return t;
          });
          break;
        case 1:
          seconds = TimeRounds(rounds, kCellBudget, [&] {
            TokenVector v;
            const double t = Timed([&] { v.Split(text); });
            count = v.size();
            return t;
          });
          break;
        case 2:
          seconds = TimeRounds(rounds, kCellBudget, [&] {
            std::vector<PathVector> keep(1);  // destroyed off the clock
            const double t = Timed([&] { keep[0] = PathVector(drivePath); });
            count = keep[0].size() - 1;
            return t;
          });
          break;
        default: {
          const TokenVector v(text);
          seconds = TimeRounds(rounds, kCellBudget, [&] {
            std::wstring joined;
            const double t = Timed([&] { joined = v.Join(L'\\'); });
            count = joined == text ? n : 0;
            return t;
          });
          break;
        }
      }
      if (count != n) {
        std::printf("%-28s %10zu gave %zu components\n", names[which], n, count);
        return 1;
      }
      const double ns = NanosecondsEach(seconds, n);
      std::printf("%-28s %10zu %11.1f", names[which], n, ns);
      PrintGrowth(ns, before);
      std::printf(" %6zu", seconds.size());
      std::printf("\n");
      std::fflush(stdout);
      before = ns;
    }
  }
  return 0;
}
