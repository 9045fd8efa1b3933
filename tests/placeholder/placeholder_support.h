// Shared by the placeholder tests: a temporary tree with synchronised folders and placeholders, the faded type
// icon an icon should start from, and ring pixels of a composed icon.
#pragma once

#include "core/stdafx.h"

#include <string>

#include "tests/common/iconpixels.h"

// The pixels of the shell's icon for typeName, faded as placeholders show it.
Pixels FadedBaseIcon(const std::wstring& typeName, bool large, bool isFolder);

// The pixel on the progress ring's centre line at an angle in degrees (0 at three o'clock, growing clockwise).
uint32_t RingPixel(const Pixels& p, double degrees);

// Whether a bitmap is cached under key (takes the cache's lock).
bool IsCached(const std::wstring& key);

// The system's small icon size in pixels.
int SmallIconSize();

// Full path of the Pemrickmenu.dll under test: the --dll= argument, else the file beside this executable.
std::wstring MenuDllPath();
