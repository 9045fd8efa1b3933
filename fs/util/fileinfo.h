// File-system facts of one path: exact-case existence, attributes, times, size, identity and the named
// alternate data streams.
#pragma once

#include "core/stdafx.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One named data stream: its name without the leading ":" and the trailing ":$DATA", and its size.
struct StreamEntry {
  std::wstring name;
  uint64_t size = 0;
};

// Built from a path and loaded at once. Existence requires the exact case of the last component: a name
// on disk that differs only in letter case counts as missing (error 2), though the facts found are kept.
// No handle outlives a call.
struct FILE_INFO {
  explicit FILE_INFO(const std::wstring& path);
  ~FILE_INFO();

  // Fills attributes .. fileIndexLow; true when the item exists under exactly the last component given.
  // A successful load does not reset `error`.
  bool Load();

  // Replaces `streams` with the item's named, non-empty data streams; true when they could be listed.
  bool LoadStreams();

  std::wstring path;
  uint32_t error = 0;  // Windows error of the last failed step; 2 when the name on disk differs
  std::vector<StreamEntry> streams;

  // Order and meaning of BY_HANDLE_FILE_INFORMATION. The volume serial, the link count and the file index
  // are 0 unless the item had to be opened because its folder could not be searched.
  uint32_t attributes = 0;
  FILETIME creationTime = {0, 0};
  FILETIME lastAccessTime = {0, 0};
  FILETIME lastWriteTime = {0, 0};
  uint32_t volumeSerialNumber = 0;
  uint32_t fileSizeHigh = 0;
  uint32_t fileSizeLow = 0;
  uint32_t numberOfLinks = 0;
  uint32_t fileIndexHigh = 0;
  uint32_t fileIndexLow = 0;
};

// The normalised final path of an open item, with the "\\?\" prefix; empty on failure.
std::wstring GetPathOnDiskByHandle(HANDLE handle);

// The stream listing in two separable steps, so each can be checked on its own.

// Status of the stream query that makes the buffer grow, and the size step and ceiling of that growth.
constexpr long kStatusBufferOverflow = static_cast<long>(0x80000005L);
constexpr size_t kStreamBufferStep = 1024;
constexpr size_t kStreamBufferLimit = 1024 * 1024;

// Asks query(buffer, size) with a zero-filled buffer 1024 bytes larger each time while it answers
// STATUS_BUFFER_OVERFLOW, up to kStreamBufferLimit bytes. Returns the last status; *buffer (malloc'ed,
// freed by the caller with free) and *size hold the last attempt. A failed allocation ends the process.
long QueryGrowingBuffer(const std::function<long(void* buffer, uint32_t size)>& query, uint8_t** buffer,
                        size_t* size);

// Appends the named, non-empty data streams of a FILE_STREAM_INFORMATION chain of `size` bytes to out.
// Reads nothing outside the buffer: a record or link that does not fit ends the walk.
void ParseStreamInformation(const uint8_t* buffer, size_t size, std::vector<StreamEntry>& out);
