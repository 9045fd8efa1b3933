// The languages of an archive, their order and codes, and applying a member to the text table.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/contextmenu/localisation/translation.h"
#include "tests/common/menulibrary.h"
#include "tests/common/zipbuilder.h"
#include "tests/localisation/localisation_testing.h"
#include "util/string/texttable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Checks the two halves of choosing a menu language: ListLanguages fills the global LanguageList
// from an archive's member names, and LoadTranslation pairs the lines of english.txt with those of
// one member and writes the result to the global TextTable. ChooseLanguage looks in the list the
// last ListLanguages call left, so the tests list an archive before they choose or compare. Most
// archives are built in memory, while two tests open the one in the menu library's resources. The
// Translation fixture resets the text table around each test.
std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  for (const LanguageEntry& e : LanguageList) names.push_back(e.name);
  return names;
}

TEST(Languages, TheLibrarysArchiveListsTenLanguagesAndEnglishInOrder) {
  // Declared before the archive and therefore destroyed after it, so the library stays available
  // while the archive reads its resource.
  MenuLibraryData library;
  ZipArchive zip;
  zip.Open(std::make_shared<ResourceData>(library.get(), L"BIN", MAKEINTRESOURCEW(111)));
  ListLanguages(zip);
  struct Row {
    const char* name;
    uint32_t code;
    const wchar_t* member;
  };
  // A code packs the letters between the bang and the dot with the first one in the lowest byte:
  // "nl" is 0x6E and 0x6C, giving 0x6C6E, and "zhCN" gives 0x4E43687A. English is built in, so it
  // has code 0 and no member name, but it is sorted among the others.
  const Row rows[] = {
      {"Chinese (China)", 0x4E43687A, L"Chinese (China)!zhCN.txt"},
      {"Dutch", 0x6C6E, L"Dutch!nl.txt"},
      {"English", 0, L""},
      {"French", 0x7266, L"French!fr.txt"},
      {"German", 0x6564, L"German!de.txt"},
      {"Italian", 0x7469, L"Italian!it.txt"},
      {"Japanese", 0x616A, L"Japanese!ja.txt"},
      {"Korean", 0x6F6B, L"Korean!ko.txt"},
      {"Portuguese (Brazil)", 0x52427470, L"Portuguese (Brazil)!ptBR.txt"},
      {"Russian", 0x7572, L"Russian!ru.txt"},
      {"Spanish (Traditional)", 0x53457365, L"Spanish (Traditional)!esES.txt"},
  };
  // The sizes must agree before the loop, which indexes rows by positions of the list.
  ASSERT_EQ(LanguageList.size(), sizeof(rows) / sizeof(rows[0]));
  for (size_t i = 0; i < LanguageList.size(); ++i) {
    EXPECT_STREQ(LanguageList[i].name, rows[i].name) << i;
    EXPECT_EQ(LanguageList[i].code, rows[i].code) << rows[i].name;
    EXPECT_EQ(LanguageList[i].memberName, rows[i].member) << rows[i].name;
  }
}

TEST(Languages, NamesAndCodesOfUnusualMembers) {
  const std::string bytes = BuildStoredZip({{"no bang.txt", ""},
                                            {"Nothing after!", ""},
                                            {"Dot right after!.txt", ""},
                                            {"A name that is longer than thirty-one bytes!xy.txt", ""},
                                            {"Five!abcde.txt", ""},
                                            {"Two bangs!a!b.txt", ""},
                                            {"\xC3\x89" "mile!em.txt", ""}});
  auto zip = OpenArchive(bytes);
  ListLanguages(*zip);
  // The member without a bang is not listed at all. The long name is cut to 31 bytes, and English
  // is present although the archive holds no member for it.
  const std::vector<std::string> order = {"A name that is longer than thir", "Dot right after", "English", "Five",
                                          "Nothing after", "Two bangs", "\xC3\x89" "mile"};
  EXPECT_EQ(ListedNames(), order) << "byte order, unsigned: a lead byte 0xC3 sorts after every letter";
  auto code = [](const char* name) {
    for (const LanguageEntry& e : LanguageList) {
      if (std::strcmp(e.name, name) == 0) return e.code;
    }
    // Marks a name that is not in the list, with a value none of the expectations below uses.
    return 0xDEADBEEFu;
  };
  EXPECT_EQ(code("Nothing after"), kNoLanguageCode) << "never chosen";
  // No letters stand between the bang and the dot, so nothing is added to the code and it stays 0.
  // The member above has no dot either and gets the special code instead.
  EXPECT_EQ(code("Dot right after"), 0u) << "the same code as the built-in English";
  EXPECT_EQ(code("A name that is longer than thir"), 0x7978u);
  // Each letter is shifted by eight bits more than the one before, and the fifth comes round to
  // the lowest byte and is added there: 0x61 + 0x65 = 0xC6, so the code is 0x646362C6.
  EXPECT_EQ(code("Five"), 0x64636261u + 0x65u) << "the fifth letter wraps onto the first";
  // The displayed name ends at the first bang, and the code is made of what follows it: "a", "!"
  // and "b" are 0x61, 0x21 and 0x62.
  EXPECT_EQ(code("Two bangs"), 0x622161u) << "letters up to the first dot, a second bang included";
}

// A member for the user's language and country wins over the one for the language alone, wherever each sorts.
TEST(Languages, TheFullCodeIsTriedBeforeTheLanguageAlone) {
  const std::string bytes = BuildStoredZip(
      {{"Xx (Yy)!xxYY.txt", ""}, {"Xx!xx.txt", ""}, {"Xx (Zz)!xxZZ.txt", ""}, {"Aa!aaBB.txt", ""}});
  auto zip = OpenArchive(bytes);
  ListLanguages(*zip);
  const uint32_t xx = 0x7878, aa = 0x6161;
  struct Case {
    uint32_t full, languageOnly;
    const wchar_t* member;  // null: none chosen
  };
  // The full code holds the language in the low half and the country in the high half, so 0x5959
  // above "xx" asks for xxYY. A search that accepted either code in a single pass would stop at
  // "Xx", which is listed before "Xx (Yy)". In the aaCC row both tries fail: the only member has
  // code aaBB, which equals neither the full code nor aa.
  const Case cases[] = {
      {xx | 0x59590000, xx, L"Xx (Yy)!xxYY.txt"},  // "Xx" sorts first and has the language-only code
      {xx | 0x5A5A0000, xx, L"Xx (Zz)!xxZZ.txt"},
      {xx | 0x57570000, xx, L"Xx!xx.txt"},          // no member for xxWW
      {aa | 0x42420000, aa, L"Aa!aaBB.txt"},
      {aa | 0x43430000, aa, nullptr},              // aa alone names no member
      {0, 0, L""},                                 // the built-in English entry
  };
  for (const Case& c : cases) {
    const LanguageEntry* chosen = ChooseLanguage(c.full, c.languageOnly);
    // Null means that nothing was chosen, which differs from an empty member name: that one stands
    // for the built-in English entry.
    if (c.member == nullptr) {
      EXPECT_EQ(chosen, nullptr) << std::hex << c.full;
    } else {
      ASSERT_NE(chosen, nullptr) << std::hex << c.full;
      EXPECT_EQ(chosen->memberName, c.member) << std::hex << c.full;
    }
  }
}

TEST(Languages, NameOrder) {
  auto entry = [](const char* name) {
    // The entry starts zeroed and at most size - 1 bytes are copied, so the name is terminated
    // even if the source is longer.
    LanguageEntry e{};
    std::strncpy(e.name, name, sizeof(e.name) - 1);
    return e;
  };
  EXPECT_TRUE(LanguageNameLess(entry("Dutch"), entry("English")));
  EXPECT_FALSE(LanguageNameLess(entry("English"), entry("Dutch")));
  EXPECT_TRUE(LanguageNameLess(entry("Port"), entry("Portuguese"))) << "a name that ends first is smaller";
  // Equal names must compare false in both directions, as a sort requires of its ordering.
  EXPECT_FALSE(LanguageNameLess(entry("Same"), entry("Same")));
  // As a signed char 0xC3 would be negative and sort before "z" (0x7A).
  EXPECT_TRUE(LanguageNameLess(entry("z"), entry("\xC3\xA9"))) << "bytes compare unsigned";
  EXPECT_TRUE(LanguageNameLess(entry("Zulu"), entry("dutch"))) << "letter case is not folded";
}

class Translation : public ::testing::Test {
 protected:
  void SetUp() override { ResetToEnglish(); }
  void TearDown() override { ResetToEnglish(); }

  void Apply(const std::string& english, const std::string& member) {
    // Both texts go into one archive, since a translation has no meaning without the english.txt
    // whose line positions it follows.
    const std::string bytes = BuildStoredZip({{"english.txt", english}, {"Test!tt.txt", member}});
    auto zip = OpenArchive(bytes);
    LoadTranslation(*zip, L"Test!tt.txt");
  }
};

TEST_F(Translation, LinesPairByPositionAndReachEveryIdOfTheirText) {
  const int cancel = IdOf(L"Cancel");
  const int speed = IdOf(L"Speed: ");
  const int done = IdOf(L"Sync is done.\nFiles are up to date.");
  const int filter = IdOf(std::wstring(L"All files (*.*)\0*.*\0", 20));
  const int share = IdOf(L"Share with %APPNAME%");
  ASSERT_GE(cancel, 0);
  ASSERT_GE(speed, 0);
  ASSERT_GE(done, 0);
  ASSERT_GE(filter, 0);
  // Blank lines are dropped from both texts before the lines are paired, and CR, LF and CR LF all
  // end a line. That leaves eight English lines and seven translations. "No such built-in text"
  // still uses up "Unbekannt", and "Close", the eighth, has no partner.
  Apply("Cancel\r\n\r\nSpeed: *\rSync is done.\\nFiles are up to date.\n\nAll files (*.*)||*.*||\n"
        "Share with %APPNAME%\nCancel\nNo such built-in text\nClose\n",
        "Abbrechen\nGeschwindigkeit: *\nFertig.\\nAlles aktuell.\r\nAlle Dateien (*.*)||*.*||\n"
        "Mit %APPNAME% teilen\nZweite Zeile\nUnbekannt\n");
  int cancels = 0;
  for (int id = 0; id < kTextTableSize; ++id) {
    // The first Cancel line sets all ids of its text at once, unlike a line of the override file,
    // which takes a single id.
    if (EnglishTextEquals(id, L"Cancel", 6)) {
      EXPECT_EQ(TextTable[id], L"Abbrechen") << id;
      ++cancels;
    }
  }
  EXPECT_EQ(cancels, 3) << "the second Cancel line finds every id taken and changes nothing";
  EXPECT_EQ(TextTable[speed], L"Geschwindigkeit: ");
  EXPECT_EQ(TextTable[done], L"Fertig.\nAlles aktuell.");
  // The table shows the text up to its first NUL, so the filter pattern after it does not appear
  // here.
  EXPECT_EQ(TextTable[filter], L"Alle Dateien (*.*)");
  // The placeholder is replaced by the program's name here, whereas a translation from the
  // override file is shown as written.
  EXPECT_EQ(TextTable[share], L"Mit Tollarin Pemrick teilen");
  EXPECT_EQ(TextTable[IdOf(L"Close")], L"Close") << "the member ended first";
}

// The final "*" comes off before the escapes: "\\*" at the end of a line is a backslash that escapes nothing,
// not an escaped star.
TEST_F(Translation, TheMarkerIsDroppedBeforeTheEscapes) {
  const int speed = IdOf(L"Speed: ");
  ASSERT_GE(speed, 0);
  // Traced for the third pair: Stern\** loses its last star, and the remaining \* resolves to a
  // star. An override line goes through the same two steps in the opposite order, so the same
  // bytes can give another text there.
  Apply("Cancel receiving\nSpeed: \\*\nRemove from this device\nSync to this device\n",
        "Abbrechen\\*\nTempo\nStern\\**\nHierher*\n");
  EXPECT_EQ(TextTable[258], L"Abbrechen\\");
  EXPECT_EQ(TextTable[speed], L"Speed: ") << "\"Speed: \\\" is no built-in text";
  EXPECT_EQ(TextTable[260], L"Stern*");
  EXPECT_EQ(TextTable[262], L"Hierher");
}

// Members that declare 2 GiB or more give the bytes they hold; nothing is thrown into the menu's first step.
TEST_F(Translation, MembersThatDeclare2GiBOrMoreApplyTheirRealLines) {
  const std::string english = "Cancel receiving\nSync to this device\n";
  const std::string german = "Empfang abbrechen\nAuf dieses Ger\xC3\xA4t synchronisieren\n";
  struct Case {
    const char* what;
    bool deflated;
    int64_t declared;
    bool englishLies;
  };
  // 0x80000000 is the first size that a signed 32-bit integer cannot hold, and 0xFFFFFFFF is the
  // largest a 32-bit field can, or -1 when read as signed. Stored and deflated members are both
  // covered, and in two rows english.txt declares the false size as well.
  const Case cases[] = {
      {"stored, 0x80000000", false, 0x80000000LL, false},
      {"stored, 0xFFFFFFFF", false, 0xFFFFFFFFLL, false},
      {"deflated, 0x80000000", true, 0x80000000LL, false},
      {"deflated, 0xFFFFFFFF", true, 0xFFFFFFFFLL, true},
      {"stored english.txt, 0xFFFFFFFF", false, 0xFFFFFFFFLL, true},
  };
  for (const Case& c : cases) {
    // Without the reset a case that applied nothing would still find the translations of the case
    // before it.
    ResetToEnglish();
    const int64_t englishSize = c.englishLies ? c.declared : -1;
    const std::string bytes = BuildStoredZip({{"english.txt", english, false, -1, c.deflated, englishSize},
                                              {"Test!tt.txt", german, false, -1, c.deflated, c.declared}});
    auto zip = OpenArchive(bytes);
    try {
      // An exception is caught for each case, so the failure names its case and the remaining ones
      // still run.
      LoadTranslation(*zip, L"Test!tt.txt");
    } catch (...) {
      ADD_FAILURE() << c.what << ": threw";
      continue;
    }
    EXPECT_EQ(TextTable[258], L"Empfang abbrechen") << c.what;
    EXPECT_EQ(TextTable[262], L"Auf dieses Ger\u00E4t synchronisieren") << c.what;
  }
}

TEST_F(Translation, AnUnreadableMemberChangesNothing) {
  const std::string bytes = BuildStoredZip({{"english.txt", "Cancel\n"}});
  auto zip = OpenArchive(bytes);
  // The archive has english.txt but not the requested member. The second archive below is the
  // reverse, so each side of the pairing is absent once, and the table must keep its English both
  // times.
  LoadTranslation(*zip, L"Missing!mm.txt");
  EXPECT_EQ(TextTable[IdOf(L"Cancel")], L"Cancel");
  const std::string noEnglish = BuildStoredZip({{"Test!tt.txt", "Abbrechen\n"}});
  auto zip2 = OpenArchive(noEnglish);
  LoadTranslation(*zip2, L"Test!tt.txt");
  EXPECT_EQ(TextTable[IdOf(L"Cancel")], L"Cancel");
}

TEST_F(Translation, AByteOrderMarkIsSkipped) {
  // Both sides carry the mark because each would fail in its own way: left in the English line it
  // prevents the match, left in the translation it would show up as a character in the menu.
  Apply("\xEF\xBB\xBF" "Cancel\n", "\xEF\xBB\xBF" "Annuler\n");
  EXPECT_EQ(TextTable[IdOf(L"Cancel")], L"Annuler");
}

// Every member of the library's archive translates the menu texts and leaves no placeholder behind.
TEST_F(Translation, EveryShippedLanguageTranslatesTheMenu) {
  MenuLibraryData library;
  ZipArchive zip;
  zip.Open(std::make_shared<ResourceData>(library.get(), L"BIN", MAKEINTRESOURCEW(111)));
  for (const std::wstring& member : zip.names) {
    // This member is the English side of every pairing and not a translation, so the checks for
    // changed texts do not apply to it.
    if (member == L"english.txt") continue;
    // Resetting for each member keeps a line that one language lacks from being covered by the
    // language applied before it.
    ResetToEnglish();
    LoadTranslation(zip, member);
    for (int id = 258; id <= 262; ++id) {
      EXPECT_NE(TextTable[id], std::wstring(EnglishTexts[id])) << Utf8(member) << " id " << id;
    }
    // The text of id 261 contains the program's name, so a translation that lost or misspelt the
    // placeholder fails here.
    EXPECT_NE(TextTable[261].find(L"Tollarin Pemrick"), std::wstring::npos) << Utf8(member);
    int changed = 0;
    for (int id = 0; id < kTextTableSize; ++id) {
      EXPECT_EQ(TextTable[id].find(L"%APP"), std::wstring::npos) << Utf8(member) << " id " << id;
      EXPECT_FALSE(TextTable[id].empty()) << Utf8(member) << " id " << id;
      // Counts the texts that differ from the stored English. Those with a placeholder count even
      // when untranslated, because the name has been put in. The limit below is a minimum, which
      // leaves room for texts that read the same in both languages.
      changed += TextTable[id] != std::wstring(EnglishTexts[id]);
    }
    EXPECT_GT(changed, 240) << Utf8(member);
  }
}

}  // namespace
