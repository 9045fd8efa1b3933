// The COM class through which Explorer puts the application's commands into the context menu of files,
// shortcuts and folders: Initialize hands it the selection, QueryContextMenu adds the items, InvokeCommand
// sends the chosen one to the application, GetCommandString gives the help texts.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdint>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/host/classfactory.h"
#include "shellext/host/refcounted.h"

class ShellContextMenu : public IContextMenu, private IShellExtInit, private RefCountedObject {
 public:
  ShellContextMenu();
  ShellContextMenu(const ShellContextMenu&) = delete;
  ShellContextMenu& operator=(const ShellContextMenu&) = delete;

  // IUnknown (IUnknown itself is answered with the IShellExtInit part).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount_; }
  ULONG STDMETHODCALLTYPE Release() override;

  // IContextMenu
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                             UINT uFlags) override;
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* pici) override;
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR idCmd, UINT uType, UINT* reserved, CHAR* pszName,
                                             UINT cchMax) override;

  // Declared after the interface methods so that it takes the last slot of the IContextMenu part.
  virtual ~ShellContextMenu();

  // For tests: the menu's four bitmaps (null entries for those not made).
  const std::vector<ScopedBitmap>& Bitmaps() const { return bitmaps_; }

 private:
  // IShellExtInit
  HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) override;

  HRESULT Query(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT uFlags);
  void ReleaseMedium();

  uint32_t refCount_ = 0;
  // First among the fields, so that it is the last to go, also when the constructor throws after it.
  ScopedGdiplusUser gdiplusUser_;
  uint32_t fileCount_ = 0;
  STGMEDIUM medium_{};
  IDataObject* dataObject_ = nullptr;
  std::vector<ScopedBitmap> bitmaps_;
};

// The factory's maker for the class table of DllGetClassObject.
inline HRESULT MakeContextMenuFactory(REFIID riid, void** ppv) { return MakeClassFactory<ShellContextMenu>(riid, ppv); }
