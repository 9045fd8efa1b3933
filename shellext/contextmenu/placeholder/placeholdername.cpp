#include "core/stdafx.h"

#include "shellext/contextmenu/placeholder/placeholdername.h"

#include <shlwapi.h>

namespace {

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool IsPlaceholderPath(const wchar_t* path) {
  if (path == nullptr) return false;
  const wchar_t* ext = PathFindExtensionW(path);
  const wchar_t* expected = L".qvph";
  for (; *expected != L'\0'; ++ext, ++expected) {
    if (FoldAscii(*ext) != *expected) return false;
  }
  return *ext == L'\0';
}
