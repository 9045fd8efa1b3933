#include "core/stdafx.h"

#include "shellext/overlay/overlayrules.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

#include "shellext/host/logger.h"
#include "shellext/host/statelookup.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

const wchar_t* const IconFileNames[kIconFileNameCount] = {L"done.ico", L"", L"ro.ico", L"rw.ico"};

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tollarin\\Pemrick";
constexpr wchar_t kOverlaySwitch[] = L"EnableOverlay";
// Placeholders stand for content not yet received: there is nothing on disk to call done.
constexpr wchar_t kPlaceholderExtensionText[] = L"qvph";
// Shorter paths cannot name a file in a synchronised folder.
constexpr size_t kShortestDonePath = 5;

bool IsFileOnDisk(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool IsOverlayEnabled() {
  ScopedRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  // Whatever the value's type, its first four bytes decide. A value that is missing, or longer than four
  // bytes (the buffer's content is then undefined), counts as 0.
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key.get(), kOverlaySwitch, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS) {
    value = 0;
  }
  return value != 0;
}

const wchar_t* GetFileExtensionPart(const wchar_t* path) {
  if (path == nullptr) return nullptr;
  for (const wchar_t* at = path + std::wcslen(path); at != path;) {
    --at;
    if (*at == L'\\') return nullptr;
    if (*at == L'.') return at + 1;
  }
  return nullptr;
}

bool IsFolderOverlayMember(const wchar_t* rawPath, int32_t folderType) {
  const std::wstring path = rawPath != nullptr ? rawPath : L"";
  Log(L"ShellFolderOverlayIcon %s", path.c_str());
  // The record first; the user name is asked for only when the root and its type match.
  SharedFolderInfo info;
  ReadSharedFolderInfo(path, info);
  const bool member = IsSharedFolderRoot(path) &&
                      static_cast<uint32_t>(info.type) == static_cast<uint32_t>(folderType) &&
                      info.owner == GetCurrentUserName() && IsOverlayEnabled();
  Log(member ? L"OK" : L"FALSE");
  return member;
}

bool IsDoneOverlayMember(const wchar_t* rawPath) {
  const std::wstring path = rawPath != nullptr ? rawPath : L"";
  Log(L"ShellDoneOverlayIcon %s", path.c_str());
  if (!IsFileOnDisk(path)) return false;
  if (path.size() < kShortestDonePath) return false;
  if (!IsOverlayEnabled()) return false;
  const wchar_t* extension = GetFileExtensionPart(path.c_str());
  if (extension != nullptr && std::wcscmp(extension, kPlaceholderExtensionText) == 0) return false;
  if (!IsFileOnDisk(path)) return false;
  const std::wstring root = FindSharedFolderRoot(path);
  if (root.empty()) return false;
  SharedFolderInfo info;
  ReadSharedFolderInfo(root, info);
  if (!info.selective) return false;
  if (info.owner != GetCurrentUserName()) return false;
  // Once more at the end: a file removed while the record was read is not done.
  return IsFileOnDisk(path);
}

std::wstring OverlayIconFilePath(const std::wstring& modulePath, int32_t iconIndex) {
  const size_t slash = modulePath.rfind(L'\\');
  std::wstring path = slash == std::wstring::npos ? modulePath : modulePath.substr(0, slash);
  path += L'\\';
  if (iconIndex >= 0 && iconIndex < kIconFileNameCount) path += IconFileNames[iconIndex];
  return path;
}

HRESULT WriteOverlayInfo(const std::wstring& modulePath, int32_t iconIndex, wchar_t* iconFile, int cchMax,
                         int* index, DWORD* flags) {
  if (iconFile == nullptr || index == nullptr || flags == nullptr) return E_POINTER;
  if (cchMax < 1) return E_INVALIDARG;
  if (iconIndex < 0 || iconIndex >= kIconFileNameCount) return E_FAIL;

  const std::wstring iconPath = OverlayIconFilePath(modulePath, iconIndex);
  const bool useIconFile = PathFileExistsW(iconPath.c_str()) != FALSE;
  const std::wstring& chosen = useIconFile ? iconPath : modulePath;
  if (chosen.size() + 1 > static_cast<size_t>(cchMax)) {
    iconFile[0] = L'\0';
    *flags = 0;
    return E_INVALIDARG;
  }
  std::wmemcpy(iconFile, chosen.c_str(), chosen.size() + 1);
  if (useIconFile) {
    *flags = ISIOI_ICONFILE;
  } else {
    *index = iconIndex;
    *flags = ISIOI_ICONFILE | ISIOI_ICONINDEX;
  }
  return S_OK;
}
