// Stands in for the synchronisation application in end-to-end tests: writes a folder identity record or a
// placeholder status record from the command line.
//
//   writerecord identity <root> [--fallback] field...     makes <root> a synchronised folder
//   writerecord status <placeholder> [--former] field...   creates the placeholder and its status record
//   writerecord binary <placeholder> <status>              creates the placeholder and its binary status
//
// A field is name=value: an integer when value is an optional minus sign and digits, else a byte string
// (UTF-8). name:=value always stores a byte string. Exit status: 0 written, 1 write failed, 2 usage.
#include "core/stdafx.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/common/syncfolder.h"

namespace {

int Usage() {
  fwprintf(stderr,
           L"usage: writerecord identity <root> [--fallback] name=value...\n"
           L"       writerecord status <placeholder> [--former] name=value...\n"
           L"       writerecord binary <placeholder> <status>\n");
  return 2;
}

bool IsInteger(const std::wstring& text) {
  size_t at = (!text.empty() && text[0] == L'-') ? 1 : 0;
  if (at == text.size() || text.size() - at > 19) return false;
  for (; at < text.size(); ++at) {
    if (text[at] < L'0' || text[at] > L'9') return false;
  }
  return true;
}

bool ParseField(const std::wstring& arg, RecordField& field) {
  const size_t eq = arg.find(L'=');
  if (eq == std::wstring::npos || eq == 0) return false;
  const bool forceString = arg[eq - 1] == L':';
  const std::wstring name = arg.substr(0, forceString ? eq - 1 : eq);
  const std::wstring value = arg.substr(eq + 1);
  if (name.empty()) return false;
  if (!forceString && IsInteger(value)) {
    field = IntField(Utf8FromWide(name), _wcstoi64(value.c_str(), nullptr, 10));
  } else {
    field = StringField(Utf8FromWide(name), Utf8FromWide(value));
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Usage();
  const std::wstring command = argv[1];
  const std::wstring target = argv[2];

  if (command == L"binary") {
    if (argc != 4 || !IsInteger(argv[3])) return Usage();
    const uint32_t status = static_cast<uint32_t>(_wcstoi64(argv[3], nullptr, 10));
    return MakePlaceholder(target) && WriteBinaryStatus(target, status) ? 0 : 1;
  }

  bool alternate = false;
  std::vector<RecordField> fields;
  for (int i = 3; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if ((command == L"identity" && arg == L"--fallback") || (command == L"status" && arg == L"--former")) {
      alternate = true;
      continue;
    }
    RecordField field;
    if (!ParseField(arg, field)) return Usage();
    fields.push_back(field);
  }

  if (command == L"identity") {
    return MakeSharedFolder(target, fields, alternate ? IdentityStream::Fallback : IdentityStream::Current) ? 0
                                                                                                             : 1;
  }
  if (command == L"status") {
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES && !MakePlaceholder(target)) return 1;
    return WriteStatusRecord(target, fields, alternate ? StatusStream::Former : StatusStream::Current) ? 0 : 1;
  }
  return Usage();
}
