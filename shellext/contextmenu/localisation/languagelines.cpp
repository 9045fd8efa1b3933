#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/languagelines.h"

namespace {
bool IsBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }
}  // namespace

wchar_t* TakeLanguageLine(wchar_t*& cursor) {
  if (*cursor == L'\0') return nullptr;
  wchar_t* line = cursor;
  wchar_t* end = line;
  while (*end != L'\0' && !IsBreak(*end)) ++end;
  if (*end == L'\0') {
    cursor = end;
    return line;
  }
  *end++ = L'\0';
  while (IsBreak(*end)) ++end;
  cursor = end;
  return line;
}

wchar_t* UnescapeLanguageLine(wchar_t* line) {
  const wchar_t* in = line;
  wchar_t* out = line;
  while (*in != L'\0') {
    if (in[0] == L'\\' && in[1] != L'\0') {
      const wchar_t c = in[1];
      *out++ = c == L'n' ? L'\n' : c == L'r' ? L'\r' : c;
      in += 2;
    } else if (in[0] == L'|' && in[1] == L'|') {
      *out++ = L'\0';
      in += 2;
    } else {
      *out++ = *in++;  // also a backslash that ends the line: nothing follows it to escape
    }
  }
  *out = L'\0';  // out never passes in, so this stays inside the line
  return out;
}

void DropFinalMarker(const wchar_t* begin, wchar_t*& end) {
  if (end > begin && end[-1] == L'*') *--end = L'\0';
}
