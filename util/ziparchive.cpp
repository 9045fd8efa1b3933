// ZIP archives read in place from a block: minizip parses and inflates, reading through MemoryStream.
#include "core/stdafx.h"

#include "util/ziparchive.h"

#include "core/debuglog.h"
#include "util/critsec.h"
#include "util/string/utf8.h"

#include <climits>
#include <cstring>
#include <exception>

#include <unzip.h>

namespace memorystream {

unsigned long Read(MemoryStream& stream, void* buffer, unsigned long count) {
  const uint64_t position = static_cast<uint64_t>(stream.current - stream.base);
  const uint64_t left = position < stream.size ? stream.size - position : 0;
  const uint64_t n = count < left ? count : left;
  if (n == 0) return 0;
  std::memcpy(buffer, stream.current, static_cast<size_t>(n));
  stream.current += n;
  return static_cast<unsigned long>(n);
}

uint64_t Tell(const MemoryStream& stream) { return static_cast<uint64_t>(stream.current - stream.base); }

long Seek(MemoryStream& stream, uint64_t offset, int origin) {
  uint64_t from = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      from = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      from = Tell(stream);
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      from = stream.size;
      break;
    default:
      return -1;
  }
  // minizip passes backward moves as huge unsigned offsets; the sum wraps to the intended target, and any
  // target outside the block is refused.
  const uint64_t target = from + offset;
  if (target > stream.size) return -1;
  stream.current = stream.base + target;
  return 0;
}

}  // namespace memorystream

namespace {

MemoryStream& StreamOf(voidpf stream) { return *static_cast<MemoryStream*>(stream); }

voidpf ZCALLBACK StreamOpen(voidpf, const void* path, int) { return const_cast<void*>(path); }
uLong ZCALLBACK StreamRead(voidpf, voidpf stream, void* buffer, uLong count) {
  return memorystream::Read(StreamOf(stream), buffer, count);
}
uLong ZCALLBACK StreamWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK StreamTell(voidpf, voidpf stream) { return memorystream::Tell(StreamOf(stream)); }
long ZCALLBACK StreamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return memorystream::Seek(StreamOf(stream), offset, origin);
}
int ZCALLBACK StreamClose(voidpf, voidpf) { return 0; }
int ZCALLBACK StreamError(voidpf, voidpf stream) { return static_cast<int>(StreamOf(stream).error); }

constexpr size_t kNameBuffer = 260;

}  // namespace

size_t ReadCapacity(uint64_t declared, uint64_t compressed, bool storedAsIs, uint64_t dataOffset, uint64_t blockSize,
                    size_t largest) {
  uint64_t capacity = static_cast<uint32_t>(declared);  // sizes are 32-bit counts
  // The member's data cannot reach past the end of the block, whatever its compressed size claims.
  const uint64_t left = dataOffset < blockSize ? blockSize - dataOffset : 0;
  const uint64_t stored = compressed < left ? compressed : left;
  // A stored member gives its stored bytes; anything else is inflated, and deflate gives at most 1032 bytes
  // per input byte (a 258-byte match coded in two bits).
  const uint64_t most = storedAsIs ? stored : stored * kDeflateLargestExpansion;
  if (most < capacity) capacity = most;
  // The read answers its byte count as an int.
  if (capacity > static_cast<uint64_t>(INT_MAX)) capacity = static_cast<uint64_t>(INT_MAX);
  if (capacity > largest) capacity = largest;
  return static_cast<size_t>(capacity);
}

ZipArchive::ZipArchive() {
  InitializeCriticalSection(&lock);
  lockLive = true;
}

void ZipArchive::Open(std::shared_ptr<DataContainer> block) {
  container = std::move(block);
  if (container == nullptr) {
    error = kDataNotLoaded;
    return;
  }
  if (container->GetError() != kDataLoaded) {
    error = container->GetError();
    return;
  }
  stream.base = container->Data();
  stream.size = container->Size();
  stream.current = stream.base;
  stream.error = 0;

  zlib_filefunc64_def functions = {};
  functions.zopen64_file = StreamOpen;
  functions.zread_file = StreamRead;
  functions.zwrite_file = StreamWrite;
  functions.ztell64_file = StreamTell;
  functions.zseek64_file = StreamSeek;
  functions.zclose_file = StreamClose;
  functions.zerror_file = StreamError;
  functions.opaque = nullptr;
  unzHandle = unzOpen2_64(&stream, &functions);
  if (unzHandle == nullptr) {
    error = kZipNotAnArchive;
    return;
  }
  error = kZipOk;

  for (int result = unzGoToFirstFile(unzHandle); result == UNZ_OK; result = unzGoToNextFile(unzHandle)) {
    char name[kNameBuffer];
    unz_file_info64 info;
    // minizip cuts a longer name to the buffer and leaves it without a NUL when it fills the buffer.
    if (unzGetCurrentFileInfo64(unzHandle, &info, name, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
    name[kNameBuffer - 1] = '\0';
    names.push_back(Utf8ToWide(std::string(name)));
  }
}

bool ZipArchive::ReadMember(const std::wstring& name, std::vector<uint8_t>& out) {
  if (!lockLive) {
    error = kZipMemberNotFound;
    return false;
  }
  CriticalSectionGuard guard(&lock);
  const std::wstring member = !name.empty() && name[0] == L'/' ? name.substr(1) : name;
  const wchar_t* shown = member.c_str();
  const std::string utf8 = WideToUtf8(member);

  // minizip answers UNZ_PARAMERROR itself without an archive and for names too long.
  int result = unzHandle == nullptr ? UNZ_PARAMERROR : unzLocateFile(unzHandle, utf8.c_str(), 2);
  if (result != UNZ_OK) {
    DebugLog(kDebugLogZip, L"ZIP: Can't locate [%s] in zip, error %d.", shown, result);
    error = kZipMemberNotFound;
    return false;
  }
  unz_file_info64 info;
  result = unzGetCurrentFileInfo64(unzHandle, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) {
    DebugLog(kDebugLogZip, L"ZIP: Can't get info from zip for [%s], error %d.", shown, result);
    error = kZipMemberUnreadable;
    return false;
  }
  result = unzOpenCurrentFile(unzHandle);
  if (result != UNZ_OK) {
    DebugLog(kDebugLogZip, L"ZIP: Can't open [%s] from zip, error %d.", shown, result);
    error = kZipMemberUnreadable;
    return false;
  }

  // The declared size is only a claim of the archive: the buffer is sized by what the member's stored bytes
  // can give, so that a lying header costs nothing, and nothing is thrown into the host.
  const size_t capacity =
      ReadCapacity(info.uncompressed_size, info.compressed_size, info.compression_method == 0,
                   unzGetCurrentFileZStreamPos64(unzHandle), stream.size, out.max_size());
  int n = -1;
  try {
    out.assign(capacity, 0);
    n = capacity == 0 ? 0 : unzReadCurrentFile(unzHandle, out.data(), static_cast<unsigned>(capacity));
  } catch (const std::exception&) {  // bad_alloc, or length_error for a size beyond the vector's reach
    n = -1;
  }
  const int closed = unzCloseCurrentFile(unzHandle);
  if (closed != UNZ_OK) DebugLog(kDebugLogZip, L"ZIP: Can't close [%s] in zip, error %d.", shown, closed);
  if (n < 0) {
    DebugLog(kDebugLogZip, L"ZIP: Read [%s] from zip is empty.", shown);
    out.clear();
    out.shrink_to_fit();
    error = kZipReadFailed;
    return false;
  }
  // A member that held fewer bytes than it declared gives only the bytes it held.
  out.resize(static_cast<size_t>(n));
  error = kZipOk;
  return true;
}

void ZipArchive::Close() {
  if (unzHandle != nullptr) {
    unzClose(unzHandle);
    unzHandle = nullptr;
  }
  if (lockLive) {
    DeleteCriticalSection(&lock);
    lockLive = false;
  }
  names.clear();
  container.reset();
}
