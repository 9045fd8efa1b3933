#include "core/stdafx.h"

#include "fs/util/pathvector.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";         // \\?\   (4 code units)
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";  // \\?\UNC\   (8 code units)
// Components reserved at most before a split: enough for the deep paths Explorer shows.
constexpr size_t kReservedComponents = 32;

// Components to make room for before splitting length characters: at most one per two characters, and no
// more than a deep path holds. Reserving once spares regrowing the vector (and moving its strings) component
// by component.
size_t ComponentRoom(size_t length) { return std::min((length + 1) / 2, kReservedComponents); }

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring WithoutTrailingSeparators(const std::wstring& path) {
  size_t n = path.size();
  while (n > 1 && (path[n - 1] == L'\\' || path[n - 1] == L'/') && path[n - 2] != L':') --n;
  return path.substr(0, n);
}

TokenVector::TokenVector(const std::wstring& text) { Split(text); }

TokenVector::~TokenVector() = default;

void TokenVector::Set(const std::wstring& text) {
  clear();
  Split(text);
}

void TokenVector::Split(const std::wstring& text) { SplitText(text.c_str(), text.size()); }

void TokenVector::MakeRoom(size_t more) {
  const size_t wanted = size() + more;
  if (wanted <= capacity()) return;
  // At least doubling: reserving exactly what one call needs would move every component on each append.
  reserve(std::max(wanted, 2 * capacity()));
}

void TokenVector::SplitText(const wchar_t* text, size_t maxLength) {
  if (maxLength == 0 || *text == L'\0') return;
  MakeRoom(ComponentRoom(maxLength));
  // Read as a C string: anything after an embedded NUL is not part of the path.
  const wchar_t* p = text;
  for (;;) {
    const wchar_t* pieceEnd = p;
    while (*pieceEnd != L'\0' && *pieceEnd != separator) ++pieceEnd;
    if (pieceEnd != p) emplace_back(p, pieceEnd);
    if (*pieceEnd == L'\0') break;
    p = pieceEnd + 1;
  }
}

std::wstring TokenVector::Join(wchar_t sep, uint64_t n) const {
  const size_t count = (n == 0 || n > size()) ? size() : static_cast<size_t>(n);
  size_t length = count > 1 ? count - 1 : 0;
  for (size_t i = 0; i < count; ++i) length += (*this)[i].size();
  std::wstring out;
  // At least 256 characters, and never a regrowth on the way.
  out.reserve(std::max<size_t>(256, length));
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) out += sep;
    out += (*this)[i];
  }
  return out;
}

PathVector::PathVector(const std::wstring& path) { PathVector::Set(path); }

PathVector::~PathVector() = default;

void PathVector::Set(const std::wstring& path) {
  clear();
  if (path.empty()) return;

  if (path.size() >= 6 && StartsWith(path, kLongPrefix)) {
    if (path[5] == L':') {
      // \\?\C: stays whole; the backslash after the colon is the first separator.
      reserve(1 + ComponentRoom(path.size() - 6));
      emplace_back(path, 0, 6);
      if (path.size() > 7) SplitText(path.c_str() + 7, path.size() - 7);
    } else if (path.size() >= 10 && StartsWith(path, kLongUncPrefix)) {
      reserve(1 + ComponentRoom(path.size() - 8));
      emplace_back(path, 0, 7);
      SplitText(path.c_str() + 8, path.size() - 8);
    }
    // Volume and device forms (and a lower-case "unc") are not paths this system addresses.
    return;
  }

  if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\') {
    // The UNC lead: one backslash that joins with the server name to "\\srv".
    reserve(1 + ComponentRoom(path.size() - 2));
    emplace_back(1, L'\\');
    SplitText(path.c_str() + 2, path.size() - 2);
    return;
  }

  Split(path);
}

bool PathVector::IsVirtual() const { return false; }

bool PathVector::Equals(const TokenVector& other) const {
  if (separator != other.separator || size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    // std::wstring equality compares length, then code units: no case folding.
    if ((*this)[i] != other[i]) return false;
  }
  return true;
}
