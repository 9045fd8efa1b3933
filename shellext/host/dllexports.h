// The exports that both libraries share; DllGetClassObject is each library's own (see classfactory.h).
// DllUnregisterServer is DllRegisterServer exported under a second name (see the libraries' .def files).
#pragma once

#include "core/stdafx.h"

#include <objbase.h>

// Keeps the module handle at process attach; destroys the logger at process detach. Always TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Registration: bInstall non-zero installs (unregisters first), zero unregisters. The command line "S"
// selects HKEY_LOCAL_MACHINE as RegistryRoot for the rest of the process. S_OK, or E_FAIL when a key
// cannot be created.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, PCWSTR pszCmdLine);

// Does nothing and returns S_OK; registration is DllInstall's.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer();

// Stores 2 in *version and returns S_OK.
extern "C" HRESULT STDAPICALLTYPE GetExtVersion(DWORD* version);
