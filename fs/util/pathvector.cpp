#include "core/stdafx.h"

#include "fs/util/pathvector.h"

#include <cwchar>

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";         // \\?\   (4 code units)
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";  // \\?\UNC\   (8 code units)

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

TokenVector::TokenVector(const std::wstring& text) { Split(text); }

TokenVector::~TokenVector() = default;

void TokenVector::Set(const std::wstring& text) {
  clear();
  Split(text);
}

void TokenVector::Split(const std::wstring& text) {
  // Read as a C string: anything after an embedded NUL is not part of the path.
  const wchar_t* p = text.c_str();
  const wchar_t* end = p + std::wcslen(p);
  while (p < end) {
    const wchar_t* sep = std::wmemchr(p, separator, static_cast<size_t>(end - p));
    const wchar_t* pieceEnd = sep != nullptr ? sep : end;
    if (pieceEnd > p) emplace_back(p, pieceEnd);
    if (sep == nullptr) break;
    p = sep + 1;
  }
}

std::wstring TokenVector::Join(wchar_t sep, uint64_t n) const {
  std::wstring out;
  out.reserve(256);
  const uint64_t count = (n == 0 || n > size()) ? size() : n;
  for (uint64_t i = 0; i < count; ++i) {
    if (i != 0) out += sep;
    out += (*this)[static_cast<size_t>(i)];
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
      emplace_back(path, 0, 6);
      if (path.size() > 7) Split(path.substr(7));
    } else if (path.size() >= 10 && StartsWith(path, kLongUncPrefix)) {
      emplace_back(path, 0, 7);
      Split(path.substr(8));
    }
    // Volume and device forms (and a lower-case "unc") are not paths this system addresses.
    return;
  }

  if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\') {
    // The UNC lead: one backslash that joins with the server name to "\\srv".
    emplace_back(1, L'\\');
    Split(path.substr(2));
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
