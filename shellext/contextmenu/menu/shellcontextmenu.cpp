#include "core/stdafx.h"

#include "shellext/contextmenu/menu/shellcontextmenu.h"

#include <shellapi.h>

#include <string>

#include "shellext/contextmenu/bitmaps/menubitmaps.h"
#include "shellext/contextmenu/commands/installscope.h"
#include "shellext/contextmenu/commands/pipename.h"
#include "shellext/contextmenu/commands/sendcommand.h"
#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/contextmenu/menu/contextmenuitem.h"
#include "shellext/contextmenu/menu/droplist.h"
#include "shellext/contextmenu/menu/selection.h"
#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/onetimestep.h"

namespace {

// The texts are loaded by the first menu of the process. Menus are made on several Explorer threads: the
// others wait until the texts are complete rather than read them while they are written.
OneTimeStep TextsLoaded;

// Copies text into a caller's buffer of cchMax elements, cut to cchMax - 1 and ended with a NUL; nothing is
// written beyond the buffer, and nothing at all into a buffer of no elements.
template <typename Char>
void CopyCut(Char* buffer, const std::basic_string<Char>& text, UINT cchMax) {
  if (cchMax == 0) return;
  const size_t length = text.size() < cchMax - 1 ? text.size() : cchMax - 1;
  text.copy(buffer, length);
  buffer[length] = Char(0);
}

}  // namespace

ShellContextMenu::ShellContextMenu() {
  LoadMenuBitmaps(bitmaps_);
  TextsLoaded.Run([] {
    InitTextTable();
    for (ContextMenuItem* item : MenuItems) item->LoadText();
  });
  if (GetInstallScope() == InstallScope::Unknown) DecideInstallScope();
}

ShellContextMenu::~ShellContextMenu() {
  if (dataObject_ != nullptr) dataObject_->Release();
  dataObject_ = nullptr;
  ReleaseMedium();
  bitmaps_.clear();
  // Then gdiplusUser_ (ReleaseGdiplus) and the RefCountedObject step, in that order.
}

HRESULT ShellContextMenu::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IContextMenu)) {
    *ppv = static_cast<IContextMenu*>(this);
  } else if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellExtInit)) {
    *ppv = static_cast<IShellExtInit*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ShellContextMenu::Release() {
  const uint32_t count = --refCount_;
  if (count == 0) delete this;
  return count;
}

HRESULT ShellContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* pdtobj, HKEY) {
  if (dataObject_ != nullptr) dataObject_->Release();
  dataObject_ = pdtobj;
  if (dataObject_ != nullptr) dataObject_->AddRef();
  return S_OK;
}

void ShellContextMenu::ReleaseMedium() {
  if (medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
  medium_ = STGMEDIUM{};
}

HRESULT ShellContextMenu::QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT, UINT uFlags) {
  return ComBarrier([&] { return Query(hmenu, indexMenu, idCmdFirst, uFlags); });
}

HRESULT ShellContextMenu::Query(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT uFlags) {
  Log(L"Called context menu");
  if ((uFlags & CMF_VERBSONLY) != 0) {
    Log(L"Skip shortcut target");
    return E_NOTIMPL;
  }
  ReleaseMedium();
  fileCount_ = 0;
  if (dataObject_ == nullptr) {
    // Explorer always initialises first; a caller that did not gets no menu rather than a crash.
    Log(L"Context menu: no data object");
    return E_NOTIMPL;
  }
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  const HRESULT got = dataObject_->GetData(&format, &medium_);
  if (FAILED(got) || medium_.hGlobal == nullptr) {
    // mh tells whether a handle came back, also from a GetData that failed; that medium is not ours: it is
    // neither read nor released.
    Log(L"Context menu: GetData failed (%lx); mh : %d", static_cast<unsigned long>(got),
        medium_.hGlobal != nullptr ? 1 : 0);
    if (FAILED(got)) medium_ = STGMEDIUM{};
    return E_NOTIMPL;
  }
  // Only a global memory block is a drop handle; anything else the data object gave back is not ours to read.
  if (medium_.tymed != TYMED_HGLOBAL) {
    Log(L"Context menu: GetData failed (%lx); mh : %d", static_cast<unsigned long>(got), 0);
    return E_NOTIMPL;
  }
  // The block is read once, here, and only within its size: a malformed one is refused as no selection at all.
  DropList selection;
  if (!ReadDropBlock(medium_.hGlobal, selection)) {
    Log(L"Context menu: GetData failed (%lx); mh : %d", static_cast<unsigned long>(got), 1);
    ReleaseMedium();
    return E_NOTIMPL;
  }
  fileCount_ = static_cast<uint32_t>(selection.Count());

  const InstallScope scope = GetInstallScope();
  if (GetCommandPipeName(scope).empty() && scope != InstallScope::User) {
    Log(L"Context menu: menu will not be shown. No pipe and scope isn't USER");
    return E_NOTIMPL;
  }

  const SelectionState state = ExamineSelection(selection);
  const bool shareEnabled = IsFileSharingEnabled(RegistryRoot);
  if (!shareEnabled) Log(L"File sharing is disabled");
  UINT position = indexMenu;
  for (const MenuEntry& entry : ChooseMenuItems(state, shareEnabled)) {
    Log(entry.item->addedLogLine);
    InsertMenuW(hmenu, position, MF_BYPOSITION | (entry.greyed ? MF_GRAYED : MF_STRING),
                idCmdFirst + entry.item->commandOffset, entry.item->text.c_str());
    SetMenuItemBitmap(bitmaps_, hmenu, position, entry.item->bitmapIndex);
    ++position;
  }
  // Outside a selective folder of this user only the share item can have been added: the reason follows it.
  if (!state.inFolder || !state.selective || !state.owner) {
    Log(L"Selective Pemrick: inPemrickFolder(%d) isSelectiveFolder(%d) isOwner(%d)", state.inFolder ? 1 : 0,
        state.selective ? 1 : 0, state.owner ? 1 : 0);
  }
  Log(L"End of menu handler");
  return MAKE_HRESULT(SEVERITY_SUCCESS, 0, NextCommandOffset);
}

HRESULT ShellContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* pici) {
  if (pici == nullptr) return E_INVALIDARG;
  return ComBarrier([&] {
    const ContextMenuItem* item = FindMenuItem(reinterpret_cast<UINT_PTR>(pici->lpVerb));
    if (item == nullptr) return E_INVALIDARG;
    return SendCommand(fileCount_, static_cast<HDROP>(medium_.hGlobal), item->action);
  });
}

HRESULT ShellContextMenu::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, CHAR* pszName, UINT cchMax) {
  const ContextMenuItem* item = FindMenuItem(idCmd);
  if (item == nullptr) return E_INVALIDARG;
  if (uType != GCS_HELPTEXTA && uType != GCS_HELPTEXTW) return E_INVALIDARG;
  // No buffer to write into: refused rather than answered with nothing.
  if (pszName == nullptr || cchMax == 0) return E_INVALIDARG;
  if (uType == GCS_HELPTEXTA) {
    CopyCut(pszName, item->utf8Text, cchMax);
  } else {
    CopyCut(reinterpret_cast<wchar_t*>(pszName), item->text, cchMax);
  }
  return S_OK;
}
