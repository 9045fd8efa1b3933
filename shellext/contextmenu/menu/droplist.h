// The selection that Explorer hands a context-menu handler: the names of a CF_HDROP block (DROPFILES, then
// NUL-ended names, then an empty name), read in one pass and never beyond the block. The block comes from
// whatever program hosts the menu, so nothing in it is trusted: not its offsets, not its terminator.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class DropList {
 public:
  size_t Count() const { return starts_.size(); }
  // Name index (below Count()), whole; an ANSI block's names come converted from the ANSI code page.
  std::wstring_view Path(size_t index) const {
    const size_t start = starts_[index];
    const size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : text_.size() - 1;
    return std::wstring_view(text_.data() + start, end - start);
  }

 private:
  friend bool ReadDropList(const void* block, size_t size, DropList& list);
  std::wstring text_;           // every name followed by its NUL
  std::vector<size_t> starts_;  // where each name starts in text_
};

// Reads the drop block of size bytes at block into list. Refused (false, list empty) when the block is
// shorter than its DROPFILES header or the list offset does not lie after the header and inside the block.
// A list that reaches the end of the block without its empty name ends there; a last name that the end of
// the block cuts off (no NUL of its own) is left out, since it may be the start of another item's path.
bool ReadDropList(const void* block, size_t size, DropList& list);

// The same for a global memory block of GlobalSize bytes, locked while it is read; a handle that cannot be
// locked is refused.
bool ReadDropBlock(HGLOBAL block, DropList& list);

// The first limit UTF-16 code units of path: what a path buffer of limit + 1 units receives.
std::wstring CutPath(std::wstring_view path, size_t limit);
