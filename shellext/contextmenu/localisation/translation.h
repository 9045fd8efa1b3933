// The languages of the translation archive and applying one of them to TextTable.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

class ZipArchive;

// One language the archive offers. name is the UTF-8 member name before its "!" (at most 31 bytes and a
// NUL); code packs the letters between the "!" and the first "." first letter lowest ("fr" 0x7266),
// 0xFFFFFFFF when nothing follows the "!"; memberName is empty for the built-in English entry.
struct LanguageEntry {
  char name[32];
  uint32_t code;
  std::wstring memberName;
};

constexpr uint32_t kNoLanguageCode = 0xFFFFFFFF;

// Refilled by every ListLanguages call.
extern std::vector<LanguageEntry> LanguageList;

// LanguageList := the built-in "English" (code 0) and every member whose name holds "!", sorted by name.
void ListLanguages(ZipArchive& zip);

// The first entry of LanguageList (in its order) whose code is full, else the first whose code is
// languageOnly; null when neither is listed.
const LanguageEntry* ChooseLanguage(uint32_t full, uint32_t languageOnly);

// Byte order of the names, compared as unsigned; a name that ends first is smaller.
bool LanguageNameLess(const LanguageEntry& a, const LanguageEntry& b);

// The member as UTF-16 text in a new block that the caller frees with free(); null when it cannot be read.
// A UTF-8 byte-order mark is skipped.
wchar_t* ReadZipMemberText(ZipArchive& zip, const std::wstring& memberName);

// Pairs the member's lines with those of "english.txt" and sets, for every line, each id whose built-in
// text equals the English line to the translation. TextTable is unchanged when either cannot be read.
void LoadTranslation(ZipArchive& zip, const std::wstring& memberName);
