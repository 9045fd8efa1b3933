#include "core/stdafx.h"

#include "tests/common/zipbuilder.h"

#include <zlib.h>

namespace {

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Raw deflate (no zlib header), at the best compression.
std::string Deflate(const std::string& data) {
  z_stream z = {};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The fields that local and central headers share, from "version needed" to the extra-field length.
void PutCommon(std::string& out, const ZipMemberSpec& m, uint32_t crc, uint32_t compressed, uint32_t size) {
  Put16(out, m.deflated ? 20 : 10);  // version needed
  Put16(out, 0x800);   // names are UTF-8
  Put16(out, m.deflated ? 8 : 0);    // deflated or stored
  Put16(out, 0);       // time
  Put16(out, 0x5021);  // date: 2020-01-01
  Put32(out, crc);
  Put32(out, compressed);
  Put32(out, size);
  Put16(out, static_cast<uint32_t>(m.name.size()));
  Put16(out, 0);
}

}  // namespace

std::string BuildStoredZip(const std::vector<ZipMemberSpec>& members) {
  std::string out;
  std::string central;
  for (const ZipMemberSpec& m : members) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(m.data) ^ (m.badChecksum ? 0x5A5A5A5Au : 0u);
    const std::string stored = m.deflated ? Deflate(m.data) : m.data;
    const uint32_t compressed =
        m.declaredSize < 0 ? static_cast<uint32_t>(stored.size()) : static_cast<uint32_t>(m.declaredSize);
    const uint32_t real = static_cast<uint32_t>(m.data.size());
    const uint32_t size = m.declaredUncompressedSize >= 0 ? static_cast<uint32_t>(m.declaredUncompressedSize)
                          : m.declaredSize >= 0          ? static_cast<uint32_t>(m.declaredSize)
                                                         : real;
    Put32(out, 0x04034b50);
    PutCommon(out, m, crc, compressed, size);
    out += m.name;
    out += stored;

    Put32(central, 0x02014b50);
    Put16(central, 20);  // made by
    PutCommon(central, m, crc, compressed, size);
    Put16(central, 0);   // comment length
    Put16(central, 0);   // disk
    Put16(central, 0);   // internal attributes
    Put32(central, 0);   // external attributes
    Put32(central, offset);
    central += m.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}
