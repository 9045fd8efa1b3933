// The process-wide cache of faded type icons and progress-circle overlays, so each is made once per type or
// status and size. Renders on every thread share it under its one lock; releasing any file-icon object empties
// it, so no cached bitmap outlives the GDI+ start-up it was made under.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

#include "shellext/contextmenu/bitmaps/gdiplusowners.h"
#include "shellext/host/logger.h"

// Guards the cache's map. A thread holding it may call Log (which takes LoggerLock); no code takes it while
// holding LoggerLock.
extern StaticCriticalSection IconCacheLock;

// The type name from its last point (anywhere in the text, folder components included) to its end, or a lone
// point when it has none; then "L" for a large icon or "S" for a small one. Letter case is kept.
std::wstring MakeTypeCacheKey(const std::wstring& typeName, bool large);
// The status in signed decimal, then "L" or "S". Never collides with a type key, which begins with a point.
std::wstring MakeStatusCacheKey(int32_t status, bool large);

// The bitmap cached under key, still owned by the cache, or null. The caller holds IconCacheLock and uses the
// bitmap only while it does.
Gdiplus::GpBitmap* FindCachedBitmap(const std::wstring& key);
// Stores bitmap under key, deleting one stored there before. The caller holds IconCacheLock. Returns the stored
// bitmap (null when bitmap was null, which stores nothing).
Gdiplus::GpBitmap* CacheBitmap(const std::wstring& key, GdiplusBitmap bitmap);
// Takes IconCacheLock, deletes every cached bitmap and empties the cache.
void ClearIconCache();
// The number of cached bitmaps (takes the lock), for tests and diagnostics.
size_t IconCacheSize();
