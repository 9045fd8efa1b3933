#include "core/stdafx.h"

#include "tests/common/guardedmemory.h"

#include <cstring>
#include <stdexcept>

GuardedMemory::GuardedMemory(const void* bytes, size_t size, bool readOnly) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  const size_t dataPages = (size + page - 1) / page;
  const size_t total = (dataPages + 1) * page;
  block_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (block_ == nullptr) throw std::runtime_error("VirtualAlloc failed");
  DWORD old = 0;
  VirtualProtect(block_ + dataPages * page, page, PAGE_NOACCESS, &old);
  begin_ = block_ + dataPages * page - size;
  end_ = begin_ + size;
  if (size != 0) std::memcpy(begin_, bytes, size);
  if (readOnly && dataPages != 0) VirtualProtect(block_, dataPages * page, PAGE_READONLY, &old);
}

GuardedMemory::~GuardedMemory() {
  if (block_ != nullptr) VirtualFree(block_, 0, MEM_RELEASE);
}
