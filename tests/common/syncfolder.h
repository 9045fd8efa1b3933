// Test fixtures that stand in for the synchronisation application: synchronised folders with their identity
// records, and placeholder files with their status records, on top of the temporary trees and raw file helpers
// of tempfiles.h. Everything is written with plain Win32 file calls, independent of the libraries under test.
// Streams are addressed as "item:name", which reaches an NTFS alternate data stream on Windows and a sibling
// file of that literal name under Wine.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/tempfiles.h"

// One key of a bencoded record: an integer or a byte string.
struct RecordField {
  std::string key;
  bool isInteger = true;
  int64_t integer = 0;
  std::string bytes;
};
RecordField IntField(const std::string& key, int64_t value);
RecordField StringField(const std::string& key, const std::string& value);

// The bencoded dictionary of fields with its keys in byte order. A key given twice is written twice, which
// makes a record the parser must refuse.
std::string EncodeRecord(std::vector<RecordField> fields);

// The four keys of a folder identity record.
std::vector<RecordField> IdentityRecord(int64_t type, int64_t mode, int64_t disableRemoveFromAll,
                                        const std::string& owner);
// The two keys of a placeholder status record.
std::vector<RecordField> StatusRecord(int64_t status, int64_t type);

// Which stream of the identity file holds the record.
enum class IdentityStream {
  Current,   // the application's reverse-domain identifier
  Fallback,  // "_TYPE"
};
// Which bencoded status stream of a placeholder holds the record.
enum class StatusStream {
  Current,  // the application's reverse-domain identifier
  Former,   // the identifier of earlier releases
};

// item + ":" + stream.
std::wstring StreamPath(const std::wstring& item, const std::wstring& stream);
// root\.pemrick\ID
std::wstring IdentityFilePath(const std::wstring& root);
std::wstring IdentityStreamPath(const std::wstring& root, IdentityStream which);
std::wstring StatusStreamPath(const std::wstring& placeholder, StatusStream which);
std::wstring BinaryStatusStreamPath(const std::wstring& placeholder);

// Makes root a synchronised folder: creates root, root\.pemrick and the empty file ID, then writes the record
// bytes (as they are, any content) into the chosen stream.
bool MakeSharedFolder(const std::wstring& root, const std::string& record,
                      IdentityStream which = IdentityStream::Current);
bool MakeSharedFolder(const std::wstring& root, const std::vector<RecordField>& fields,
                      IdentityStream which = IdentityStream::Current);
// Only the ID file, without any record stream: a root whose record cannot be opened.
bool MakeSharedFolderMarker(const std::wstring& root);

// Creates the placeholder file itself (empty), its folder included.
bool MakePlaceholder(const std::wstring& path);
// Writes a bencoded status stream of an existing placeholder (record bytes as they are).
bool WriteStatusRecord(const std::wstring& placeholder, const std::string& record,
                       StatusStream which = StatusStream::Current);
bool WriteStatusRecord(const std::wstring& placeholder, const std::vector<RecordField>& fields,
                       StatusStream which = StatusStream::Current);
// Writes the binary "GVPDOWN" stream: the given bytes, or the status as 4 little-endian bytes and 4 zeros.
bool WriteBinaryStatus(const std::wstring& placeholder, const std::string& bytes);
bool WriteBinaryStatus(const std::wstring& placeholder, uint32_t status);

// The current Windows user name (no domain) as UTF-8, as the application stores it in "owner".
std::string CurrentUserUtf8();
// Text conversions for records.
std::string Utf8FromWide(const std::wstring& text);
