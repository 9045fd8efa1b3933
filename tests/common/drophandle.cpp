/*
 * Builds CF_HDROP blocks in two ways: straight from paths, or from raw bytes that DropBlockBytes
 * and the two list functions put together, which lets a test make malformed ones. The block
 * belongs to the DropHandle until release.
 */
#include "tests/common/drophandle.h"

#include <shlobj.h>

#include <cstring>

DropHandle::DropHandle(const std::vector<std::wstring>& paths) {
  // Counts wchar_t units: C:\a and C:\b need 1 + 5 + 5 = 11, each path with its NUL.
  size_t units = 1;  // the final empty string
  for (const auto& path : paths) units += path.size() + 1;
  // GMEM_ZEROINIT supplies the final empty string and the header fields not set below.
  block_.reset(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t)));
  if (block() == nullptr) return;
  auto* header = static_cast<DROPFILES*>(GlobalLock(block()));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(header + 1);
  for (const auto& path : paths) {
    std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    text += path.size() + 1;
  }
  GlobalUnlock(block());
}

DropHandle::DropHandle(const std::string& bytes) : block_(GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
  if (block() == nullptr || bytes.empty()) return;
  std::memcpy(GlobalLock(block()), bytes.data(), bytes.size());
  GlobalUnlock(block());
}

std::string DropHandle::Bytes() const {
  if (block() == nullptr) return std::string();
  // GlobalSize may exceed the size asked for, so the result can have extra bytes at its end.
  const SIZE_T size = GlobalSize(block());
  const char* from = static_cast<const char*>(GlobalLock(block()));
  if (from == nullptr) return std::string();
  std::string bytes(from, size);
  GlobalUnlock(block());
  return bytes;
}

std::string DropBlockBytes(uint32_t pFiles, bool wide, const std::string& list) {
  DROPFILES header = {};
  header.pFiles = pFiles;
  header.fWide = wide ? TRUE : FALSE;
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + list;
}

std::string WideDropList(const std::vector<std::wstring>& names, bool withEnd) {
  std::string list;
  for (const std::wstring& name : names) {
    // size() + 1 takes in the NUL that c_str() guarantees.
    list.append(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * sizeof(wchar_t));
  }
  if (withEnd) list.append(sizeof(wchar_t), '\0');
  return list;
}

std::string AnsiDropList(const std::vector<std::string>& names, bool withEnd) {
  std::string list;
  for (const std::string& name : names) list.append(name.c_str(), name.size() + 1);
  if (withEnd) list.push_back('\0');
  return list;
}
