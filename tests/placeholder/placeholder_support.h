// Shared by the placeholder tests: a temporary tree with synchronised folders and placeholders, the faded type
// icon an icon should start from, and ring pixels of a composed icon.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

#include "tests/common/iconpixels.h"

// The progress circle's colours as a person sees them, 0xAARRGGBB, written out here so that a changed colour in
// the drawing shows. No anti-aliasing happens under Wine, so a pixel inside a shape holds its colour exactly.
constexpr uint32_t kDiscWhite = 0x96FFFFFFu;  // white, alpha 150
constexpr uint32_t kRingGrey = 0xFFB3B3B3u;   // opaque grey
constexpr uint32_t kArcBlue = 0xFF00C3FFu;    // opaque; red 0, green 195, blue 255

constexpr DWORD kFolderAttributes = 0x10;  // FILE_ATTRIBUTE_DIRECTORY
constexpr DWORD kFileAttributes = 0x80;    // FILE_ATTRIBUTE_NORMAL

// The shell's small icon for a name with the given attributes (not looked up on disk), read directly.
Pixels ShellSmallIcon(const wchar_t* name, DWORD attributes);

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
