// The override file beside the host executable: pairing of its lines, its markers and escapes, the report and
// its exact bytes, and files of any content.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/languageoverride.h"
#include "tests/common/guardedmemory.h"
#include "tests/common/tempfiles.h"
#include "shellext/contextmenu/localisation/languagelines.h"
#include "tests/localisation/localisation_testing.h"
#include "util/string/texttable.h"
#include "util/utilexternal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

// Drives the override loader from file bytes to its two results, the global TextTable and the
// report. Load writes the bytes beside a report path in a temporary tree, runs
// LoadLanguageOverride and hands back what was reported, while the tests look into TextTable by
// id. Because that table is shared by the whole process, it is reset to English before and after
// each test. The ReportEntry test skips the files and builds single entries through
// BuildLanguageReport, and the mutation test passes wide text straight to ApplyOverrideText.
class Override : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works on paths of a tree
    // that was not created.
    ASSERT_TRUE(tree.Ok());
    ResetToEnglish();
  }
  void TearDown() override { ResetToEnglish(); }

  // Applies file bytes as the override file; returns the report's bytes ("<none>" when none was written).
  std::string Load(const std::string& bytes) {
    // The loader leaves an existing report alone when it has nothing to report. Without this
    // removal a second Load in one test could return the bytes of the first.
    RemoveTree(report);
    WriteWholeFile(file, bytes);
    LoadLanguageOverride(file.c_str(), report.c_str());
    return FileBytes(report) == "<missing>" ? "<none>" : FileBytes(report);
  }

  // Every text counts as translated, so that the not-found section lists only what a test leaves English.
  static void TranslateAll() {
    for (std::wstring& text : TextTable) text = L"x";
  }

  // Members are initialised in the order of their declaration, so tree has to stay above the two
  // paths that are taken from it.
  TempTree tree{L"override"};
  std::wstring file = tree.Path(L"host.exe.lang.txt");
  std::wstring report = tree.Path(L"host.exe.log");
};

// Both headings end in CR LF, so the size of a heading is also the offset of the first entry below
// it. The blank lines between two sections belong to neither constant.
const std::string kUnknown = "*******\r\nList of unknown strings in the language file:\r\n*******\r\n";
const std::string kNotFound = "*******\r\nList of strings not found in the language file:\r\n*******\r\n";

TEST_F(Override, LinesPairAsEnglishThenTranslation) {
  struct Case {
    const char* what;
    std::string file;
    std::wstring english;  // the text whose id is looked at
    std::wstring shown;
  };
  // Pairing counts only lines that are not blank, which is why an empty translation is written as
  // a lone "*". An English line that matches nothing still uses up the line after it: in
  // "Nope\nCancel receiving\n" the second line is a translation, not a new English line. Here the
  // marker goes after the escapes are resolved, so Stern\* becomes Stern* and then Stern. The
  // filter text needs its explicit length of 20 (15 characters, a NUL, 3 characters, a NUL), as a
  // plain literal would stop at the first NUL.
  const Case cases[] = {
      {"a translation", "Cancel receiving\nStop receiving\n", L"Cancel receiving", L"Stop receiving"},
      {"? keeps the text", "Cancel receiving\n?\n", L"Cancel receiving", L"Cancel receiving"},
      {"?? is a translation", "Cancel receiving\n??\n", L"Cancel receiving", L"??"},
      {"placeholders shown as written", "Share with %APPNAME%\nTeilen mit %APPNAME%\n", L"Share with %APPNAME%",
       L"Teilen mit %APPNAME%"},
      {"only a marker: empty", "Cancel receiving\n*\n", L"Cancel receiving", L""},
      {"a final blank needs the marker", "Speed: *\nTempo: *\n", L"Speed: ", L"Tempo: "},
      {"without the marker the blank is kept too", "Speed: \nTempo:\n", L"Speed: ", L"Tempo:"},
      {"escapes in both lines", "Sync is done.\\nFiles are up to date.\nFertig\\r\\nGut\n",
       L"Sync is done.\nFiles are up to date.", L"Fertig\r\nGut"},
      {"inner NULs written ||", "All files (*.*)||*.*||\nAlle (*.*)||*.*||\n",
       std::wstring(L"All files (*.*)\0*.*\0", 20), L"Alle (*.*)"},
      {"an escaped marker is text", "Cancel receiving\nStern\\*\n", L"Cancel receiving", L"Stern"},
      {"CR line ends and blank lines", "\r\n\r\nCancel receiving\r\r\rAbbrechen\r\n", L"Cancel receiving",
       L"Abbrechen"},
      {"letter case matters", "cancel receiving\nNein\n", L"Cancel receiving", L"Cancel receiving"},
      {"UTF-8 text", "Cancel receiving\n\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0\n", L"Cancel receiving",
       L"\u041E\u0442\u043C\u0435\u043D\u0430"},
      {"an unknown line's translation is ignored", "Nope\nCancel receiving\n", L"Cancel receiving",
       L"Cancel receiving"},
      {"? still takes the id", "Cancel receiving\n?\nCancel receiving\nX\n", L"Cancel receiving",
       L"Cancel receiving"},
  };
  for (const Case& c : cases) {
    // Several cases expect the English text to stay, and would see the translation of the case
    // before them without this reset.
    ResetToEnglish();
    const int id = IdOf(c.english);
    ASSERT_GE(id, 0) << c.what;
    Load(c.file);
    EXPECT_EQ(TextTable[id], c.shown) << c.what;
    // The three bytes are the UTF-8 byte-order mark. Taken as text they would become part of the
    // first English line, which would then match no built-in text.
    Load("\xEF\xBB\xBF" + c.file);
    EXPECT_EQ(TextTable[id], c.shown) << c.what << ", with a byte-order mark";
  }
}

TEST_F(Override, AnEnglishLineGivenTwiceTakesTheNextIdOfItsText) {
  std::vector<int> ids;
  for (int id = 0; id < kTextTableSize; ++id) {
    if (EnglishTextEquals(id, L"Cancel", 6)) ids.push_back(id);
  }
  // The test needs exactly three ids with this text: the first three pairs take one each in
  // ascending order, and the fourth must find none.
  ASSERT_EQ(ids.size(), 3u);
  const std::string bytes = Load("Cancel\nA\nCancel\n?\nCancel\nC\nCancel\nD\n");
  EXPECT_EQ(TextTable[ids[0]], L"A");
  // The "?" pair uses up the second id although it changes nothing, so the translation C lands on
  // the third id and not here.
  EXPECT_EQ(TextTable[ids[1]], L"Cancel");
  EXPECT_EQ(TextTable[ids[2]], L"C");
  // Only the start is compared, because the other texts are still English here and fill a
  // not-found section after it. The 8 is the length of "Cancel" plus CR LF.
  EXPECT_EQ(bytes.substr(0, kUnknown.size() + 8), kUnknown + "Cancel\r\n") << "the fourth finds none left";
}

TEST_F(Override, TheReportsExactBytes) {
  TranslateAll();
  const int filter = IdOf(std::wstring(L"All files (*.*)\0*.*\0", 20));
  const int speed = IdOf(L"Speed: ");
  const int done = IdOf(L"Sync is done.\nFiles are up to date.");
  const int path = IdOf(L"Path: C:\\Users\\Name\\%APPSHORTNAME%");
  // The not-found section lists texts by ascending id, so the expected bytes below hold only while
  // these four ids keep this order.
  ASSERT_LT(filter, speed);
  ASSERT_LT(speed, done);
  ASSERT_LT(done, path);
  // Putting the English back makes these four count as untranslated. The filter's table entry now
  // ends at its first NUL, yet the report shows "All files (*.*)||*.*||", so the entry is written
  // from the stored English and its full length.
  for (int id : {filter, speed, done, path}) TextTable[id] = EnglishTexts[id];  // as stored, up to a NUL

  // Five pairs, of which only "Cancel receiving" is known. The other four English lines are
  // reported and their translations ignored, whatever they say.
  const std::string bytes = Load("Nope \n?\nCancel receiving\nStop receiving\na\\nb\nignored\n*\nempty english\n"
                                 "Ends with a star**\nx\n");
  // Entries are written anew from the resolved text, not copied from the file. "Nope " gains a
  // marker for its final blank, the empty text becomes a lone "*", and "Ends with a star**" loses
  // one star when read and gets it back when written. Line breaks turn into escapes and each
  // backslash is doubled.
  const std::string expected = kUnknown +
                               "Nope *\r\n"
                               "a\\nb\r\n"
                               "*\r\n"
                               "Ends with a star**\r\n" +
                               "\r\n\r\n" + kNotFound +
                               "All files (*.*)||*.*||\r\n"
                               "Speed: *\r\n"
                               "Sync is done.\\nFiles are up to date.\r\n"
                               "Path: C:\\\\Users\\\\Name\\\\%APPSHORTNAME%\r\n";
  EXPECT_EQ(bytes, expected);
  // The table held "x" for this id when the file was applied, so English lines are matched against
  // the built-in texts and not against what the table shows.
  EXPECT_EQ(TextTable[258], L"Stop receiving");
}

TEST_F(Override, TheReportReadsBackAsAnOverrideFile) {
  TranslateAll();
  const int path = IdOf(L"Path: C:\\Users\\Name\\%APPSHORTNAME%");
  const int speed = IdOf(L"Speed: ");
  TextTable[path] = EnglishTexts[path];
  TextTable[speed] = EnglishTexts[speed];
  std::string bytes = Load("");
  // Complete the report: each listed text gets a translation line, the headings become unknown lines.
  std::string completed;
  size_t at = 0;
  while (at < bytes.size()) {
    // The walk relies on a CR LF after every report line: end must be found for at to move past it
    // to the next line.
    const size_t end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    // Headings are left out of the completed file. The test for a leading star would also skip an
    // entry that is only a marker, but the two entries expected here begin with "Path" and
    // "Speed".
    if (line.empty() || line[0] == '*' || line.rfind("List of", 0) == 0) continue;
    completed += line + "\nDone\n";
  }
  Load(completed);
  // The entry carries doubled backslashes, and reading has to halve them again for the line to
  // match this text. In the same way the marker in "Speed: *" keeps the blank that the next text
  // ends with.
  EXPECT_EQ(TextTable[path], L"Done");
  EXPECT_EQ(TextTable[speed], L"Done");
}

const char kEntryHeading[] = "heading\r\n";

// One report entry's bytes, without its heading.
std::string Entry(const std::wstring& text) {
  // Naming this heading as the last one written makes the entry come out without it, which is why
  // the expected bytes in the cases contain no heading.
  LastReportHeading = kEntryHeading;
  ByteBuffer out;
  // The length is passed along with the pointer, so a NUL inside the text is part of the entry and
  // does not end it.
  BuildLanguageReport(out, kEntryHeading, text.data(), static_cast<int>(text.size()));
  return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
}

// An entry's line read as an override line is read: UTF-8, escapes resolved, then one final "*" dropped.
std::wstring ReadBack(const std::string& entry) {
  // Takes off the CR LF that closes the entry, since a line handed to the unescaping has no line
  // end.
  const std::string line = entry.substr(0, entry.size() - 2);
  wchar_t* wide = MultiByteToWide(0, line.data(), line.size());
  if (wide == nullptr) return L"<not converted>";
  // The escapes are resolved within the buffer, which can only be measured by the returned end: a
  // "||" becomes a NUL, so searching for a terminator would cut the text short. DropFinalMarker
  // then moves end back over a marker.
  wchar_t* end = UnescapeLanguageLine(wide);
  DropFinalMarker(wide, end);
  std::wstring text(wide, static_cast<size_t>(end - wide));
  // The buffer belongs to the caller and is released only after text has taken its copy.
  std::free(wide);
  return text;
}

// Each entry's exact bytes, and the text it reads back as: ASCII as it is, everything else UTF-8.
TEST(ReportEntry, BytesOfEveryScriptAndTheTextTheyReadBackAs) {
  struct Case {
    std::wstring text;
    std::string bytes;
    std::wstring readBack;  // empty: the text itself
  };
  // U+07FF is the last character of two UTF-8 bytes and U+0800 the first of three, so that row
  // covers both sides of the step. A lone surrogate has no UTF-8 form and is written as U+FFFD,
  // hence the different text read back. A bar is escaped when another bar would follow it in the
  // output: "a|" and a NUL give a\||| because a||| would read as a NUL and then a bar, while the
  // single bar in "a|" stays bare.
  const Case cases[] = {
      {L"Cancel receiving", "Cancel receiving\r\n", L""},
      {L"\u4E0D\u4E0A\u4E00", "\xE4\xB8\x8D\xE4\xB8\x8A\xE4\xB8\x80\r\n", L""},
      {L"\u041E\u0442\u043C\u0435\u043D\u0430", "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0\r\n", L""},
      {L"Caf\u00E9 cr\u00E8me", "Caf\xC3\xA9 cr\xC3\xA8me\r\n", L""},
      {L"\u0080\u07FF\u0800\uFFFF", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\r\n", L""},
      {L"\u0100\u0120\u0109", "\xC4\x80\xC4\xA0\xC4\x89\r\n", L""},  // low bytes 00, 20, 09: no blanks
      {L"\U0001F600!", "\xF0\x9F\x98\x80!\r\n", L""},  // a surrogate pair is one character
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF\r\n", L""},
      {std::wstring(L"a\xD800" L"b", 3), "a\xEF\xBF\xBD" "b\r\n", L"a\uFFFD" L"b"},  // a lone high surrogate
      {std::wstring(L"a\xD83D", 2), "a\xEF\xBF\xBD\r\n", L"a\uFFFD"},               // ... at the end
      {std::wstring(L"\xDE00" L"x", 2), "\xEF\xBF\xBDx\r\n", L"\uFFFDx"},            // a lone low surrogate
      {std::wstring(L"\xDE00\xD83D", 2), "\xEF\xBF\xBD\xEF\xBF\xBD\r\n", L"\uFFFD\uFFFD"},  // reversed pair
      {std::wstring(L"a|\0", 3), "a\\|||\r\n", L""},  // a bar before a NUL
      {std::wstring(L"|\0|", 3), "\\||||\r\n", L""},
      {L"a||b", "a\\||b\r\n", L""},
      {L"a|", "a|\r\n", L""},
      {L"Speed:\t", "Speed:\t*\r\n", L""},  // a final tab needs the marker
      {L"Tab\there", "Tab\there\r\n", L""},
      {L"Speed: ", "Speed: *\r\n", L""},
      {L"x\\", "x\\\\\r\n", L""},
      {L"Ends with a star*", "Ends with a star**\r\n", L""},
      {L"a\r\nb", "a\\r\\nb\r\n", L""},
  };
  for (const Case& c : cases) {
    const std::string bytes = Entry(c.text);
    EXPECT_EQ(bytes, c.bytes) << Utf8(c.text);
    EXPECT_EQ(ReadBack(bytes), c.readBack.empty() ? c.text : c.readBack) << Utf8(c.text);
  }
}

// Unknown lines in any script are reported in UTF-8, and the report, completed, works as an override file: its
// entries as translation lines give the same texts in the menu.
TEST_F(Override, AReportInAnyScriptReadsBackAsAnOverrideFile) {
  // With no text left in English the report has no not-found section, so its bytes can be compared
  // whole.
  TranslateAll();
  const std::string chinese = "\xE4\xB8\x8D\xE4\xB8\x8A\xE4\xB8\x80";
  const std::string russian = "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0";
  // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
  // of the next part is one.
  const std::string french = "Arr\xC3\xAAter la r\xC3\xA9" "ception ";
  const std::string bytes = Load(chinese + "\n?\n" + russian + "\n?\n" + french + "*\n?\n");
  EXPECT_EQ(bytes, kUnknown + chinese + "\r\n" + russian + "\r\n" + french + "*\r\n");

  std::vector<std::string> entries;
  for (size_t at = kUnknown.size(); at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    entries.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(entries.size(), 3u);
  // The reported lines now stand as translations of ids 258, 259 and 260. The third still ends in
  // its marker, which is what preserves the final blank of the French text.
  Load("Cancel receiving\n" + entries[0] + "\nRemove from all devices\n" + entries[1] +
       "\nRemove from this device\n" + entries[2] + "\n");
  EXPECT_EQ(TextTable[258], L"\u4E0D\u4E0A\u4E00");
  EXPECT_EQ(TextTable[259], L"\u041E\u0442\u043C\u0435\u043D\u0430");
  EXPECT_EQ(TextTable[260], L"Arr\u00EAter la r\u00E9" L"ception ");
}

TEST_F(Override, AnEmptyFileReportsEveryTextStillInEnglish) {
  const std::string bytes = Load("");
  ASSERT_EQ(bytes.compare(0, kNotFound.size(), kNotFound), 0) << "no unknown section, no blank lines first";
  // The reset table holds these texts with the names filled in, so they differ from the stored
  // English, count as translated and are not listed.
  EXPECT_EQ(bytes.find("%APP"), std::string::npos) << "texts whose names were put in differ from the stored ones";
  int withoutNames = 0;
  for (int id = 0; id < kTextTableSize; ++id) {
    // The stored length is used so that the search also covers what follows a NUL inside a text.
    // The comparison adds 1 for a text without a placeholder and 0 otherwise.
    withoutNames += std::wstring(EnglishTexts[id], EnglishLengths[id]).find(L"%APP") == std::wstring::npos;
  }
  size_t entries = 0;
  // Counting CR LF pairs counts entries, because a line break inside a text is written as escapes
  // and never as real line-end bytes.
  for (size_t at = bytes.find("\r\n", kNotFound.size()); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
    ++entries;
  }
  EXPECT_EQ(entries, static_cast<size_t>(withoutNames)) << "one line per text";
}

TEST_F(Override, NothingToReportOrNoFileWritesNoReport) {
  WriteWholeFile(report, "report of an earlier process");
  LoadLanguageOverride(tree.Path(L"missing.lang.txt").c_str(), report.c_str());
  EXPECT_EQ(FileBytes(report), "report of an earlier process");
  EXPECT_EQ(TextTable[258], L"Cancel receiving");

  // All texts are translated and the one line is known, so both sections stay empty. The loader
  // must then leave the older report as it is, neither emptied nor deleted.
  TranslateAll();
  WriteWholeFile(file, "Cancel receiving\nStop\n");
  LoadLanguageOverride(file.c_str(), report.c_str());
  EXPECT_EQ(FileBytes(report), "report of an earlier process") << "an empty report is not written";
  EXPECT_EQ(TextTable[258], L"Stop");
}

// The override file is anyone's: mutated texts, resolved in place right before an inaccessible page, must never
// be read or written out of range, and the report must stay well formed.
TEST_F(Override, MutatedFilesAreReadOnlyWithinTheirText) {
  const std::wstring seed =
      L"Cancel receiving\n?\nShare with %APPNAME%\nTeilen *\nAll files (*.*)||*.*||\r\nx||y\\\n"
      L"Sync is done.\\nFiles are up to date.\n\\\\\\r\\n|||*\n\r\n\u00E9\u4E2D\\";
  // Mostly characters the line syntax gives a meaning to, so that edits break up escapes, markers
  // and pairs. The NUL ends the text early, and the last two lie outside ASCII.
  const wchar_t alphabet[] = {L'\\', L'|', L'*', L'?', L'\r', L'\n', L'\0', L' ', L'a', L'%', L'\u00FF', L'\u0100'};
  // A fixed seed gives the same texts in each run, so the round number in a failure message is
  // enough to reproduce it.
  std::mt19937 random(424242);
  for (int round = 0; round < 20000; ++round) {
    TranslateAll();
    std::wstring text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the length, which is valid for inserting and resizing. Replacing
      // and erasing need an existing character, hence their check of at below.
      const size_t at = random() % (text.size() + 1);
      const wchar_t c = alphabet[random() % (sizeof(alphabet) / sizeof(alphabet[0]))];
      switch (random() % 4) {
        case 0: text.insert(at, 1, c); break;
        case 1: if (at < text.size()) text[at] = c; break;
        case 2: if (at < text.size()) text.erase(at, 1); break;
        default: text.resize(at); break;
      }
    }
    // The size includes the terminator, so the NUL is the last character before the inaccessible
    // page and reading one further faults at once.
    GuardedMemory memory(text.c_str(), (text.size() + 1) * sizeof(wchar_t), false);
    ByteBuffer out;
    ApplyOverrideText(reinterpret_cast<wchar_t*>(memory.begin()), out);
    if (out.length > 0) {
      // Checked first because the next two lines index back from the end.
      ASSERT_GE(out.length, 2u);
      ASSERT_EQ(out.data[out.length - 2], '\r') << "round " << round;
      ASSERT_EQ(out.data[out.length - 1], '\n') << "round " << round;
    }
  }
}

TEST_F(Override, FilesOfAnyBytesAreSafe) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 600, '\0');
    // About one byte in four comes from the eight that matter to the parser, the three of the
    // byte-order mark among them, and the rest take any value. Purely random bytes would seldom
    // form an escape or a line end.
    for (char& b : bytes) b = static_cast<char>(random() % 4 == 0 ? "\\|*\r\n\xEF\xBB\xBF"[random() % 8] : random());
    if (round % 3 == 0) bytes.insert(0, "\xEF\xBB\xBF");
    // The result is not looked at: a round passes when the call returns without a crash or an
    // exception.
    Load(bytes);
  }
  SUCCEED();
}

}  // namespace
