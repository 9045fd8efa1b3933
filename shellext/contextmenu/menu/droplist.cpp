#include "core/stdafx.h"

#include "shellext/contextmenu/menu/droplist.h"

#include <shlobj.h>

#include <climits>
#include <cstring>

namespace {

// Units of the list, read byte by byte: a list offset need not be aligned for its character type.
wchar_t WideAt(const uint8_t* list, size_t unit) {
  uint16_t value;
  std::memcpy(&value, list + unit * sizeof value, sizeof value);
  return static_cast<wchar_t>(value);
}

void ReadWide(const uint8_t* list, size_t bytes, std::wstring& text, std::vector<size_t>& starts) {
  const size_t units = bytes / sizeof(wchar_t);  // an odd last byte holds no whole character
  size_t start = 0;
  size_t end = 0;  // just past the last NUL that ends a name
  for (size_t unit = 0; unit < units; ++unit) {
    if (WideAt(list, unit) != L'\0') continue;
    if (unit == start) break;  // the empty name: the end of the list
    starts.push_back(start);
    start = end = unit + 1;
  }
  text.resize(end);
  if (end != 0) std::memcpy(&text[0], list, end * sizeof(wchar_t));
}

void ReadAnsi(const uint8_t* list, size_t bytes, std::wstring& text, std::vector<size_t>& starts) {
  const char* names = reinterpret_cast<const char*>(list);
  size_t start = 0;
  for (size_t at = 0; at < bytes; ++at) {
    if (names[at] != '\0') continue;
    if (at == start) break;
    // One name at a time, as a path buffer of the wide form receives it.
    const int length = static_cast<int>(at - start);
    const int units = MultiByteToWideChar(CP_ACP, 0, names + start, length, nullptr, 0);
    starts.push_back(text.size());
    const size_t from = text.size();
    text.resize(from + static_cast<size_t>(units > 0 ? units : 0));
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, names + start, length, &text[from], units);
    text.push_back(L'\0');
    start = at + 1;
  }
}

}  // namespace

bool ReadDropList(const void* block, size_t size, DropList& list) {
  list.text_.clear();
  list.starts_.clear();
  if (block == nullptr || size < sizeof(DROPFILES)) return false;
  // Larger than any selection and than the conversions take (an ANSI name's length is an int).
  if (size > static_cast<size_t>(INT_MAX)) return false;
  DROPFILES header;
  std::memcpy(&header, block, sizeof header);
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles >= size) return false;
  const uint8_t* names = static_cast<const uint8_t*>(block) + header.pFiles;
  const size_t bytes = size - header.pFiles;
  if (header.fWide) {
    ReadWide(names, bytes, list.text_, list.starts_);
  } else {
    ReadAnsi(names, bytes, list.text_, list.starts_);
  }
  return true;
}

bool ReadDropBlock(HGLOBAL block, DropList& list) {
  if (block == nullptr) return ReadDropList(nullptr, 0, list);
  const SIZE_T size = GlobalSize(block);
  const void* bytes = GlobalLock(block);
  const bool read = ReadDropList(bytes, bytes != nullptr ? size : 0, list);
  if (bytes != nullptr) GlobalUnlock(block);
  return read;
}

std::wstring CutPath(std::wstring_view path, size_t limit) { return std::wstring(path.substr(0, limit)); }
