#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/translation.h"

#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/languagelines.h"
#include "shellext/contextmenu/localisation/localisation.h"
#include "util/string/texttable.h"
#include "util/string/utf8.h"
#include "util/utilexternal.h"
#include "util/ziparchive.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

std::vector<LanguageEntry> LanguageList;

namespace {

LanguageEntry MakeEntry(const std::string& name, uint32_t code, std::wstring memberName) {
  LanguageEntry entry{};
  const size_t n = std::min<size_t>(name.size(), sizeof(entry.name) - 1);
  std::memcpy(entry.name, name.data(), n);
  entry.name[n] = '\0';
  entry.code = code;
  entry.memberName = std::move(memberName);
  return entry;
}

uint32_t PackCode(const std::string& letters) {
  if (letters.empty()) return kNoLanguageCode;
  uint32_t code = 0;
  for (size_t k = 0; k < letters.size(); ++k) {
    code += static_cast<uint32_t>(static_cast<unsigned char>(letters[k])) << ((8 * k) % 32);
  }
  return code;
}

struct FreeBlock {
  void operator()(wchar_t* p) const { std::free(p); }
};
using WideBlock = std::unique_ptr<wchar_t, FreeBlock>;

// The next line of text with its "*" marker dropped first and its escapes resolved after; [begin, end).
bool NextResolvedLine(wchar_t*& cursor, wchar_t*& begin, wchar_t*& end) {
  begin = TakeLanguageLine(cursor);
  if (begin == nullptr) return false;
  end = begin + std::wcslen(begin);
  DropFinalMarker(begin, end);
  end = UnescapeLanguageLine(begin);
  return true;
}

}  // namespace

bool LanguageNameLess(const LanguageEntry& a, const LanguageEntry& b) {
  for (size_t i = 0; i < sizeof(a.name); ++i) {
    const unsigned char x = static_cast<unsigned char>(a.name[i]);
    const unsigned char y = static_cast<unsigned char>(b.name[i]);
    if (x != y) return x < y;
    if (x == 0) return false;
  }
  return false;
}

void ListLanguages(ZipArchive& zip) {
  LanguageList.clear();
  LanguageList.push_back(MakeEntry("English", 0, std::wstring()));
  for (const std::wstring& member : zip.names) {
    if (member.find(L'!') == std::wstring::npos) continue;
    const std::string utf8 = WideToUtf8(member);
    const size_t bang = utf8.find('!');
    if (bang == std::string::npos) continue;  // the "!" did not survive conversion
    const size_t dot = utf8.find('.', bang + 1);
    const std::string letters = utf8.substr(bang + 1, dot == std::string::npos ? std::string::npos : dot - bang - 1);
    uint32_t code = PackCode(letters);
    if (letters.empty() && dot != std::string::npos) code = 0;  // a dot right after the "!"
    LanguageList.push_back(MakeEntry(utf8.substr(0, bang), code, member));
  }
  std::stable_sort(LanguageList.begin(), LanguageList.end(), LanguageNameLess);
}

const LanguageEntry* ChooseLanguage(uint32_t full, uint32_t languageOnly) {
  // The full code first: a member for the user's country wins over the one for the language alone.
  for (uint32_t code : {full, languageOnly}) {
    for (const LanguageEntry& entry : LanguageList) {
      if (entry.code == code) return &entry;
    }
  }
  return nullptr;
}

wchar_t* ReadZipMemberText(ZipArchive& zip, const std::wstring& memberName) {
  std::vector<uint8_t> bytes;
  if (!zip.ReadMember(memberName, bytes)) return nullptr;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  const char* text = reinterpret_cast<const char*>(bytes.data());
  size_t length = bytes.size();
  uint32_t codePage = 0;
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
    codePage = CP_UTF8;
  }
  static const char kEmpty[] = "";
  wchar_t* wide = MultiByteToWide(codePage, length == 0 ? kEmpty : text, length);
  PEMRICK_ASSERT(wide != nullptr, "core\\stdafx", 459);
  return wide;
}

void LoadTranslation(ZipArchive& zip, const std::wstring& memberName) {
  WideBlock trans(ReadZipMemberText(zip, memberName));
  WideBlock eng(ReadZipMemberText(zip, L"english.txt"));
  if (trans == nullptr || eng == nullptr) return;

  bool translated[kTextTableSize] = {};
  wchar_t* transCursor = trans.get();
  wchar_t* engCursor = eng.get();
  while (*transCursor != L'\0' && *engCursor != L'\0') {
    wchar_t* begin = nullptr;
    wchar_t* end = nullptr;
    NextResolvedLine(transCursor, begin, end);
    std::wstring translation(begin);  // up to its first NUL
    ReplaceAppNamePlaceholders(translation);

    NextResolvedLine(engCursor, begin, end);
    const size_t length = static_cast<size_t>(end - begin);
    for (int id = 0; id < kTextTableSize; ++id) {
      if (!translated[id] && EnglishTextEquals(id, begin, length)) {
        translated[id] = true;
        TextTable[id] = translation;
      }
    }
  }
}
