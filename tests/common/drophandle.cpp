#include "tests/common/drophandle.h"

#include <shlobj.h>

#include <cstring>

DropHandle::DropHandle(const std::vector<std::wstring>& paths) {
  size_t units = 1;  // the final empty string
  for (const auto& path : paths) units += path.size() + 1;
  block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
  if (block_ == nullptr) return;
  auto* header = static_cast<DROPFILES*>(GlobalLock(block_));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(header + 1);
  for (const auto& path : paths) {
    std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    text += path.size() + 1;
  }
  GlobalUnlock(block_);
}

DropHandle::~DropHandle() {
  if (block_ != nullptr) GlobalFree(block_);
}
