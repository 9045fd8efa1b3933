// The CLSID family: every COM class of both libraries has a member of
// "{C47E2B%02X-9D51-%04X-%02X%02X-3F8A61E07B2D}" filled with (index, 3, 6, 2).
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

enum class ClsidIndex : uint8_t {
  ContextMenu = 0,         // per-user installation
  FileIcon = 1,            // per-user installation
  RWFolderOverlay = 2,
  ROFolderOverlay = 3,
  DoneOverlay = 4,
  ServiceContextMenu = 5,  // machine-wide service installation
  ServiceFileIcon = 6,     // machine-wide service installation
};

constexpr int kClsidCount = 7;

// The member's CLSID text with braces, 38 characters, upper-case hexadecimal. Safe to call from static
// initialisers of any translation unit.
std::wstring FormatClsid(ClsidIndex index);

// The member as a GUID: Data1 = 0xC47E2B00 + index, Data2 = 0x9D51, Data3 = 3, Data4 = 06 02 3F 8A 61 E0 7B 2D.
constexpr GUID ClsidOf(ClsidIndex index) {
  return GUID{0xC47E2B00UL + static_cast<uint8_t>(index),
              0x9D51,
              0x0003,
              {0x06, 0x02, 0x3F, 0x8A, 0x61, 0xE0, 0x7B, 0x2D}};
}

// The seven CLSID texts, built at load. Internal linkage on purpose: each source file that includes this
// header holds its own copies, so none depends on another file's initialisation order. Only the
// registration code reads them; class lookup compares GUIDs. (A namespace-scope const has internal
// linkage.)
const std::wstring ContextMenuClsid = FormatClsid(ClsidIndex::ContextMenu);
const std::wstring FileIconClsid = FormatClsid(ClsidIndex::FileIcon);
const std::wstring RWFolderOverlayClsid = FormatClsid(ClsidIndex::RWFolderOverlay);
const std::wstring ROFolderOverlayClsid = FormatClsid(ClsidIndex::ROFolderOverlay);
const std::wstring DoneOverlayClsid = FormatClsid(ClsidIndex::DoneOverlay);
const std::wstring ServiceContextMenuClsid = FormatClsid(ClsidIndex::ServiceContextMenu);
const std::wstring ServiceFileIconClsid = FormatClsid(ClsidIndex::ServiceFileIcon);
