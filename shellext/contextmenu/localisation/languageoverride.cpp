#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/languageoverride.h"

#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/languagelines.h"
#include "shellext/host/moduleglobals.h"
#include "util/string/texttable.h"
#include "util/string/utf8.h"
#include "util/utilexternal.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

const char kUnknownStringsHeading[] = "*******\r\nList of unknown strings in the language file:\r\n*******\r\n";
const char kNotFoundStringsHeading[] = "*******\r\nList of strings not found in the language file:\r\n*******\r\n";
const char* LastReportHeading = nullptr;

namespace {

constexpr int kNoId = -1;

template <typename T>
struct FreeBlock {
  void operator()(T* p) const { std::free(p); }
};

void AppendText(ByteBuffer& out, const char* text) { out.Append(text, std::strlen(text), 1); }

int TakeLowestMatch(const wchar_t* text, size_t length, bool (&taken)[kTextTableSize]) {
  for (int id = 0; id < kTextTableSize; ++id) {
    if (!taken[id] && EnglishTextEquals(id, text, length)) {
      taken[id] = true;
      return id;
    }
  }
  return kNoId;
}

}  // namespace

std::wstring OverrideFilePath() { return ReadModuleFileName(nullptr) + L".lang.txt"; }
std::wstring ReportFilePath() { return ReadModuleFileName(nullptr) + L".log"; }

void BuildLanguageReport(ByteBuffer& report, const char* heading, const wchar_t* text, int count) {
  if (heading != LastReportHeading) {
    if (LastReportHeading != nullptr) AppendText(report, "\r\n\r\n");
    LastReportHeading = heading;
    AppendText(report, heading);
  }
  bool wroteCharacter = false;
  wchar_t last = 0;
  for (int i = 0; i < count; ++i) {
    const wchar_t c = text[i];
    if (c == L'\0') {
      AppendText(report, "||");
    } else if (c == L'\r') {
      AppendText(report, "\\r");
    } else if (c == L'\n') {
      AppendText(report, "\\n");
    } else {
      // A backslash, and a bar before a bar or before a NUL (written "||"), are escaped too, so that the entry
      // reads back as the same text when the report is used as an override file.
      const bool barBeforeBars = c == L'|' && i + 1 < count && (text[i + 1] == L'|' || text[i + 1] == L'\0');
      if (c == L'\\' || barBeforeBars) AppendText(report, "\\");
      if (c < 0x80) {
        const unsigned char byte = static_cast<unsigned char>(c);
        report.Append(&byte, 1, 1);
      } else {
        // The run of code units from 0x80 on needs no escape: as UTF-8 at once, a surrogate pair as one
        // character and a surrogate without its partner as U+FFFD.
        int run = 1;
        while (i + run < count && text[i + run] >= 0x80) ++run;
        const std::string utf8 = WideToUtf8(std::wstring(text + i, static_cast<size_t>(run)));
        report.Append(utf8.data(), utf8.size(), 1);
        i += run - 1;
      }
      last = text[i];
      wroteCharacter = true;
    }
  }
  // The marker keeps what reading or an editor drops: a final tab or space, an empty text, and a "*" that ends
  // the text. It follows the last character itself: a character written in UTF-8 is never taken for a blank.
  const bool endsInMarker = count > 0 && text[count - 1] == L'*';
  if (!wroteCharacter || last == L'\t' || last == L' ' || endsInMarker) AppendText(report, "*");
  AppendText(report, "\r\n");
}

void ApplyOverrideText(wchar_t* text, ByteBuffer& report) {
  // Each report stands alone: a heading written by an earlier load belongs to another file.
  LastReportHeading = nullptr;
  bool taken[kTextTableSize] = {};
  bool expectEnglish = true;
  int matched = kNoId;
  wchar_t* cursor = text;
  for (wchar_t* line = TakeLanguageLine(cursor); line != nullptr; line = TakeLanguageLine(cursor)) {
    wchar_t* end = UnescapeLanguageLine(line);
    if (end == line) {
      expectEnglish = true;
      continue;
    }
    DropFinalMarker(line, end);
    const size_t length = static_cast<size_t>(end - line);
    if (expectEnglish) {
      matched = TakeLowestMatch(line, length, taken);
      if (matched == kNoId) {
        BuildLanguageReport(report, kUnknownStringsHeading, line, static_cast<int>(length));
      }
      expectEnglish = false;
    } else {
      const bool keep = length == 1 && line[0] == L'?';
      if (!keep && matched != kNoId) TextTable[matched] = line;  // up to its first NUL
      expectEnglish = true;
    }
  }

  for (int id = 0; id < kTextTableSize; ++id) {
    if (std::wcscmp(TextTable[id].c_str(), EnglishTexts[id]) == 0) {
      BuildLanguageReport(report, kNotFoundStringsHeading, EnglishTexts[id], EnglishLengths[id]);
    }
  }
}

void LoadLanguageOverride(const wchar_t* path) { LoadLanguageOverride(path, ReportFilePath().c_str()); }

void LoadLanguageOverride(const wchar_t* path, const wchar_t* reportPath) {
  size_t size = 0;
  std::unique_ptr<char, FreeBlock<char>> bytes(ReadWholeFile(path, &size));
  if (bytes == nullptr) return;
  const char* start = bytes.get();
  uint32_t codePage = 0;
  if (size >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
    start += 3;
    size -= 3;
    codePage = CP_UTF8;
  }
  std::unique_ptr<wchar_t, FreeBlock<wchar_t>> text(MultiByteToWide(codePage, start, size));
  bytes.reset();
  if (text == nullptr) return;

  ByteBuffer report;
  ApplyOverrideText(text.get(), report);
  if (report.length > 0) SafeWriteFile(reportPath, report.data, static_cast<uint32_t>(report.length));
}
