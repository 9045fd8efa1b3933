// The built-in English texts widened to UTF-16, the reference that translation and override lines are
// matched against: placeholders unreplaced, NULs inside a text kept.
#pragma once

#include "core/stdafx.h"

#include "util/string/texttable.h"

#include <cstddef>
#include <cstdint>

// Start of each id's text in the widened block, and its length in code units up to its terminating NUL
// (inner NULs counted). Null and 0 until BuildEnglishList has run.
extern const wchar_t* EnglishTexts[kTextTableSize];
extern uint16_t EnglishLengths[kTextTableSize];

// Widens BuiltinEnglishBlock and fills EnglishTexts and EnglishLengths. Later calls change nothing.
void BuildEnglishList();

// True when id's built-in text is exactly the length code units at text.
bool EnglishTextEquals(int id, const wchar_t* text, size_t length);
