// menu_texts: fills the text table from the built Pemrickmenu.dll beside this program, as the first context menu of
// a process does (language from the preferred UI language, then the override file), and prints the five menu
// texts and a few sizes in the size units as UTF-8, one a line. scripts/gallery.sh runs it once per language.
//
//   menu_texts
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/menulibrary.h"
#include "util/string/strfmt.h"
#include "util/string/texttable.h"
#include "util/string/utf8.h"

#include <cstdio>
#include <string>
#include <vector>

int wmain() {
  MenuLibraryData library;
  if (library.get() == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", WideToUtf8(MenuLibraryData::Path()).c_str());
    return 2;
  }
  ModuleInstance = library.get();
  InitTextTable();

  std::vector<std::wstring> lines;
  for (int id = 258; id <= 262; ++id) lines.push_back(TextTable[id]);
  for (int64_t size : {int64_t(512), int64_t(1536), int64_t(5) << 20, int64_t(3) << 30, int64_t(7) << 40}) {
    lines.push_back(StrFormatW(L"%Z", size));
  }
  for (const std::wstring& line : lines) std::printf("%s\n", WideToUtf8(line).c_str());
  return 0;
}
