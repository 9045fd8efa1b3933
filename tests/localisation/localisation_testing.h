// Helpers of the localisation tests: ids by their built-in text, archives over test bytes, UTF-8 text.
#pragma once

#include "core/stdafx.h"

#include "util/datablock.h"
#include "util/ziparchive.h"

#include <memory>
#include <string>

// The lowest id whose built-in text (inner NULs included) is text; -1 when none.
int IdOf(const std::wstring& text);

// The built-in English texts in TextTable again (after a test changed it).
void ResetToEnglish();

// An archive opened over bytes that the caller keeps alive.
std::unique_ptr<ZipArchive> OpenArchive(const std::string& bytes);

std::string Utf8(const std::wstring& text);
