// The context-menu library's class table, and the name of its log file.
#include "core/stdafx.h"

#include <objbase.h>

#include "shellext/host/classfactory.h"
#include "shellext/host/logger.h"

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ServeClassObject(nullptr, 0, rclsid, riid, ppv);
}

const wchar_t* GetLogFileName() { return L"ShellExtCM.log"; }
