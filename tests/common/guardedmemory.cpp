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

namespace {

// Bytes from the block's end to the end of the committed region that holds it, or -1 when what follows that
// region can be read.
ptrdiff_t SlackAfter(HGLOBAL block, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  if (bytes == nullptr) return -1;
  MEMORY_BASIC_INFORMATION region = {};
  VirtualQuery(bytes + size - 1, &region, sizeof region);
  const uint8_t* regionEnd = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
  MEMORY_BASIC_INFORMATION next = {};
  VirtualQuery(regionEnd, &next, sizeof next);
  GlobalUnlock(block);
  const bool nextReadable = next.State == MEM_COMMIT && (next.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0;
  return nextReadable ? -1 : regionEnd - (bytes + size);
}

}  // namespace

GuardedGlobalBlock::GuardedGlobalBlock(size_t minSize) {
  const size_t first = minSize < (size_t{1} << 20) ? (size_t{1} << 20) : minSize;
  HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, first);
  if (probe == nullptr) return;
  const ptrdiff_t slack = SlackAfter(probe, first);
  GlobalFree(probe);
  if (slack < 0) return;
  const size_t size = first + static_cast<size_t>(slack);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block == nullptr) return;
  if (GlobalSize(block) != size || SlackAfter(block, size) != 0) {
    GlobalFree(block);
    return;
  }
  block_.reset(block);
  size_ = size;
}

void GuardedGlobalBlock::PutAtEnd(const std::string& bytes) {
  if (!Valid() || bytes.size() > size_) return;
  uint8_t* at = static_cast<uint8_t*>(GlobalLock(block_.get()));
  std::memcpy(at + size_ - bytes.size(), bytes.data(), bytes.size());
  GlobalUnlock(block_.get());
}

void GuardedGlobalBlock::PutAtStart(const std::string& bytes) {
  if (!Valid() || bytes.size() > size_) return;
  uint8_t* at = static_cast<uint8_t*>(GlobalLock(block_.get()));
  std::memcpy(at, bytes.data(), bytes.size());
  GlobalUnlock(block_.get());
}
