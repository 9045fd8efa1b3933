#include "core/stdafx.h"

#include "shellext/host/statelookup.h"

#include <vector>

#include "bencode/bencode.h"
#include "fs/util/handle.h"
#include "fs/util/pathvector.h"
#include "shellext/host/appidentity.h"

namespace {

template <size_t N>
constexpr size_t Length(const wchar_t (&)[N]) {
  return N - 1;
}

// The low 32 bits of the integer under key; 0 when absent or not an integer.
uint32_t LowInteger(const BencEntity& record, const char* key) {
  const BencEntity* value = record.Find(key);
  return value != nullptr ? static_cast<uint32_t>(value->Integer()) : 0;
}

// Progress as the icons draw it: no progress recorded stays -1, anything else goes down to a multiple of 5 and
// at most 100.
int32_t RoundStatus(int64_t stored) {
  const uint32_t u = static_cast<uint32_t>(stored);
  if (u == 0xFFFFFFFFu) return -1;
  const int32_t r = static_cast<int32_t>(u - u % 5);
  return r > 100 ? 100 : r;
}

// Opens the stream text (host components, then the stream's name) for reading; null when it cannot be opened.
std::unique_ptr<StreamHandle> OpenStream(const std::wstring& text) {
  std::unique_ptr<StreamHandle> h(new StreamHandle(PathVector(text)));
  h->Open(kOpenRead, false);
  if (!h->IsOpen()) return nullptr;
  return h;
}

// Reads the whole of an open record stream, with one GetSize and one Read, and parses it. A short read leaves
// zeros, a stream above kMaxRecordSize is not read at all: both parse to fewer keys or to nothing.
void ParseRecord(PemrickHandle& h, BencEntity& record) {
  const uint32_t size = static_cast<uint32_t>(h.GetSize());
  if (size == 0 || size > kMaxRecordSize) return;
  std::vector<uint8_t> buffer(size, 0);
  h.Read(buffer.data(), size);
  BencEntity::Parse(buffer.data(), &record, buffer.data() + buffer.size());
}

// Length of "\.pemrick\ID", which marks a synchronised folder's root.
constexpr size_t MarkerSuffixLength() { return 1 + Length(kStateFolderName) + 1 + Length(kIdentityFileName); }

// Length of "\.pemrick\ID\" and the longer of the two identity stream names.
constexpr size_t IdentityStreamSuffixLength() {
  return MarkerSuffixLength() + 1 +
         (Length(kAppIdentifier) > Length(kIdentityFallbackStream) ? Length(kAppIdentifier)
                                                                   : Length(kIdentityFallbackStream));
}

// Appends "\.pemrick\ID" (the constants' lengths are known, so nothing is measured at run time).
void AppendMarkerSuffix(std::wstring& text) {
  text.append(1, L'\\').append(kStateFolderName, Length(kStateFolderName));
  text.append(1, L'\\').append(kIdentityFileName, Length(kIdentityFileName));
}

// Whether folder (the buffer's text) followed by "\.pemrick\ID" names an existing item that is not a
// directory. The suffix is put on the buffer for the query and taken off again, so callers that test many
// folders build no string per test.
bool HasRootMarker(std::wstring& folder) {
  const size_t length = folder.size();
  AppendMarkerSuffix(folder);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  folder.resize(length);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Reads the identity record from the stream text names (host components, then the stream's name) into
// info; false, with info untouched, when the stream cannot be opened.
bool ReadIdentityStream(const std::wstring& text, SharedFolderInfo& info) {
  StreamHandle h{PathVector(text)};
  h.Open(kOpenRead, false);
  if (!h.IsOpen()) return false;
  BencEntity record;
  ParseRecord(h, record);
  info.type = static_cast<SharedFolderType>(LowInteger(record, "type"));
  info.selective = LowInteger(record, "mode") != 0;
  info.disableRemoveFromAll = LowInteger(record, "disable_remove_from_all_devices") != 0;
  info.owner = record.GetOwner();
  h.Close();
  return true;
}

}  // namespace

bool IsSharedFolderRoot(const std::wstring& path) {
  std::wstring marker;
  marker.reserve(path.size() + MarkerSuffixLength());
  marker.append(path);
  return HasRootMarker(marker);
}

std::wstring FindSharedFolderRoot(const std::wstring& path) {
  const PathVector components(path);
  const size_t n = components.size();
  // The prefixes grow by one component each; one buffer holds each in turn, with room for the marker's
  // suffix (a joined prefix is never longer than the path it came from).
  std::wstring prefix;
  prefix.reserve(path.size() + MarkerSuffixLength());
  for (size_t k = 1; k <= n; ++k) {
    if (k > 1) prefix += components.separator;
    prefix += components[k - 1];
    if (!HasRootMarker(prefix)) continue;
    // The application's own folder under the root is not part of the synchronised content.
    if (k < n && components[k] == kStateFolderName) return std::wstring();
    return prefix;
  }
  return std::wstring();
}

bool ReadSharedFolderInfo(const std::wstring& root, SharedFolderInfo& info) {
  // root\.pemrick\ID\<stream>, with the stream's name put in place for each attempt.
  std::wstring text;
  text.reserve(root.size() + IdentityStreamSuffixLength());
  text.append(root);
  AppendMarkerSuffix(text);
  text.append(1, L'\\');
  const size_t streamNameAt = text.size();
  text.append(kAppIdentifier, Length(kAppIdentifier));
  if (ReadIdentityStream(text, info)) return true;
  text.resize(streamNameAt);
  text.append(kIdentityFallbackStream, Length(kIdentityFallbackStream));
  return ReadIdentityStream(text, info);
}

PlaceholderStatus ReadPlaceholderStatus(const std::wstring& path) {
  PlaceholderStatus result;

  std::unique_ptr<StreamHandle> h = OpenStream(path + L"\\" + kAppIdentifier);
  if (!h) h = OpenStream(path + L"\\" + kFormerAppIdentifier);
  if (h) {
    // A record that opens is final, even when it says nothing.
    BencEntity record;
    ParseRecord(*h, record);
    h->Close();
    if (record.Find("gvp_status") != nullptr) result.status = RoundStatus(record.GetStatus());
    const BencEntity* type = record.Find("gvp_type");
    if (type != nullptr) result.isFolder = type->IsInteger() && static_cast<uint32_t>(type->Integer()) == 2;
    return result;
  }

  std::shared_ptr<PemrickHandle> binary =
      CreateHandle(PathVector(path + L"\\" + kBinaryStatusStream), kHandleStream);
  if (!binary->Open(kOpenRead, false)) return result;
  uint8_t bytes[8] = {};
  if (binary->Read(bytes, sizeof bytes) == sizeof bytes) {
    const uint32_t stored = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    result.status = RoundStatus(stored);
  }
  binary->Close();
  return result;
}
