#include "shellext/contextmenu/placeholder/baseicon.h"

#include <objbase.h>
#include <commctrl.h>
#include <commoncontrols.h>
#include <shellapi.h>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/icontobitmap.h"

#include <memory>
#include <type_traits>

namespace {

// IID_IImageList, which the import libraries lack.
const IID kImageListIid = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// Windows 6.0 or 6.1, whose jumbo list has no large folder icon of its own.
bool RunningWindows6Or61() {
  auto atLeast = [](DWORD major, DWORD minor) {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.wServicePackMajor = 0;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
  };
  return atLeast(6, 0) && !atLeast(6, 2);
}

struct LibraryDeleter {
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using ScopedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryDeleter>;

GdiplusBitmap StockFolderIcon() {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  if (FAILED(SHGetStockIconInfo(SIID_FOLDER, SHGSI_SYSICONINDEX, &info))) return nullptr;
  ScopedLibrary module(LoadLibraryW(info.szPath));
  if (!module) return nullptr;
  // iIcon is the icon's place in that file, given negated as its resource id.
  const WORD id = static_cast<WORD>(-info.iIcon);
  ScopedIcon icon(static_cast<HICON>(LoadImageW(module.get(), MAKEINTRESOURCEW(id), IMAGE_ICON, 256, 256, 0)));
  return IconToBitmap(icon.get());
}

}  // namespace

GdiplusBitmap GetBaseIcon(const std::wstring& typeName, bool large, bool isFolder) {
  const DWORD attributes = isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (large && isFolder && RunningWindows6Or61()) return StockFolderIcon();

  SHFILEINFOW info{};
  if (large) {
    SHGetFileInfoW(typeName.c_str(), attributes, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES);
    IImageList* list = nullptr;
    if (FAILED(SHGetImageList(SHIL_JUMBO, kImageListIid, reinterpret_cast<void**>(&list))) || list == nullptr) {
      return nullptr;
    }
    HICON raw = nullptr;
    HRESULT hr = list->GetIcon(info.iIcon, ILD_NORMAL, &raw);
    list->Release();
    ScopedIcon icon(raw);
    if (FAILED(hr)) return nullptr;
    return IconToBitmap(icon.get());
  }
  SHGetFileInfoW(typeName.c_str(), attributes, &info, sizeof info,
                 SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  ScopedIcon icon(info.hIcon);
  return IconToBitmap(icon.get());
}
