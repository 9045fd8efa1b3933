#include "core/stdafx.h"

#include "shellext/host/clsid.h"

#include <cwchar>

std::wstring FormatClsid(ClsidIndex index) {
  // The C run-time's formatter, not the system's: this runs in static initialisers of other files, before
  // anything of ours is known to be initialised.
  wchar_t text[48];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"{C47E2B%02X-9D51-%04X-%02X%02X-3F8A61E07B2D}",
                static_cast<unsigned>(index), 3u, 6u, 2u);
  return text;
}
