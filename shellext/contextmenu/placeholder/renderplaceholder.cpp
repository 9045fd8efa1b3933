#include "shellext/contextmenu/placeholder/renderplaceholder.h"

#include <shlwapi.h>

#include "shellext/contextmenu/placeholder/baseicon.h"
#include "shellext/contextmenu/placeholder/bitmaptoicon.h"
#include "shellext/contextmenu/placeholder/fade.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/progresscircle.h"
#include "shellext/host/statelookup.h"
#include "util/critsec.h"

using namespace Gdiplus;

namespace {

// All folder placeholders share one type, whatever their names.
const wchar_t kFolderType[] = L".gvp2fldr";

}  // namespace

HICON RenderPlaceholderIcon(const wchar_t* fileName, const std::wstring& path, bool large) {
  const PlaceholderStatus status = ReadPlaceholderStatus(path);
  const wchar_t* extension = PathFindExtensionW(fileName);
  std::wstring typeName(fileName, static_cast<size_t>(extension - fileName));
  if (status.isFolder) typeName += kFolderType;

  // Held for the whole composition: cached bitmaps are used only under it.
  CriticalSectionGuard guard(&IconCacheLock);
  const std::wstring typeKey = MakeTypeCacheKey(typeName, large);
  GpBitmap* faded = FindCachedBitmap(typeKey);
  if (faded == nullptr) {
    GdiplusBitmap base = GetBaseIcon(typeName, large, status.isFolder);
    if (!base) return nullptr;
    FadeTowardsWhite(base.get());
    faded = CacheBitmap(typeKey, std::move(base));
  }

  SharedFolderInfo info;
  ReadSharedFolderInfo(FindSharedFolderRoot(typeName), info);
  int32_t s = status.status;
  if (s == -1) {
    // No progress recorded in a selectively synchronised folder: the faded icon alone.
    if (info.selective) return BitmapToIcon(faded);
    s = 0;
  }

  const BitmapSize size = SizeOf(faded);
  PixelFormat format = PixelFormat32bppARGB;
  DllExports::GdipGetImagePixelFormat(faded, &format);
  GpBitmap* rawComposite = nullptr;
  DllExports::GdipCloneBitmapAreaI(0, 0, size.width, size.height, format, faded, &rawComposite);
  GdiplusBitmap composite(rawComposite);
  if (!composite) return nullptr;

  const std::wstring statusKey = MakeStatusCacheKey(s, large);
  GpBitmap* overlay = FindCachedBitmap(statusKey);
  if (overlay == nullptr) {
    GdiplusBitmap made = MakeBitmap(size.width, size.height, format);
    DrawProgressCircle(made.get(), s);
    overlay = CacheBitmap(statusKey, std::move(made));
  }
  if (overlay != nullptr) {
    // Scoped, so the drawing is finished before the pixels are read.
    GdiplusGraphics graphics = GraphicsOf(composite.get());
    if (graphics) DllExports::GdipDrawImageRectI(graphics.get(), overlay, 0, 0, size.width, size.height);
  }
  return BitmapToIcon(composite.get());
}
