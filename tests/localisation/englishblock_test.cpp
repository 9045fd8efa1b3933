// The built-in English block, its widened list, and the English side of the library's archive.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/englishblock.h"
#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/languagelines.h"
#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/contextmenu/localisation/translation.h"
#include "tests/common/menulibrary.h"
#include "tests/localisation/localisation_testing.h"
#include "util/string/texttable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

TEST(EnglishBlock, HoldsTheTextsInTheirLayout) {
  size_t at = 0;
  int texts = 0;
  int markedTexts = 0;
  while (texts < kTextTableSize && at < kBuiltinEnglishBlockSize) {
    bool marked = false;
    for (; BuiltinEnglishBlock[at] != 0; ++at) {
      ASSERT_LT(BuiltinEnglishBlock[at], 0x80) << "ASCII only, at " << at;
      marked |= BuiltinEnglishBlock[at] == 0x01;
    }
    ++at;
    markedTexts += marked;
    ++texts;
  }
  EXPECT_EQ(texts, kTextTableSize);
  EXPECT_EQ(at, 12512u) << "the texts fill the first 12,512 bytes";
  for (size_t i = 12512; i < kBuiltinEnglishBlockSize; ++i) EXPECT_EQ(BuiltinEnglishBlock[i], 0) << i;
  EXPECT_EQ(markedTexts, 1) << "only id 10 holds inner NULs";
}

TEST(EnglishBlock, TheTextsTheSystemReads) {
  BuildEnglishList();
  const std::map<int, std::wstring> read = {
      {0, L"B"},  {1, L"EB"}, {2, L"GB"}, {3, L"kB"}, {4, L"MB"}, {5, L"PB"}, {6, L"TB"},
      {10, std::wstring(L"All files (*.*)\0*.*\0", 20)},
      {258, L"Cancel receiving"},
      {259, L"Remove from all devices"},
      {260, L"Remove from this device"},
      {261, L"Share with %APPNAME%"},
      {262, L"Sync to this device"},
  };
  for (const auto& r : read) {
    EXPECT_EQ(std::wstring(EnglishTexts[r.first], EnglishLengths[r.first]), r.second) << r.first;
  }
  EXPECT_EQ(EnglishLengths[10], 20);

  LoadBuiltinEnglish();
  EXPECT_EQ(TextTable[10], L"All files (*.*)") << "a table text ends at its first NUL";
  EXPECT_EQ(TextTable[261], L"Share with Tollarin Pemrick");
  for (int id = 0; id < kTextTableSize; ++id) {
    EXPECT_EQ(TextTable[id].find(L"%APP"), std::wstring::npos) << id;
    EXPECT_FALSE(TextTable[id].empty()) << id;
  }
}

TEST(EnglishBlock, SomeTextsStandAtSeveralIdsButNoneAtMoreThanThree) {
  BuildEnglishList();
  std::map<std::wstring, int> count;
  for (int id = 0; id < kTextTableSize; ++id) ++count[std::wstring(EnglishTexts[id], EnglishLengths[id])];
  int repeated = 0;
  for (const auto& c : count) {
    EXPECT_LE(c.second, 3) << Utf8(c.first);
    repeated += c.second > 1;
  }
  EXPECT_GT(repeated, 0);
}

// A translation applies only through an english.txt line that equals a built-in text exactly.
TEST(EnglishBlock, EveryLineOfTheArchivesEnglishIsABuiltInText) {
  MenuLibraryData library;
  ZipArchive zip;
  zip.Open(std::make_shared<ResourceData>(library.get(), L"BIN", MAKEINTRESOURCEW(111)));
  wchar_t* english = ReadZipMemberText(zip, L"english.txt");
  ASSERT_NE(english, nullptr);
  int lines = 0;
  wchar_t* cursor = english;
  for (wchar_t* line = TakeLanguageLine(cursor); line != nullptr; line = TakeLanguageLine(cursor)) {
    ++lines;
    wchar_t* end = line + std::wcslen(line);
    DropFinalMarker(line, end);
    end = UnescapeLanguageLine(line);
    EXPECT_GE(IdOf(std::wstring(line, end)), 0) << "english.txt line " << lines << ": " << Utf8(line);
  }
  std::free(english);
  EXPECT_EQ(lines, 267);
}

}  // namespace
