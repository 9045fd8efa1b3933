// The progress circle drawn over a placeholder's faded icon: a half-transparent white disc, a grey ring and a
// blue arc from the top, clockwise, as long as the received share.
#pragma once

#include "core/stdafx.h"

#include <cstdint>

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"

// Where the circle goes on a bitmap of the given size: offsets from the top-left corner and diameters, all
// single-precision products truncated to whole pixels, and the two pen widths.
struct CircleGeometry {
  float discOffset;
  float discDiameter;
  float ringOffset;
  float ringDiameter;
  float ringPen;
  float arcPen;
};
CircleGeometry CircleGeometryFor(int width, int height);

// The arc's sweep in degrees for a status (0 to 100): status / 100 * 360 in single precision.
float ArcSweep(int32_t status);

constexpr uint32_t kDiscColour = 0x96FFFFFFu;  // white, alpha 150
constexpr uint32_t kRingColour = 0xFFB3B3B3u;  // opaque grey
constexpr uint32_t kArcColour = 0xFF00C3FFu;   // opaque blue
constexpr float kArcStart = -92.0f;            // 2 degrees before the top; angles grow clockwise

// Draws the circle for status on bitmap, without smoothing, and logs "Drawing circle with %d status". A null
// bitmap or a negative status draws nothing and logs nothing.
void DrawProgressCircle(Gdiplus::GpBitmap* bitmap, int32_t status);
