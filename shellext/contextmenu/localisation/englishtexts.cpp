#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/englishtexts.h"

#include "shellext/contextmenu/localisation/englishblock.h"

#include <cwchar>

const wchar_t* EnglishTexts[kTextTableSize];
uint16_t EnglishLengths[kTextTableSize];

namespace {
wchar_t EnglishBuffer[kBuiltinEnglishBlockSize];
}  // namespace

void BuildEnglishList() {
  if (EnglishTexts[0] != nullptr) return;
  for (size_t i = 0; i < kBuiltinEnglishBlockSize; ++i) EnglishBuffer[i] = BuiltinEnglishBlock[i];
  // The last unit is NUL whatever the block holds, so no walk can leave the buffer.
  EnglishBuffer[kBuiltinEnglishBlockSize - 1] = L'\0';
  wchar_t* p = EnglishBuffer;
  wchar_t* const last = EnglishBuffer + kBuiltinEnglishBlockSize - 1;
  for (int id = 0; id < kTextTableSize; ++id) {
    EnglishTexts[id] = p;
    uint16_t length = 0;
    for (; *p != L'\0'; ++p, ++length) {
      if (*p == 0x0001) *p = L'\0';  // a NUL that belongs to the text
    }
    EnglishLengths[id] = length;
    if (p < last) ++p;
  }
}

bool EnglishTextEquals(int id, const wchar_t* text, size_t length) {
  return EnglishLengths[id] == length && std::wmemcmp(EnglishTexts[id], text, length) == 0;
}
