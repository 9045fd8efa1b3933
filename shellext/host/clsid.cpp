#include "core/stdafx.h"

#include "shellext/host/clsid.h"

#include "util/string/strfmt.h"

std::wstring FormatClsid(ClsidIndex index) {
  // Static initialisers of other files call this before their own globals exist. The fixed form of the
  // formatter is safe there: it allocates nothing and reads only constant tables, which are in place
  // before any initialiser runs.
  wchar_t text[48];
  StrFormatToBufferW(text, sizeof(text) / sizeof(text[0]), L"{C47E2B%02X-9D51-%04X-%02X%02X-3F8A61E07B2D}",
                     static_cast<unsigned>(index), 3u, 6u, 2u);
  return text;
}
