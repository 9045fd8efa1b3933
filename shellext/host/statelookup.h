// Reading the synchronisation application's state from disk: which folders are synchronised, the identity
// record of such a folder and the status record of a placeholder file. Nothing is cached: every call goes to
// the file system, so a change the application makes is seen at the next call. All functions are safe to call
// from several threads at once.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

// Access type stored in a folder identity record. Other values are kept as read; they match neither.
enum class SharedFolderType : uint32_t {
  ReadOnly = 1,
  ReadWrite = 2,
};

// The identity record of one synchronised folder, as read. Default-constructed it is {0, false, false, empty},
// which is also what every caller relies on when no record can be opened.
struct SharedFolderInfo {
  SharedFolderType type = SharedFolderType{};  // low 32 bits of "type"; 0 when absent or not an integer
  bool selective = false;                      // "mode" is not 0: items may be placeholders
  bool disableRemoveFromAll = false;           // "disable_remove_from_all_devices" is not 0
  std::wstring owner;                          // "owner" decoded from UTF-8; empty when absent
};

// Status of a placeholder file: progress in percent (a multiple of 5 from 0 to 100), or -1 when no progress is
// recorded; isFolder when the placeholder stands for a folder. A stored negative number other than -1 is rounded
// as an unsigned one and reads back below -1 (-2 gives -6); the icons draw no circle for it.
struct PlaceholderStatus {
  int32_t status = -1;
  bool isFolder = false;
};

// Records are small bencoded dictionaries. A stream larger than this is not read at all (it is treated like
// a record that does not parse), so a damaged or hostile stream cannot make a lookup allocate gigabytes.
constexpr uint32_t kMaxRecordSize = 0x10000;

// True when path followed by "\.pemrick\ID" names an existing item that is not a directory. The path is used
// exactly as given.
bool IsSharedFolderRoot(const std::wstring& path);

// The outermost synchronised-folder root that contains path or is path (shortest prefix first); empty when
// there is none or when path lies inside that root's own ".pemrick" folder.
std::wstring FindSharedFolderRoot(const std::wstring& path);

// Reads the identity record of root into info. True when one of its record streams opened: then all four
// fields are set, also from an empty, unreadable or oversized record. False when no stream opened: info is
// left as the caller set it.
bool ReadSharedFolderInfo(const std::wstring& root, SharedFolderInfo& info);

// Reads the status record of the placeholder file at path; {-1, false} unless a record gives more.
PlaceholderStatus ReadPlaceholderStatus(const std::wstring& path);
