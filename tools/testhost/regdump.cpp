#include "core/stdafx.h"

#include "tools/testhost/regdump.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <utility>
#include <vector>

#include "util/handleguard.h"

namespace {

struct RootName {
  const wchar_t* shortName;
  const wchar_t* longName;
  HKEY root;
};

const RootName kRoots[] = {
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKU", L"HKEY_USERS", HKEY_USERS},
};

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towupper(x) < std::towupper(y);
  });
}

std::wstring Hex(uint64_t value, int digits) {
  wchar_t text[24];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::wstring Quoted(const wchar_t* text, size_t length) {
  std::wstring out = L"\"";
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (c < 0x20 || c == L'"') {
      wchar_t escape[8];
      std::swprintf(escape, sizeof(escape) / sizeof(escape[0]), L"\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

std::wstring TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return L"REG_NONE";
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_BINARY: return L"REG_BINARY";
    case REG_DWORD: return L"REG_DWORD";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_QWORD: return L"REG_QWORD";
    default: return L"type" + std::to_wstring(type);
  }
}

std::wstring DataText(DWORD type, const std::vector<BYTE>& data) {
  const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
  size_t units = data.size() / sizeof(wchar_t);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    size_t length = 0;
    while (length < units && text[length] != L'\0') ++length;
    return Quoted(text, length);
  }
  if (type == REG_MULTI_SZ) {
    std::wstring joined;
    size_t start = 0;
    bool first = true;
    while (start < units && text[start] != L'\0') {
      size_t end = start;
      while (end < units && text[end] != L'\0') ++end;
      if (!first) joined += L'|';
      joined.append(text + start, end - start);
      first = false;
      start = end + 1;
    }
    return Quoted(joined.c_str(), joined.size());
  }
  if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
    uint64_t value = 0;
    for (size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
    return Hex(value, static_cast<int>(data.size() * 2));
  }
  std::wstring bytes;
  for (BYTE b : data) {
    wchar_t pair[4];
    std::swprintf(pair, sizeof(pair) / sizeof(pair[0]), L"%02X", static_cast<unsigned>(b));
    bytes += pair;
  }
  return bytes.empty() ? L"-" : bytes;
}

void DumpKey(HKEY key, const std::wstring& name, REGSAM view, std::wstring& out) {
  out += L"key " + name + L"\n";
  DWORD subkeyCount = 0, longestSubkey = 0, valueCount = 0, longestValueName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, &longestSubkey, nullptr, &valueCount,
                       &longestValueName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }

  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  std::vector<Value> values;
  for (DWORD i = 0; i < valueCount; ++i) {
    std::vector<wchar_t> valueName(longestValueName + 2);
    std::vector<BYTE> data(longestData + 2);
    DWORD nameLength = static_cast<DWORD>(valueName.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type, data.data(), &dataSize) !=
        ERROR_SUCCESS) {
      continue;
    }
    data.resize(dataSize);
    values.push_back({std::wstring(valueName.data(), nameLength), type, std::move(data)});
  }
  std::sort(values.begin(), values.end(),
            [](const Value& a, const Value& b) { return LessIgnoringCase(a.name, b.name); });
  for (const Value& value : values) {
    out += L"value " + Quoted(value.name.c_str(), value.name.size()) + L" " + TypeName(value.type) + L" " +
           std::to_wstring(value.data.size()) + L" " + DataText(value.type, value.data) + L"\n";
  }

  std::vector<std::wstring> subkeys;
  for (DWORD i = 0; i < subkeyCount; ++i) {
    std::vector<wchar_t> subkeyName(longestSubkey + 2);
    DWORD length = static_cast<DWORD>(subkeyName.size());
    if (RegEnumKeyExW(key, i, subkeyName.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      subkeys.emplace_back(subkeyName.data(), length);
    }
  }
  std::sort(subkeys.begin(), subkeys.end(), LessIgnoringCase);
  for (const std::wstring& subkey : subkeys) {
    ScopedRegKey child;
    if (RegOpenKeyExW(key, subkey.c_str(), 0, KEY_READ | view, child.put()) != ERROR_SUCCESS) {
      out += L"missing " + name + L"\\" + subkey + L"\n";
      continue;
    }
    DumpKey(child.get(), name + L"\\" + subkey, view, out);
  }
}

}  // namespace

bool ParseRegistryRoot(const std::wstring& name, HKEY* root) {
  for (const RootName& entry : kRoots) {
    if (name == entry.shortName || name == entry.longName) {
      *root = entry.root;
      return true;
    }
  }
  return false;
}

std::wstring RegistryRootName(HKEY root) {
  for (const RootName& entry : kRoots) {
    if (entry.root == root) return entry.shortName;
  }
  return Hex(reinterpret_cast<uintptr_t>(root), static_cast<int>(sizeof(void*) * 2));
}

bool ParseRegistryPath(const std::wstring& path, HKEY* root, std::wstring* subkey) {
  size_t separator = path.find(L'\\');
  if (!ParseRegistryRoot(path.substr(0, separator), root)) return false;
  *subkey = separator == std::wstring::npos ? std::wstring() : path.substr(separator + 1);
  return true;
}

std::wstring DumpRegistryTree(HKEY root, const std::wstring& subkey, REGSAM view) {
  std::wstring name = RegistryRootName(root);
  if (!subkey.empty()) name += L"\\" + subkey;
  ScopedRegKey key;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) {
    return L"missing " + name + L"\n";
  }
  std::wstring out;
  DumpKey(key.get(), name, view, out);
  return out;
}
