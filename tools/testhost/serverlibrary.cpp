#include "core/stdafx.h"

#include "tools/testhost/serverlibrary.h"

#include <shlobj.h>

#include <cstdio>
#include <cwchar>

namespace {

using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, PCWSTR);
using NoArgumentFn = HRESULT(STDAPICALLTYPE*)();
using GetExtVersionFn = HRESULT(STDAPICALLTYPE*)(DWORD*);
using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

template <typename Fn>
Fn As(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

struct NamedInterface {
  const wchar_t* name;
  const IID* iid;
};

const NamedInterface kInterfaces[] = {
    {L"IUnknown", &IID_IUnknown},
    {L"IClassFactory", &IID_IClassFactory},
    {L"IClassFactory2", &IID_IClassFactory2},
    {L"IShellIconOverlayIdentifier", &IID_IShellIconOverlayIdentifier},
    {L"IContextMenu", &IID_IContextMenu},
    {L"IShellExtInit", &IID_IShellExtInit},
    {L"IExtractIconW", &IID_IExtractIconW},
    {L"IPersistFile", &IID_IPersistFile},
};

}  // namespace

bool ServerLibrary::Load(const std::wstring& path) {
  Unload();
  module_ = LoadLibraryW(path.c_str());
  loadError_ = module_ == nullptr ? GetLastError() : 0;
  return module_ != nullptr;
}

void ServerLibrary::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
}

FARPROC ServerLibrary::Export(const char* name) const {
  return module_ == nullptr ? nullptr : GetProcAddress(module_, name);
}

HRESULT ServerLibrary::Install(bool install, const wchar_t* commandLine) const {
  auto fn = As<DllInstallFn>(Export("DllInstall"));
  return fn == nullptr ? kExportMissing : fn(install ? TRUE : FALSE, commandLine);
}

HRESULT ServerLibrary::RegisterServer() const {
  auto fn = As<NoArgumentFn>(Export("DllRegisterServer"));
  return fn == nullptr ? kExportMissing : fn();
}

HRESULT ServerLibrary::UnregisterServer() const {
  auto fn = As<NoArgumentFn>(Export("DllUnregisterServer"));
  return fn == nullptr ? kExportMissing : fn();
}

HRESULT ServerLibrary::GetExtVersion(DWORD* version) const {
  auto fn = As<GetExtVersionFn>(Export("GetExtVersion"));
  return fn == nullptr ? kExportMissing : fn(version);
}

HRESULT ServerLibrary::GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
  *object = nullptr;
  auto fn = As<DllGetClassObjectFn>(Export("DllGetClassObject"));
  return fn == nullptr ? kExportMissing : fn(clsid, iid, object);
}

HRESULT ServerLibrary::CreateInstance(REFCLSID clsid, REFIID iid, void** object) const {
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, object);
  factory->Release();
  return hr;
}

HRESULT CoCreateInProcess(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

bool ParseGuid(const std::wstring& text, GUID* guid) {
  for (const NamedInterface& named : kInterfaces) {
    if (text == named.name) {
      *guid = *named.iid;
      return true;
    }
  }
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  return SUCCEEDED(CLSIDFromString(text.c_str(), guid));
}

std::string HresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
  return text;
}
