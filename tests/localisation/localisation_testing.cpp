#include "core/stdafx.h"

#include "tests/localisation/localisation_testing.h"

#include "shellext/contextmenu/localisation/englishtexts.h"
#include "shellext/contextmenu/localisation/localisation.h"
#include "tests/common/bytesblock.h"
#include "util/string/utf8.h"

int IdOf(const std::wstring& text) {
  BuildEnglishList();
  for (int id = 0; id < kTextTableSize; ++id) {
    if (EnglishTextEquals(id, text.data(), text.size())) return id;
  }
  return -1;
}

void ResetToEnglish() { LoadBuiltinEnglish(); }

std::unique_ptr<ZipArchive> OpenArchive(const std::string& bytes) {
  auto zip = std::make_unique<ZipArchive>();
  zip->Open(BlockOver(bytes));
  return zip;
}

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }
