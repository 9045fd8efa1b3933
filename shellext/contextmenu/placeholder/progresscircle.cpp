#include "shellext/contextmenu/placeholder/progresscircle.h"

#include "shellext/host/logger.h"

using namespace Gdiplus;

namespace {

float Truncated(float value) { return static_cast<float>(static_cast<int>(value)); }

}  // namespace

CircleGeometry CircleGeometryFor(int width, int height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  CircleGeometry g;
  g.discOffset = Truncated(w * 0.14f);
  g.discDiameter = Truncated(h * 0.7f);
  g.ringOffset = Truncated(w * 0.21f);
  g.ringDiameter = Truncated(h * 0.56f);
  g.ringPen = Truncated(h * 0.0625f);
  g.arcPen = static_cast<float>(static_cast<double>(g.ringPen) * 1.5);
  return g;
}

float ArcSweep(int32_t status) { return static_cast<float>(status) / 100.0f * 360.0f; }

void DrawProgressCircle(GpBitmap* bitmap, int32_t status) {
  if (bitmap == nullptr || status < 0) return;
  BitmapSize size = SizeOf(bitmap);
  const CircleGeometry g = CircleGeometryFor(size.width, size.height);
  Log(L"Drawing circle with %d status", status);

  GdiplusGraphics graphics = GraphicsOf(bitmap);
  if (!graphics) return;
  GpSolidFill* rawBrush = nullptr;
  DllExports::GdipCreateSolidFill(kDiscColour, &rawBrush);
  GdiplusBrush brush(rawBrush);
  GpPen* rawPen = nullptr;
  DllExports::GdipCreatePen1(kRingColour, g.ringPen, UnitWorld, &rawPen);
  GdiplusPen ringPen(rawPen);
  rawPen = nullptr;
  DllExports::GdipCreatePen1(kArcColour, g.arcPen, UnitWorld, &rawPen);
  GdiplusPen arcPen(rawPen);

  if (brush) {
    DllExports::GdipFillEllipse(graphics.get(), brush.get(), g.discOffset, g.discOffset, g.discDiameter,
                                g.discDiameter);
  }
  if (ringPen) {
    DllExports::GdipDrawEllipse(graphics.get(), ringPen.get(), g.ringOffset, g.ringOffset, g.ringDiameter,
                                g.ringDiameter);
  }
  if (arcPen) {
    DllExports::GdipDrawArc(graphics.get(), arcPen.get(), g.ringOffset, g.ringOffset, g.ringDiameter,
                            g.ringDiameter, kArcStart, ArcSweep(status));
  }
}
