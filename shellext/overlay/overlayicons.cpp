#include "core/stdafx.h"

#include "shellext/overlay/overlayicons.h"

#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/refcounted.h"
#include "shellext/host/statelookup.h"
#include "shellext/overlay/overlayrules.h"

namespace {

// Icon positions of the pictures among the library's icons (and indexes into IconFileNames).
constexpr int32_t kDoneIcon = 0;
constexpr int32_t kReadOnlyIcon = 2;
constexpr int32_t kReadWriteIcon = 3;
// The done overlay has no folder type of its own; the value is kept but never compared.
constexpr int32_t kDoneFolderType = 4;

}  // namespace

IconOverlayBase::IconOverlayBase(int32_t icon, int32_t type) : iconIndex(icon), folderType(type) {
  CountObjectCreated();
}

IconOverlayBase::~IconOverlayBase() { CountObjectDestroyed(); }

HRESULT STDMETHODCALLTYPE IconOverlayBase::QueryInterface(REFIID riid, void** ppv) {
  return ComBarrier([&]() -> HRESULT {
    Log(L"IconOverlayBase::QueryInterface");
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellIconOverlayIdentifier)) {
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IShellIconOverlayIdentifier*>(this);
    AddRef();
    return S_OK;
  });
}

// AddRef and Release only count and delete; the destructor cannot throw, so they need no barrier.
ULONG STDMETHODCALLTYPE IconOverlayBase::AddRef() { return ++refCount; }

ULONG STDMETHODCALLTYPE IconOverlayBase::Release() {
  const uint32_t count = --refCount;
  if (count == 0) delete this;
  return count;
}

HRESULT STDMETHODCALLTYPE IconOverlayBase::IsMemberOf(PCWSTR path, DWORD) {
  return ComBarrierOkOrFalse([&] { return IsFolderOverlayMember(path, folderType) ? S_OK : S_FALSE; });
}

HRESULT STDMETHODCALLTYPE IconOverlayBase::GetOverlayInfo(PWSTR iconFile, int cchMax, int* index, DWORD* flags) {
  return ComBarrier([&] { return WriteOverlayInfo(ModulePath, iconIndex, iconFile, cchMax, index, flags); });
}

HRESULT STDMETHODCALLTYPE IconOverlayBase::GetPriority(int* priority) {
  return ComBarrier([&]() -> HRESULT {
    if (priority == nullptr) return E_POINTER;
    *priority = 0;
    return S_OK;
  });
}

ShellRWFolderOverlayIcon::ShellRWFolderOverlayIcon()
    : IconOverlayBase(kReadWriteIcon, static_cast<int32_t>(SharedFolderType::ReadWrite)) {}

ShellROFolderOverlayIcon::ShellROFolderOverlayIcon()
    : IconOverlayBase(kReadOnlyIcon, static_cast<int32_t>(SharedFolderType::ReadOnly)) {}

ShellDoneOverlayIcon::ShellDoneOverlayIcon() : IconOverlayBase(kDoneIcon, kDoneFolderType) {}

HRESULT STDMETHODCALLTYPE ShellDoneOverlayIcon::IsMemberOf(PCWSTR path, DWORD) {
  return ComBarrierOkOrFalse([&] { return IsDoneOverlayMember(path) ? S_OK : S_FALSE; });
}
