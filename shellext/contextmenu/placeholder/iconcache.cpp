#include "shellext/contextmenu/placeholder/iconcache.h"

#include <map>
#include <utility>

#include "util/critsec.h"

StaticCriticalSection IconCacheLock;

namespace {

// std::wstring compares code units as unsigned 16-bit values, a shorter key before a longer one it begins.
class BitmapMap {
 public:
  BitmapMap() = default;
  // At process exit GDI+ may already be shut down: bitmaps still here are let go without a GDI+ call.
  ~BitmapMap() {
    for (auto& entry : entries) entry.second.release();
  }
  BitmapMap(const BitmapMap&) = delete;
  BitmapMap& operator=(const BitmapMap&) = delete;

  std::map<std::wstring, GdiplusBitmap> entries;
};

BitmapMap Cache;

}  // namespace

std::wstring MakeTypeCacheKey(const std::wstring& typeName, bool large) {
  size_t point = typeName.rfind(L'.');
  std::wstring key = point == std::wstring::npos ? std::wstring(L".") : typeName.substr(point);
  key += large ? L'L' : L'S';
  return key;
}

std::wstring MakeStatusCacheKey(int32_t status, bool large) {
  std::wstring key = std::to_wstring(status);
  key += large ? L'L' : L'S';
  return key;
}

Gdiplus::GpBitmap* FindCachedBitmap(const std::wstring& key) {
  auto found = Cache.entries.find(key);
  return found == Cache.entries.end() ? nullptr : found->second.get();
}

Gdiplus::GpBitmap* CacheBitmap(const std::wstring& key, GdiplusBitmap bitmap) {
  if (!bitmap) return nullptr;
  GdiplusBitmap& slot = Cache.entries[key];
  slot = std::move(bitmap);
  return slot.get();
}

void ClearIconCache() {
  CriticalSectionGuard guard(&IconCacheLock);
  Cache.entries.clear();
}

size_t IconCacheSize() {
  CriticalSectionGuard guard(&IconCacheLock);
  return Cache.entries.size();
}
