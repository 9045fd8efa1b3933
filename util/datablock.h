// Read-only blocks of bytes: the abstract container and a loaded module resource.
#pragma once

#include "core/stdafx.h"

#include <cstdint>

// Load errors of a block.
enum : uint32_t {
  kDataLoaded = 0,
  kDataNotLoaded = 1,    // the value at creation; also when the resource could not be loaded or locked
  kDataNotFound = 2,     // no such resource
  kDataEmpty = 3,        // the resource holds no bytes
};

class DataContainer {
 public:
  virtual ~DataContainer() = default;
  virtual const uint8_t* Data() const = 0;
  virtual uint64_t Size() const = 0;
  virtual uint32_t GetError() const = 0;
  // Forgets the data; Data() is null and Size() 0 afterwards.
  virtual void Release() = 0;

 protected:
  DataContainer() = default;
  DataContainer(const DataContainer&) = delete;
  DataContainer& operator=(const DataContainer&) = delete;

  uint32_t error = kDataNotLoaded;
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

// A module resource, loaded and locked in place when the object is made; nothing is copied.
class ResourceData : public DataContainer {
 public:
  ResourceData(HMODULE module, const wchar_t* type, const wchar_t* name);
  ~ResourceData() override;

  const uint8_t* Data() const override { return data; }
  uint64_t Size() const override { return size; }
  uint32_t GetError() const override { return error; }
  void Release() override;

 private:
  HGLOBAL resourceHandle = nullptr;
};
