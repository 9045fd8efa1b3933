// The overlay library's class table: one CLSID per overlay identifier.
#include "core/stdafx.h"

#include <objbase.h>

#include "shellext/host/classfactory.h"
#include "shellext/host/clsid.h"
#include "shellext/overlay/overlayicons.h"

namespace {

const ClassRow kClassRows[] = {
    {ClsidOf(ClsidIndex::RWFolderOverlay), MakeClassFactory<ShellRWFolderOverlayIcon>},
    {ClsidOf(ClsidIndex::ROFolderOverlay), MakeClassFactory<ShellROFolderOverlayIcon>},
    {ClsidOf(ClsidIndex::DoneOverlay), MakeClassFactory<ShellDoneOverlayIcon>},
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ServeClassObject(kClassRows, rclsid, riid, ppv);
}
