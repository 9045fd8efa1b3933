// Temporary exports so both DLLs link; the host's COM frame replaces this file.
#include "core/stdafx.h"

#include <objbase.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return S_OK; }
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL, LPCWSTR) { return S_OK; }
extern "C" HRESULT STDAPICALLTYPE GetExtVersion(DWORD* version) {
  if (version) *version = 2;
  return S_OK;
}
