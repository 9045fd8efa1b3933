// menu_texts: fills the text table from the built Pemrickmenu.dll beside this program, as the first context menu of
// a process does (language from the preferred UI language, then the override file), prints the five menu texts
// and a few sizes as UTF-8, and shows them as a popup menu of a real window for SHOW_MS milliseconds.
//
//   menu_texts [SHOW_MS]     (0 or nothing: print only)
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/menulibrary.h"
#include "tools/testhost/menusteps.h"
#include "util/string/strfmt.h"
#include "util/string/texttable.h"
#include "util/string/utf8.h"

#include <cstdio>
#include <cwchar>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

namespace {

struct MenuDeleter {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using ScopedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// The menu of the texts: the five menu items, a separator, the sizes.
ScopedMenu TextsMenu(const std::vector<std::wstring>& lines) {
  ScopedMenu menu(CreatePopupMenu());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 5) AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING, i + 1, lines[i].c_str());
  }
  return menu;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const unsigned showMs = argc > 1 ? static_cast<unsigned>(std::wcstoul(argv[1], nullptr, 10)) : 0;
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
  std::fflush(stdout);
  if (showMs > 0) ShowMenu(TextsMenu(lines).get(), showMs);
  return 0;
}
