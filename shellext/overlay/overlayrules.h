// Which items get which badge, and which icon draws it: the logic behind the three overlay identifiers,
// kept out of the COM classes. Nothing is cached: every call reads the registry switch, the file system and
// the folder identity records afresh, so a change the application makes shows at Explorer's next question.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

// Icon file names beside the library, indexed by an overlay's icon index (also the position of its picture
// among the library's icons). Position 1 is a picture that no overlay uses, hence no name.
constexpr int kIconFileNameCount = 4;
extern const wchar_t* const IconFileNames[kIconFileNameCount];

// The per-user switch: the DWORD "EnableOverlay" under HKEY_CURRENT_USER\Software\Tollarin\Pemrick, read in the
// process's own registry view at every call. On only when it holds a nonzero number; off when the key is
// missing.
bool IsOverlayEnabled();

// The extension of the last component of the NUL-terminated path: a pointer just after its last dot, or null
// when that component has no dot (or the path is empty or null). Only the backslash separates components.
const wchar_t* GetFileExtensionPart(const wchar_t* path);

// The folder rule of the read-write and read-only badges: path is the root of a synchronised folder whose
// identity record has the type folderType and, exactly, the current user as owner, and overlays are on.
// Logs "ShellFolderOverlayIcon <path>", then "OK" or "FALSE". A null path is the empty path.
bool IsFolderOverlayMember(const wchar_t* path, int32_t folderType);

// The done rule: path is a file present on disk, not a placeholder, inside a selectively synchronised folder
// (outside its ".pemrick" folder) owned exactly by the current user, and overlays are on. The cheap tests come
// first; the folder root is searched for last. Logs "ShellDoneOverlayIcon <path>". A null path is the empty
// path.
bool IsDoneOverlayMember(const wchar_t* path);

// "<folder of modulePath>\<IconFileNames[iconIndex]>": the icon file that may stand beside the library.
std::wstring OverlayIconFilePath(const std::wstring& modulePath, int32_t iconIndex);

// GetOverlayInfo of the overlay whose picture is iconIndex, for a library at modulePath: the icon file beside
// the library when it exists (flags ISIOI_ICONFILE, *index not written), else the library file itself at
// position iconIndex (flags ISIOI_ICONFILE | ISIOI_ICONINDEX). E_POINTER for a null pointer, then E_INVALIDARG
// for cchMax below 1. A path that does not fit in cchMax characters with its NUL is never cut, since a cut
// path could name another file: the text becomes empty, *flags 0, *index is not written, and E_INVALIDARG is
// returned. Nothing is written beyond cchMax characters.
HRESULT WriteOverlayInfo(const std::wstring& modulePath, int32_t iconIndex, wchar_t* iconFile, int cchMax,
                         int* index, DWORD* flags);
