// Which files are placeholders: the menu and the icon handler decide it by one rule.
#pragma once

#include "core/stdafx.h"

// Whether the last extension of path (PathFindExtensionW) is ".qvph", compared unit by unit with only the
// ASCII letters folded: a name that merely sorts like it (a soft hyphen inside, a full-width letter) is not a
// placeholder.
bool IsPlaceholderPath(const wchar_t* path);
