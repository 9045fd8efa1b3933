// Reading ZIP archives held in a read-only block, through minizip over an in-memory stream.
#pragma once

#include "core/stdafx.h"

#include "util/datablock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The "file" that minizip reads: the block itself, read in place.
struct MemoryStream {
  const uint8_t* base = nullptr;
  uint64_t size = 0;
  const uint8_t* current = nullptr;
  uint32_t error = 0;
};

// The stream callbacks handed to minizip, exposed for tests. Seek origins are minizip's
// (0 start, 1 current, 2 end); a target outside 0..size answers -1 and leaves the position.
namespace memorystream {
unsigned long Read(MemoryStream& stream, void* buffer, unsigned long count);
uint64_t Tell(const MemoryStream& stream);
long Seek(MemoryStream& stream, uint64_t offset, int origin);
}  // namespace memorystream

// Error codes of ZipArchive::Open (the block's own load error, or kZipNotAnArchive) and of
// ZipArchive::ReadMember.
enum : uint32_t {
  kZipOk = 0,
  kZipNotAnArchive = 4,
  kZipMemberNotFound = 1,     // also: no archive open, or a name too long
  kZipReadFailed = 2,
  kZipMemberUnreadable = 3,   // its information cannot be read, or it cannot be opened
};

// The bytes a member read makes room for: its declared size (low 32 bits), bounded by what its data can give.
// The data starts at dataOffset of a block of blockSize bytes and is at most compressed bytes long; a member
// stored as is gives those bytes, an inflated one at most kDeflateLargestExpansion bytes for each. Never more
// than INT_MAX nor largest (the output's own limit).
constexpr uint64_t kDeflateLargestExpansion = 1032;
size_t ReadCapacity(uint64_t declared, uint64_t compressed, bool storedAsIs, uint64_t dataOffset, uint64_t blockSize,
                    size_t largest);

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive() { Close(); }
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive in block, which stays shared until Close. The outcome is in error, names and
  // whether an archive is open; nothing is reported otherwise.
  void Open(std::shared_ptr<DataContainer> block);

  // Reads the member (one leading "/" ignored, ASCII letters compared without case) into out.
  // False when it is not found or cannot be read; a failed read leaves out empty. Serialised by lock.
  // A member that declares more than its data can give gives the bytes it holds; nothing is thrown.
  bool ReadMember(const std::wstring& name, std::vector<uint8_t>& out);

  // Closes the archive and releases the block; safe to call more than once.
  void Close();

  bool IsOpen() const { return unzHandle != nullptr; }

 private:
  std::shared_ptr<DataContainer> container;
  void* unzHandle = nullptr;  // minizip's unzFile
  MemoryStream stream;

 public:
  uint32_t error = kZipOk;           // code of the last failure, for the owner
  std::vector<std::wstring> names;   // member names in archive order, UTF-16

 private:
  CRITICAL_SECTION lock;  // around member reads: minizip's current member is shared state
  bool lockLive = false;
};
