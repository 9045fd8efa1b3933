// Icons to GDI+ bitmaps that keep their transparency, for the menu pictures and the placeholder icons.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"

// A new 32-bit ARGB (not premultiplied) bitmap of the icon's size holding its colour pixels with their alpha;
// null when none can be made (null icon, no icon information, GDI+ not running). When no pixel of the colour
// image carries alpha (an icon made without an alpha channel), transparency comes from the icon's mask
// instead: a pixel is transparent where the mask is set and opaque elsewhere. A monochrome icon (no colour
// image) gives black and white pixels where its mask leaves them visible. The icon stays the caller's.
GdiplusBitmap IconToBitmap(HICON icon);
