// A module resource as a read-only block.
#include "core/stdafx.h"

#include "util/datablock.h"

ResourceData::ResourceData(HMODULE module, const wchar_t* type, const wchar_t* name) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) {
    error = kDataNotFound;
    return;
  }
  resourceHandle = LoadResource(module, found);
  size = SizeofResource(module, found);
  if (size == 0) {
    error = kDataEmpty;
    return;
  }
  if (resourceHandle == nullptr) {
    size = 0;  // a size without data would let a reader walk off a null block
    return;
  }
  data = static_cast<const uint8_t*>(LockResource(resourceHandle));
  if (data == nullptr) {
    size = 0;
    return;
  }
  error = kDataLoaded;
}

ResourceData::~ResourceData() { ResourceData::Release(); }

void ResourceData::Release() {
  data = nullptr;
  size = 0;
  if (resourceHandle != nullptr) {
    FreeResource(resourceHandle);  // a no-op on 32- and 64-bit Windows, kept for symmetry with LoadResource
    resourceHandle = nullptr;
  }
}
