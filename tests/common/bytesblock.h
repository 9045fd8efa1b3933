// A read-only block over bytes of a test, and an archive opened over such bytes.
#pragma once

#include "core/stdafx.h"

#include "util/datablock.h"

#include <cstdint>
#include <memory>
#include <string>

// A block over bytes that outlive it; error is the load error it reports.
class BytesBlock : public DataContainer {
 public:
  BytesBlock(const uint8_t* bytes, size_t n, uint32_t loadError = kDataLoaded) {
    data = bytes;
    size = n;
    error = loadError;
  }
  const uint8_t* Data() const override { return data; }
  uint64_t Size() const override { return size; }
  uint32_t GetError() const override { return error; }
  void Release() override {
    data = nullptr;
    size = 0;
  }
};

inline std::shared_ptr<DataContainer> BlockOver(const std::string& bytes) {
  return std::make_shared<BytesBlock>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
