#include "shellext/contextmenu/placeholder/shellfileicon.h"

#include <shlwapi.h>

#include <string>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/placeholder/iconcache.h"
#include "shellext/contextmenu/placeholder/placeholdername.h"
#include "shellext/contextmenu/placeholder/renderplaceholder.h"
#include "shellext/host/exceptionbarrier.h"

ShellFileIcon::ShellFileIcon() noexcept { AcquireGdiplus(); }

ShellFileIcon::~ShellFileIcon() {
  // Before the GDI+ release: no cached bitmap may outlive the start-up it was made under.
  SwallowExceptions([]() { ClearIconCache(); });
  ReleaseGdiplus();
}

HRESULT STDMETHODCALLTYPE ShellFileIcon::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IExtractIconW)) {
    *ppv = static_cast<IExtractIconW*>(this);
  } else if (IsEqualIID(riid, IID_IPersistFile)) {
    *ppv = static_cast<IPersistFile*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ShellFileIcon::AddRef() { return ++refcount; }

ULONG STDMETHODCALLTYPE ShellFileIcon::Release() {
  uint32_t count = --refcount;
  if (count == 0) delete this;
  return count;
}

HRESULT STDMETHODCALLTYPE ShellFileIcon::GetClassID(CLSID*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ShellFileIcon::IsDirty() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ShellFileIcon::Save(LPCOLESTR, BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ShellFileIcon::SaveCompleted(LPCOLESTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ShellFileIcon::GetCurFile(LPOLESTR*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE ShellFileIcon::Load(LPCOLESTR name, DWORD) {
  if (name == nullptr) return E_POINTER;
  size_t length = 0;
  while (length < MAX_PATH - 1 && name[length] != L'\0') ++length;
  for (size_t i = 0; i < length; ++i) fileName[i] = name[i];
  fileName[length] = L'\0';
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShellFileIcon::GetIconLocation(UINT, PWSTR, UINT, int*, UINT* outFlags) {
  if (outFlags == nullptr) return E_POINTER;
  *outFlags = GIL_NOTFILENAME | GIL_DONTCACHE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ShellFileIcon::Extract(PCWSTR, UINT, HICON* large, HICON* small, UINT sizes) {
  return ComBarrier([&]() -> HRESULT {
    if (!IsPlaceholderPath(fileName)) return E_NOTIMPL;
    const std::wstring path(fileName);
    // Owned here until both are made, so a failure part way leaks neither.
    ScopedIcon largeIcon;
    ScopedIcon smallIcon;
    if (LOWORD(sizes) != HIWORD(sizes)) {
      if (large != nullptr) largeIcon.reset(RenderPlaceholderIcon(fileName, path, true));
      if (small != nullptr) smallIcon.reset(RenderPlaceholderIcon(fileName, path, false));
    } else if (large != nullptr) {
      // Both sizes alike: the small rendering in both handles.
      largeIcon.reset(RenderPlaceholderIcon(fileName, path, false));
      if (small != nullptr && largeIcon) smallIcon.reset(DuplicateIcon(nullptr, largeIcon.get()));
    } else if (small != nullptr) {
      smallIcon.reset(RenderPlaceholderIcon(fileName, path, false));
    }
    if (large != nullptr) *large = largeIcon.release();
    if (small != nullptr) *small = smallIcon.release();
    return S_OK;
  });
}
