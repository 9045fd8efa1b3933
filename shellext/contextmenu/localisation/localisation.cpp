#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/localisation.h"

#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/languageoverride.h"
#include "shellext/contextmenu/localisation/translation.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/onetimestep.h"
#include "util/datablock.h"
#include "util/string/texttable.h"
#include "util/string/utf8.h"
#include "util/utilexternal.h"
#include "util/ziparchive.h"

#include <memory>

namespace {

// Explorer may construct its first menus on several threads at once: the first caller fills the table,
// the others wait for it, so no menu text is read from a half-filled table.
OneTimeStep TextTableFill;

constexpr int kTranslationsResource = 111;

void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& name) {
  for (size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + name.size())) {
    text.replace(at, placeholder.size(), name);
  }
}

uint32_t TwoLetters(const std::string& text) {
  const uint32_t first = text.size() > 0 ? static_cast<unsigned char>(text[0]) : 0;
  const uint32_t second = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
  return first | second << 8;
}

}  // namespace

void InitTextTable() {
  TextTableFill.Run([] {
    BuildEnglishList();
    LoadBuiltinEnglish();
    LoadLanguage(kUserLanguage);
  });
}

void LoadBuiltinEnglish() {
  BuildEnglishList();
  for (int id = 0; id < kTextTableSize; ++id) {
    std::wstring text(EnglishTexts[id]);  // up to the first NUL
    ReplaceAppNamePlaceholders(text);
    TextTable[id] = std::move(text);
  }
}

void ReplaceAppNamePlaceholders(std::wstring& text) {
  ReplaceAll(text, L"%APPNAME%", L"Tollarin Pemrick");
  ReplaceAll(text, L"%APPSHORTNAME%", L"Pemrick");
}

void GetUserLanguageCode(uint32_t& full, uint32_t& languageOnly) {
  const std::string language = WideToUtf8(GetPreferredUILocaleInfo(LOCALE_SISO639LANGNAME));
  const std::string country = WideToUtf8(GetPreferredUILocaleInfo(LOCALE_SISO3166CTRYNAME));
  languageOnly = TwoLetters(language);
  full = languageOnly | TwoLetters(country) << 16;
}

void LoadLanguage(uint32_t code) {
  uint32_t full = code;
  uint32_t languageOnly = code;
  if (code > 0x7FFFFFFF) GetUserLanguageCode(full, languageOnly);

  ZipArchive zip;
  zip.Open(std::make_shared<ResourceData>(ModuleInstance, L"BIN", MAKEINTRESOURCEW(kTranslationsResource)));
  ListLanguages(zip);

  const LanguageEntry* chosen = ChooseLanguage(full, languageOnly);
  if (chosen != nullptr && !chosen->memberName.empty()) {
    LoadTranslation(zip, chosen->memberName);
  } else {
    LoadBuiltinEnglish();
  }

  // The whole path, however long: a path cut to a fixed buffer would name a file somewhere else.
  LoadLanguageOverride(OverrideFilePath().c_str());
  zip.Close();
}
