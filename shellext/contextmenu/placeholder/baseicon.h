// The shell's icon for the type of item a placeholder stands for, found by name and attributes alone: the
// item does not exist on disk yet.
#pragma once

#include "core/stdafx.h"

#include <string>

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"

// The type's icon as a new 32-bit ARGB bitmap: for large, the 256 x 256 icon of the jumbo system image list
// (on Windows 6.0 and 6.1 the stock folder icon at 256 x 256 for a folder); otherwise the system's small icon.
// Null when the shell gives no icon.
GdiplusBitmap GetBaseIcon(const std::wstring& typeName, bool large, bool isFolder);
