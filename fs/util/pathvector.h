// Paths as vectors of their components, so that handles can address children (alternate data streams among
// them) and callers can walk a path's prefixes without re-parsing text.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

// path without trailing backslashes or slashes, except where they make a root: "C:\", "\\?\C:\" and "\" keep
// theirs. "dir\" and "dir" then name the same item, the folder itself rather than what a link leads to.
std::wstring WithoutTrailingSeparators(const std::wstring& path);

// A wide string held as its non-empty components. Separators at the start, at the end and in runs produce
// no empty components, so "C:\\a\\\b\" gives C:, a, b.
class TokenVector : public std::vector<std::wstring> {
 public:
  TokenVector() = default;
  explicit TokenVector(const std::wstring& text);
  TokenVector(const TokenVector&) = default;
  TokenVector& operator=(const TokenVector&) = default;
  TokenVector(TokenVector&&) = default;
  TokenVector& operator=(TokenVector&&) = default;
  // Not virtual: no code deletes a vector through this base.
  ~TokenVector();

  // Replaces every component by those of text.
  virtual void Set(const std::wstring& text);

  // Appends the components of text (read up to its first NUL) split at `separator`.
  void Split(const std::wstring& text);

  // The first n components (n = 0, or n above the count: all of them) joined with separator.
  std::wstring Join(wchar_t separator, uint64_t n = 0) const;

  wchar_t separator = L'\\';

 protected:
  // Split over the C string at text, of which at most maxLength characters come before its NUL (the length
  // only sizes the component storage). Lets PathVector split after a lead without copying the rest.
  void SplitText(const wchar_t* text, size_t maxLength);
  // Room for more components; grows geometrically, so appending components one by one stays linear.
  void MakeRoom(size_t more);
};

// A path as components, with its lead kept as the first component so that joining with a backslash gives a
// usable path again:
//   "\\?\C:\dir"       -> "\\?\C:", "dir"
//   "\\?\UNC\srv\s"    -> "\\?\UNC", "srv", "s"
//   "\\srv\s"          -> "\", "srv", "s"
// Other "\\?\" forms (volume GUIDs, devices, a lower-case "unc") give no components.
class PathVector : public TokenVector {
 public:
  PathVector() = default;
  explicit PathVector(const std::wstring& path);
  PathVector(const PathVector&) = default;
  PathVector& operator=(const PathVector&) = default;
  PathVector(PathVector&&) = default;
  PathVector& operator=(PathVector&&) = default;
  virtual ~PathVector();

  // Replaces the components by those of path under the lead rules above.
  void Set(const std::wstring& path) override;

  // Whether the path names an item that exists only in a namespace extension; no such paths exist here.
  virtual bool IsVirtual() const;

  // Same separator, same number of components, every component equal code unit by code unit.
  virtual bool Equals(const TokenVector& other) const;
};
