// The line rules shared by translation members and the override file.
#pragma once

#include "core/stdafx.h"

// Cuts the next line out of a NUL-terminated text, in place. A line ends at the first CR, LF or NUL; the
// break is overwritten with NUL and cursor moves past the whole run of CR and LF after it, so blank lines
// vanish (only a break at the very start gives one empty line). Returns the line, or null when cursor is at
// the text's NUL.
wchar_t* TakeLanguageLine(wchar_t*& cursor);

// Resolves a line's escapes in place: backslash and n gives LF, backslash and r gives CR, backslash and any
// other character gives that character, "||" gives NUL. A backslash that ends the line stays a backslash.
// Returns the end of the resolved text, whose length counts the NULs that "||" made.
wchar_t* UnescapeLanguageLine(wchar_t* line);

// Removes a final "*" marker from the line [begin, end) by moving end back; the marker lets a text end in
// a space or a tab, or be empty.
void DropFinalMarker(const wchar_t* begin, wchar_t*& end);
