// The three icon overlay identifiers that Explorer asks, for every item it shows, whether the item gets
// their badge. Each object holds only its reference count and two constants; the answers come from the free
// functions of overlayrules.h.
#pragma once

#include "core/stdafx.h"

#include <shlobj.h>

#include <cstdint>

// The reference count of an overlay identifier: plain increments, since an object is used on the thread of
// its apartment.
class RefCounter {
 protected:
  uint32_t refCount = 0;
};

// Answers IUnknown and IShellIconOverlayIdentifier. Every object counts itself in ObjectCount while it lives.
class IconOverlayBase : public IShellIconOverlayIdentifier, protected RefCounter {
 public:
  IconOverlayBase(const IconOverlayBase&) = delete;
  IconOverlayBase& operator=(const IconOverlayBase&) = delete;

  // Logs "IconOverlayBase::QueryInterface" at every call.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // The folder rule for folderType; S_OK for a member, S_FALSE otherwise, never another value. The attributes
  // Explorer passes are not trusted: every test is made afresh on the path.
  HRESULT STDMETHODCALLTYPE IsMemberOf(PCWSTR path, DWORD attributes) override;
  // The icon file beside the library, or the library itself at position iconIndex (see WriteOverlayInfo).
  HRESULT STDMETHODCALLTYPE GetOverlayInfo(PWSTR iconFile, int cchMax, int* index, DWORD* flags) override;
  // 0, the highest priority, for all three overlays.
  HRESULT STDMETHODCALLTYPE GetPriority(int* priority) override;

  // After the interface methods, so that it takes the last slots.
  virtual ~IconOverlayBase();

 protected:
  IconOverlayBase(int32_t iconIndex, int32_t folderType);

  int32_t iconIndex;   // index into IconFileNames and position of the picture among the library's icons
  int32_t folderType;  // the SharedFolderType the folder rule requires
};

// The root of a read-write synchronised folder of the current user.
class ShellRWFolderOverlayIcon : public IconOverlayBase {
 public:
  ShellRWFolderOverlayIcon();
};

// The root of a read-only synchronised folder of the current user.
class ShellROFolderOverlayIcon : public IconOverlayBase {
 public:
  ShellROFolderOverlayIcon();
};

// Every file on disk (not a placeholder) inside a selectively synchronised folder of the current user.
class ShellDoneOverlayIcon : public IconOverlayBase {
 public:
  ShellDoneOverlayIcon();
  // The done rule instead of the folder rule.
  HRESULT STDMETHODCALLTYPE IsMemberOf(PCWSTR path, DWORD attributes) override;
};
