// The exports that both libraries share. DllMain lives here with the others so that the linker takes it
// from this library together with them.
#include "core/stdafx.h"

#include "shellext/host/dllexports.h"

#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ModuleInstance = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    SwallowExceptions([] { DestroyLogger(); });
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, PCWSTR pszCmdLine) {
  return ComBarrier([&]() -> HRESULT {
    if (IsMachineWideCommandLine(pszCmdLine)) RegistryRoot = HKEY_LOCAL_MACHINE;
    bool done = bInstall ? InstallServer() : UninstallServer();
    return done ? S_OK : E_FAIL;
  });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return S_OK; }

extern "C" HRESULT STDAPICALLTYPE GetExtVersion(DWORD* version) {
  // A null pointer would crash the caller's process; refuse it instead.
  if (version == nullptr) return E_POINTER;
  *version = 2;
  return S_OK;
}
