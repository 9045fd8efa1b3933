// The faded look of a placeholder's type icon: a quarter of its colour and three quarters white.
#pragma once

#include "core/stdafx.h"

#include <cstdint>

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"

// One colour channel faded: c * 0.25 + 191.25 in single precision, truncated (0 -> 191, 128 -> 223, 255 -> 255).
uint8_t FadeChannel(uint8_t c);
// Fades red, green and blue of every pixel in place, working on the locked 32-bit ARGB pixels; alpha stays.
void FadeTowardsWhite(Gdiplus::GpBitmap* bitmap);
