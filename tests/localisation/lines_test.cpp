// Language-file lines: how a text is cut into lines, how a line's escapes resolve, and the application names.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/languagelines.h"
#include "shellext/contextmenu/localisation/localisation.h"
#include "tests/common/guardedmemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Lines(std::wstring text) {
  std::vector<std::wstring> lines;
  wchar_t* cursor = &text[0];
  for (wchar_t* line = TakeLanguageLine(cursor); line != nullptr; line = TakeLanguageLine(cursor)) lines.push_back(line);
  return lines;
}

TEST(LanguageLines, BreaksOfAnyKindEndALineAndBlankLinesVanish) {
  using L = std::vector<std::wstring>;
  struct Case {
    const wchar_t* text;
    L lines;
  };
  const Case cases[] = {
      {L"a\nb\n", L{L"a", L"b"}},
      {L"a\r\nb\r\n", L{L"a", L"b"}},
      {L"a\rb", L{L"a", L"b"}},
      {L"a\n\n\r\n\rb\n\n", L{L"a", L"b"}},
      {L"\n\na\nb", L{L"", L"a", L"b"}},  // only a break at the very start gives an empty line
      {L"", L{}},
      {L"\r\n", L{L""}},
      {L"last line without break", L{L"last line without break"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(std::wstring(c.text));
  EXPECT_EQ(Lines(std::wstring(L"a\nb\0c\n", 6)), (L{L"a", L"b"})) << "the text ends at its NUL";
}

TEST(LanguageLines, EscapesResolveInPlace) {
  struct Case {
    const wchar_t* line;
    std::wstring resolved;
  };
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"one\\ntwo", L"one\ntwo"},
      {L"cr\\r", L"cr\r"},
      {L"back\\\\slash", L"back\\slash"},
      {L"\\q\\*", L"q*"},
      {L"a||b", std::wstring(L"a\0b", 3)},
      {L"a|b", L"a|b"},
      {L"|||", std::wstring(L"\0|", 2)},
      {L"\\||", L"||"},  // an escaped bar is a bar, the next one stays single
      {L"ends in a backslash\\", L"ends in a backslash\\"},
      {L"\\", L"\\"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    // The line sits right before an inaccessible page, so a resolution that reads past the line's NUL faults.
    const std::wstring line(c.line);
    GuardedMemory memory(line.c_str(), (line.size() + 1) * sizeof(wchar_t), false);
    wchar_t* begin = reinterpret_cast<wchar_t*>(memory.begin());
    wchar_t* end = UnescapeLanguageLine(begin);
    EXPECT_EQ(std::wstring(begin, end), c.resolved) << testing::PrintToString(line);
    EXPECT_EQ(*end, L'\0');
  }
}

TEST(LanguageLines, TheFinalMarkerGoes) {
  struct Case {
    std::wstring line;
    std::wstring kept;
  };
  const Case cases[] = {{L"trailing space *", L"trailing space "}, {L"*", L""}, {L"**", L"*"}, {L"no marker", L"no marker"}, {L"", L""}};
  for (const Case& c : cases) {
    std::wstring line = c.line;
    wchar_t* begin = &line[0];
    wchar_t* end = begin + line.size();
    DropFinalMarker(begin, end);
    EXPECT_EQ(std::wstring(begin, end), c.kept) << testing::PrintToString(c.line);
  }
}

TEST(AppNames, PlaceholdersAreReplacedOnceEach) {
  struct Case {
    const wchar_t* text;
    const wchar_t* replaced;
  };
  const Case cases[] = {
      {L"Share with %APPNAME%", L"Share with Tollarin Pemrick"},
      {L"Quit %APPSHORTNAME%", L"Quit Pemrick"},
      {L"%APPNAME% and %APPSHORTNAME%", L"Tollarin Pemrick and Pemrick"},
      {L"%APPNAME%%APPNAME%", L"Tollarin PemrickTollarin Pemrick"},
      {L"Tollarin Pemrick stays", L"Tollarin Pemrick stays"},
      {L"%appname% is case-sensitive", L"%appname% is case-sensitive"},
      {L"%APPNAME", L"%APPNAME"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    ReplaceAppNamePlaceholders(text);
    EXPECT_EQ(text, c.replaced) << testing::PrintToString(std::wstring(c.text));
  }
}

}  // namespace
