// ZIP archives of stored (uncompressed) or deflated members, written byte by byte so that a test can make exactly
// the archive it needs, lies included: a wrong checksum, a wrong declared size, a name of any length.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

struct ZipMemberSpec {
  std::string name;  // as stored (UTF-8)
  std::string data;
  bool badChecksum = false;       // store a checksum that does not match data
  int64_t declaredSize = -1;      // sizes to declare in both headers; -1: the real size
  bool deflated = false;          // store data deflated (declaredSize then stands for both sizes still)
  int64_t declaredUncompressedSize = -1;  // the uncompressed size alone to declare; -1: as above
};

// The archive bytes: local headers and data, central directory, end record. No members: the end record only.
std::string BuildStoredZip(const std::vector<ZipMemberSpec>& members);
