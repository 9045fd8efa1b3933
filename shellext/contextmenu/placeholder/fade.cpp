#include "shellext/contextmenu/placeholder/fade.h"

uint8_t FadeChannel(uint8_t c) { return static_cast<uint8_t>(static_cast<float>(c) * 0.25f + 191.25f); }

void FadeTowardsWhite(Gdiplus::GpBitmap* bitmap) {
  LockedPixels pixels(bitmap, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB);
  if (!pixels.locked()) return;
  // The 256 possible results, so the loop does one look-up per channel.
  uint8_t faded[256];
  for (int c = 0; c < 256; ++c) faded[c] = FadeChannel(static_cast<uint8_t>(c));
  for (int y = 0; y < pixels.height(); ++y) {
    uint32_t* row = pixels.Row(y);
    for (int x = 0; x < pixels.width(); ++x) {
      uint32_t p = row[x];
      row[x] = (p & 0xFF000000u) | (static_cast<uint32_t>(faded[(p >> 16) & 0xFF]) << 16) |
               (static_cast<uint32_t>(faded[(p >> 8) & 0xFF]) << 8) | faded[p & 0xFF];
    }
  }
}
