// Where the formatter agrees with printf, it must agree with the C run-time on every combination
// of flags, width and precision. Combinations where the two differ by design are left out here and
// checked against their own rule in the other tables: "#" (always "0x"), "0" with "-" ("0" wins),
// "0" with a precision (still pads), precision 0 of the value 0 (one digit), text padding of an
// empty text, and the rounding of exact ties in "f".
#include "core/stdafx.h"

#include "util/string/strfmt.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const char* const kFlagSets[] = {"", "-", "+", " ", "0", "-+", "- ", "+ ", "+0", " 0", "-+ "};
const char* const kWidths[] = {"", "1", "6", "12", "25"};
const char* const kPrecisions[] = {"", ".0", ".1", ".4", ".15"};

bool HasZeroFlag(const std::string& flags) { return flags.find('0') != std::string::npos; }

std::vector<std::string> Directives(bool withPrecision) {
  std::vector<std::string> directives;
  for (const char* flags : kFlagSets) {
    for (const char* width : kWidths) {
      for (const char* precision : kPrecisions) {
        if (!withPrecision && *precision != 0) continue;
        if (HasZeroFlag(flags) && *precision != 0) continue;
        directives.push_back(std::string("%") + flags + width + precision);
      }
    }
  }
  return directives;
}

std::string CrtC(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return n < 0 ? std::string("<crt failed>") : std::string(buffer, static_cast<size_t>(n));
}

std::wstring CrtWideC(const wchar_t* format, ...) {
  wchar_t buffer[512];
  va_list args;
  va_start(args, format);
  // The run-time's own wide form: "%s" is a wide text there, as in our wide formats.
  const int n = _vsnwprintf(buffer, 511, format, args);
  va_end(args);
  return n < 0 ? std::wstring(L"<crt failed>") : std::wstring(buffer, static_cast<size_t>(n));
}

template <typename... Args>
std::string Crt(const std::string& format, Args... args) {
  return CrtC(format.c_str(), args...);
}

template <typename... Args>
std::wstring CrtWide(const std::wstring& format, Args... args) {
  return CrtWideC(format.c_str(), args...);
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// "+" and " " are for signed conversions; run-times differ on what they do to the others.
bool SignFlagOnUnsigned(const std::string& directive, char letter) {
  return letter != 'd' && letter != 'i' && directive.find_first_of("+ ") != std::string::npos;
}

bool ZeroPrecision(const std::string& directive) {
  return directive.size() >= 2 && directive.compare(directive.size() - 2, 2, ".0") == 0;
}

TEST(StrFormatAgainstCrt, Integers32) {
  const int values[] = {0, 1, -1, 7, 42, -42, 123456789, INT_MIN, INT_MAX};
  for (const std::string& directive : Directives(true)) {
    for (const char letter : {'d', 'i', 'u', 'x', 'X', 'o'}) {
      if (SignFlagOnUnsigned(directive, letter)) continue;
      const std::string format = directive + letter;
      for (int v : values) {
        if (v == 0 && ZeroPrecision(directive)) continue;
        EXPECT_EQ(Crt(format, v), StrFormat(format.c_str(), v)) << format << " of " << v;
        EXPECT_EQ(CrtWide(Widen(format), v), StrFormatW(Widen(format).c_str(), v)) << format << " of " << v;
      }
    }
  }
}

TEST(StrFormatAgainstCrt, Integers64) {
  const int64_t values[] = {0, -1, 1, int64_t(1) << 40, INT64_MIN, INT64_MAX, 1234567890123456789LL};
  for (const std::string& directive : Directives(true)) {
    for (const char letter : {'d', 'u', 'x', 'X', 'o'}) {
      if (SignFlagOnUnsigned(directive, letter)) continue;
      for (int64_t v : values) {
        if (v == 0 && ZeroPrecision(directive)) continue;
        const std::string ours = directive + "L" + letter;
        const std::string crt = directive + "ll" + letter;
        EXPECT_EQ(Crt(crt, v), StrFormat(ours.c_str(), v)) << ours << " of " << v;
      }
    }
  }
}

TEST(StrFormatAgainstCrt, Texts) {
  const char* const values[] = {"x", "abc", "hello world", "a longer text of thirty chars"};
  const wchar_t* const wideValues[] = {L"x", L"abc", L"hello world", L"a longer text of thirty chars"};
  for (const std::string& directive : Directives(true)) {
    if (directive.find_first_of("+ 0") != std::string::npos) continue;  // no meaning for text
    if (ZeroPrecision(directive)) continue;  // no text: printf still pads, we write nothing
    const std::string format = directive + "s";
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Crt(format, values[i]), StrFormat(format.c_str(), values[i])) << format << " of " << values[i];
      EXPECT_EQ(CrtWide(Widen(format), wideValues[i]), StrFormatW(Widen(format).c_str(), wideValues[i]))
          << format << " of " << values[i];
    }
  }
}

TEST(StrFormatAgainstCrt, DoublesWithoutWidth) {
  // No width: "f" always pads after the number, printf before it. No exact ties among the values.
  // No ".0": "f" then still writes the point.
  const double values[] = {0.0,     1.0,       3.14159265, -2.718281828, 1234.5678,         0.001234,
                           98765.4321, -0.3,   123456789.987654, 1e19,   -1.2345678901234e25, 1e300,
                           DBL_MAX};
  const char* const flags[] = {"", "+", " "};
  const char* const precisions[] = {"", ".1", ".2", ".3", ".6", ".9"};
  for (const char* f : flags) {
    for (const char* p : precisions) {
      const std::string format = std::string("%") + f + p + "f";
      for (double v : values) {
        EXPECT_EQ(Crt(format, v), StrFormat(format.c_str(), v)) << format << " of " << v;
      }
    }
  }
}

}  // namespace
