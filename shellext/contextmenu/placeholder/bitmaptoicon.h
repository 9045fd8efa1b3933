// GDI+ bitmaps to icon handles that keep their alpha channel.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"

// A new 32-bit icon of the bitmap's size showing it upright with its alpha (a bottom-up BITMAPV5 DIB section
// with an alpha mask); null for a null bitmap or when GDI fails. The bitmap is not consumed; the icon is the
// caller's. A bitmap that is not 32-bit ARGB gives a white icon.
HICON BitmapToIcon(Gdiplus::GpBitmap* bitmap);
