#include "core/stdafx.h"

#include "tests/common/syncfolder.h"

#include <algorithm>

#include "shellext/host/appidentity.h"

namespace {

void AppendBencString(std::string& out, const std::string& bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

}  // namespace

RecordField IntField(const std::string& key, int64_t value) {
  RecordField field;
  field.key = key;
  field.isInteger = true;
  field.integer = value;
  return field;
}

RecordField StringField(const std::string& key, const std::string& value) {
  RecordField field;
  field.key = key;
  field.isInteger = false;
  field.bytes = value;
  return field;
}

std::string EncodeRecord(std::vector<RecordField> fields) {
  std::stable_sort(fields.begin(), fields.end(),
                   [](const RecordField& a, const RecordField& b) { return a.key < b.key; });
  std::string out = "d";
  for (const RecordField& field : fields) {
    AppendBencString(out, field.key);
    if (field.isInteger) {
      out += 'i';
      out += std::to_string(field.integer);
      out += 'e';
    } else {
      AppendBencString(out, field.bytes);
    }
  }
  out += 'e';
  return out;
}

std::vector<RecordField> IdentityRecord(int64_t type, int64_t mode, int64_t disableRemoveFromAll,
                                        const std::string& owner) {
  return {IntField("type", type), IntField("mode", mode),
          IntField("disable_remove_from_all_devices", disableRemoveFromAll), StringField("owner", owner)};
}

std::vector<RecordField> StatusRecord(int64_t status, int64_t type) {
  return {IntField("gvp_status", status), IntField("gvp_type", type)};
}

std::wstring StreamPath(const std::wstring& item, const std::wstring& stream) { return item + L":" + stream; }

std::wstring IdentityFilePath(const std::wstring& root) {
  return root + L"\\" + kStateFolderName + L"\\" + kIdentityFileName;
}

std::wstring IdentityStreamPath(const std::wstring& root, IdentityStream which) {
  return StreamPath(IdentityFilePath(root),
                    which == IdentityStream::Current ? kAppIdentifier : kIdentityFallbackStream);
}

std::wstring StatusStreamPath(const std::wstring& placeholder, StatusStream which) {
  return StreamPath(placeholder, which == StatusStream::Current ? kAppIdentifier : kFormerAppIdentifier);
}

std::wstring BinaryStatusStreamPath(const std::wstring& placeholder) {
  return StreamPath(placeholder, kBinaryStatusStream);
}

bool MakeSharedFolderMarker(const std::wstring& root) {
  const std::wstring id = IdentityFilePath(root);
  if (PathExists(id)) return true;
  return MakeFileWithParents(id);
}

bool MakeSharedFolder(const std::wstring& root, const std::string& record, IdentityStream which) {
  return MakeSharedFolderMarker(root) && WriteWholeFile(IdentityStreamPath(root, which), record);
}

bool MakeSharedFolder(const std::wstring& root, const std::vector<RecordField>& fields, IdentityStream which) {
  return MakeSharedFolder(root, EncodeRecord(fields), which);
}

bool MakePlaceholder(const std::wstring& path) { return MakeFileWithParents(path); }

bool WriteStatusRecord(const std::wstring& placeholder, const std::string& record, StatusStream which) {
  return WriteWholeFile(StatusStreamPath(placeholder, which), record);
}

bool WriteStatusRecord(const std::wstring& placeholder, const std::vector<RecordField>& fields,
                       StatusStream which) {
  return WriteStatusRecord(placeholder, EncodeRecord(fields), which);
}

bool WriteBinaryStatus(const std::wstring& placeholder, const std::string& bytes) {
  return WriteWholeFile(BinaryStatusStreamPath(placeholder), bytes);
}

bool WriteBinaryStatus(const std::wstring& placeholder, uint32_t status) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((status >> (8 * i)) & 0xFF);
  return WriteBinaryStatus(placeholder, bytes);
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::string CurrentUserUtf8() {
  wchar_t name[257] = {};
  DWORD size = 257;
  if (!GetUserNameW(name, &size)) return std::string();
  return Utf8FromWide(name);
}
