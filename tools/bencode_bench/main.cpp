// bencode_bench: how the parser, the writer and the release of a value grow with the size of the work.
//
//   bencode_bench [--rounds=R] [--largest=N]
//
// Long values (a list of integers, a dictionary of integers, a list built by appending) and deep ones (lists
// and dictionaries nested N levels) of 10^3 up to N = 10^6 elements. Each cell is the median of up to R rounds
// (at least three; no more once a cell has measured a few seconds) in nanoseconds per element, and "x" the
// growth of the parse (or append) time per element against the size ten times smaller: about 1 is linear;
// about 10 would be quadratic, as a list that grew its storage by a fixed step instead of doubling would show.
#include "core/stdafx.h"

#include "bencode/bencode.h"
#include "bencode/bytebuffer.h"
#include "tools/benchsupport/benchtime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kCellBudget = 3.0;  // seconds of rounds per cell before its median is taken

std::string ListOfIntegers(size_t n) {
  std::string text = "l";
  for (size_t i = 0; i < n; ++i) text += "i" + std::to_string(i) + "e";
  return text + "e";
}

// Keys of one length, zero-padded, so that their text order is the dictionary's order.
std::string DictOfIntegers(size_t n) {
  std::string text = "d";
  char key[16];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(key, sizeof key, "8:k%07zu", i);
    text += key;
    text += "i" + std::to_string(i) + "e";
  }
  return text + "e";
}

std::string NestedLists(size_t n) { return std::string(n, 'l') + std::string(n, 'e'); }

// n dictionaries, each holding the next under "a", the innermost an empty list.
std::string NestedDicts(size_t n) {
  std::string text;
  text.reserve(n * 5 + 2);
  for (size_t i = 0; i < n; ++i) text += "d1:a";
  text += "le";
  return text + std::string(n, 'e');
}

struct Shape {
  const char* name;
  std::string (*make)(size_t n);
};

bool Parse(const std::string& text, BencEntity& value) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = begin + text.size();
  return BencEntity::Parse(begin, &value, end) == end;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = IntArgument(argc, argv, L"--rounds=", 5, 3);
  const size_t largest = static_cast<size_t>(IntArgument(argc, argv, L"--largest=", 1000000, 1000));
  std::printf("bencode_bench %s, median of up to %d rounds, ns per element; x = parse (append) growth per element "
              "against ten times fewer\n",
              sizeof(void*) == 8 ? "x64" : "x86", rounds);
  std::printf("%-22s %8s %9s %9s %9s %6s\n", "value", "elements", "parse", "serialise", "release", "x");

  const Shape shapes[] = {{"list of integers", ListOfIntegers},
                          {"dictionary", DictOfIntegers},
                          {"nested lists", NestedLists},
                          {"nested dictionaries", NestedDicts}};
  int status = 0;
  for (const Shape& shape : shapes) {
    double before = 0;
    for (size_t n = 1000; n <= largest; n *= 10) {
      const std::string text = shape.make(n);
      // The text must come back unchanged, or the timings measure something else.
      {
        BencEntity value;
        ByteBuffer out;
        if (!Parse(text, value)) {
          std::printf("%-22s %8zu parse failed\n", shape.name, n);
          status = 1;
          break;
        }
        BencEntity::Serialize(out, value);
        if (out.length != text.size() || text.compare(0, text.size(), reinterpret_cast<const char*>(out.data), out.length) != 0) {
          std::printf("%-22s %8zu serialised text differs\n", shape.name, n);
          status = 1;
          break;
        }
      }
      const std::vector<double> parse = TimeRounds(rounds, kCellBudget, [&] {
        BencEntity value;
        return Timed([&] { Parse(text, value); });
      });
      BencEntity parsed;
      Parse(text, parsed);
      const std::vector<double> serialise = TimeRounds(rounds, kCellBudget, [&] {
        ByteBuffer out;
        return Timed([&] { BencEntity::Serialize(out, parsed); });
      });
      const std::vector<double> release = TimeRounds(rounds, kCellBudget, [&] {
        BencEntity value;
        Parse(text, value);
        return Timed([&] { value.Destroy(); });
      });
      const double releaseNs = NanosecondsEach(release, n);
      const double parseNs = NanosecondsEach(parse, n);
      std::printf("%-22s %8zu %9.1f %9.1f %9.1f", shape.name, n, parseNs, NanosecondsEach(serialise, n), releaseNs);
      PrintGrowth(parseNs, before);
      std::printf("\n");
      std::fflush(stdout);
      before = parseNs;
    }
  }

  // Appending to a list one element at a time, as the program builds its messages.
  double before = 0;
  for (size_t n = 1000; n <= largest; n *= 10) {
    const std::vector<double> append = TimeRounds(rounds, kCellBudget, [&] {
      BencEntity list;
      list.MakeList();
      return Timed([&] {
        for (size_t i = 0; i < n; ++i) {
          BencEntity element;
          element.MakeString();
          list.Append(std::move(element));
        }
      });
    });
    const double appendNs = NanosecondsEach(append, n);
    std::printf("%-22s %8zu %9.1f %9s %9s", "appends to a list", n, appendNs, "", "");
    PrintGrowth(appendNs, before);
    std::printf("  (append only)\n");
    std::fflush(stdout);
    before = appendNs;
  }
  return status;
}
