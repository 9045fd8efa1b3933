// Drives an in-process COM server library the way its real callers do: regsvr32 (DllInstall,
// DllRegisterServer, DllUnregisterServer), Explorer (DllGetClassObject, then the factory's CreateInstance, or
// CoCreateInstance from the registration) and the application (GetExtVersion). Tests use it in their own
// process; the testhost program uses it in a fresh one.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>

#include <string>

// What a call returns when the library lacks the export it needs.
constexpr HRESULT kExportMissing = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

// One loaded library; unloaded when the object goes.
class ServerLibrary {
 public:
  ServerLibrary() = default;
  ~ServerLibrary() { Unload(); }
  ServerLibrary(const ServerLibrary&) = delete;
  ServerLibrary& operator=(const ServerLibrary&) = delete;

  // LoadLibraryW of path; false with the Windows error in LoadError() when it fails.
  bool Load(const std::wstring& path);
  void Unload();
  // Forgets the library without unloading it: it stays loaded until the process ends, as in Explorer, which
  // never unloads a library that may have started threads of its own.
  void KeepLoaded() { module_ = nullptr; }
  bool Loaded() const { return module_ != nullptr; }
  DWORD LoadError() const { return loadError_; }
  HMODULE Module() const { return module_; }

  // DllInstall(install, commandLine); commandLine may be null.
  HRESULT Install(bool install, const wchar_t* commandLine) const;
  HRESULT RegisterServer() const;    // DllRegisterServer
  HRESULT UnregisterServer() const;  // DllUnregisterServer
  HRESULT GetExtVersion(DWORD* version) const;
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
  // DllGetClassObject for IClassFactory, then CreateInstance(no outer object, iid); the factory is released.
  HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object) const;

 private:
  FARPROC Export(const char* name) const;

  HMODULE module_ = nullptr;
  DWORD loadError_ = 0;
};

// CoCreateInstance(clsid, no outer object, CLSCTX_INPROC_SERVER, iid): the registry decides which file.
HRESULT CoCreateInProcess(REFCLSID clsid, REFIID iid, void** object);

// A CLSID or IID from its braced text, or an interface from its name (IUnknown, IClassFactory,
// IClassFactory2, IShellIconOverlayIdentifier, IContextMenu, IShellExtInit, IExtractIconW, IPersistFile).
bool ParseGuid(const std::wstring& text, GUID* guid);

// "0x%08X" of an HRESULT, the form every testhost line uses.
std::string HresultText(HRESULT hr);
