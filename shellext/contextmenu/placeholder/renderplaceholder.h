// The icon of a placeholder file: its type's icon faded, under a progress circle for its status.
#pragma once

#include "core/stdafx.h"

#include <string>

// Composes the large (256 x 256) or small (system small size) icon of the placeholder at path; fileName is the
// same path as NUL-terminated text, ending in its ".qvph" extension. The faded type icon and the circle overlay
// come from the cache or are made and cached; the composed icon is new at every call and is the caller's.
// Null when the shell gives no type icon.
HICON RenderPlaceholderIcon(const wchar_t* fileName, const std::wstring& path, bool large);
