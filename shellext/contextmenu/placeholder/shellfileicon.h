// The icon handler of placeholder files. Explorer hands each object a path through IPersistFile::Load and asks
// IExtractIconW for the icons; placeholders (".qvph") get composed icons, every other file is declined so that
// Explorer uses its own icon.
#pragma once

#include "core/stdafx.h"

#include <objidl.h>
#include <shlobj.h>

#include <cstdint>

#include "shellext/host/refcounted.h"

class ShellFileIcon : public IPersistFile, public IExtractIconW, private RefCountedObject {
 public:
  // Counts itself in ObjectCount and as a GDI+ user.
  ShellFileIcon() noexcept;
  ShellFileIcon(const ShellFileIcon&) = delete;
  ShellFileIcon& operator=(const ShellFileIcon&) = delete;

  // IUnknown and IExtractIconW give the IExtractIconW part, IPersistFile the IPersistFile part; IUnknown is the
  // same pointer through either part. Nothing else, IPersist included.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  // Keeps the path, cut to 259 characters.
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, DWORD mode) override;
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR fileName) override;
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName) override;

  // GIL_NOTFILENAME | GIL_DONTCACHE for every file: Explorer calls Extract and renders each icon afresh.
  HRESULT STDMETHODCALLTYPE GetIconLocation(UINT flags, PWSTR iconFile, UINT cchMax, int* index,
                                            UINT* outFlags) override;
  // For a placeholder: the large and the small rendering when the two requested sizes differ, else the small
  // rendering and a duplicate of it. A null output pointer is not asked for: nothing is made or written for it.
  // E_NOTIMPL for any other file, the outputs untouched.
  HRESULT STDMETHODCALLTYPE Extract(PCWSTR file, UINT index, HICON* large, HICON* small, UINT sizes) override;

  // After the interface methods, so that it takes the last slots. Empties the icon cache of the whole process,
  // then gives up its GDI+ use.
  virtual ~ShellFileIcon();

  // The path of the last Load, for tests.
  const wchar_t* FileName() const { return fileName; }

 private:
  uint32_t refcount = 0;
  wchar_t fileName[MAX_PATH] = {};
};
