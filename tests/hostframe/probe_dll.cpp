#include "core/stdafx.h"

#include <shlobj.h>

#include <new>
#include <stdexcept>
#include <string>

#include "shellext/host/classfactory.h"
#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/registration.h"
#include "tests/hostframe/probe.h"

namespace {

bool EndsWith(const std::wstring& text, const wchar_t* suffix) {
  std::wstring end(suffix);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ProbeOverlay : public IShellIconOverlayIdentifier, private RefCountedObject {
 public:
  virtual ~ProbeOverlay() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellIconOverlayIdentifier)) return E_NOINTERFACE;
    *ppv = static_cast<IShellIconOverlayIdentifier*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

  HRESULT STDMETHODCALLTYPE IsMemberOf(LPCWSTR path, DWORD) override {
    return ComBarrierOkOrFalse([&]() -> HRESULT {
      std::wstring text = path == nullptr ? L"" : path;
      if (EndsWith(text, L".oom")) throw std::bad_alloc();
      if (EndsWith(text, L".throw")) throw std::runtime_error("probe");
      return EndsWith(text, L".yes") ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE GetOverlayInfo(LPWSTR file, int cchMax, int* index, DWORD* flags) override {
    return ComBarrier([&]() -> HRESULT {
      if (file == nullptr || index == nullptr || flags == nullptr) return E_POINTER;
      if (cchMax < 1) return E_INVALIDARG;
      lstrcpynW(file, ModulePath.c_str(), cchMax);
      *index = static_cast<int>(ObjectCount);
      *flags = ISIOI_ICONFILE | ISIOI_ICONINDEX;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPriority(int* priority) override {
    if (priority == nullptr) return E_POINTER;
    *priority = 0;
    return S_OK;
  }

 private:
  ULONG refCount_ = 0;
};

const RegistryEntry kEnd = {nullptr, L"", L"", REG_SZ, L"", L""};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  static const ClassRow rows[] = {{kProbeClsid, &MakeClassFactory<ProbeOverlay>}};
  return ServeClassObject(rows, rclsid, riid, ppv);
}

const RegistryEntry* GetRegistryEntries() {
  static const std::wstring path = GetRegisteredModulePath();
  static const std::wstring key = std::wstring(kProbeKey) + L"\\%s";
  static const std::wstring serverKey = key + L"\\InprocServer32";
  static const RegistryEntry userRows[] = {
      {HKEY_CURRENT_USER, key, L"", REG_SZ, L"Registration", L"user"},
      {HKEY_CURRENT_USER, serverKey, L"", REG_SZ, L"Registration", path},
      kEnd,
  };
  static const RegistryEntry machineRows[] = {
      {HKEY_LOCAL_MACHINE, key, L"", REG_SZ, L"Registration", L"machine"},
      {HKEY_LOCAL_MACHINE, serverKey, L"", REG_SZ, L"Registration", path},
      {HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\%s", L"", REG_SZ, kProbeClsidText, L"Hostframe probe"},
      {HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\%s\\InprocServer32", L"", REG_SZ, kProbeClsidText, path},
      {HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\%s\\InprocServer32", L"ThreadingModel", REG_SZ,
       kProbeClsidText, L"Apartment"},
      kEnd,
  };
  return RegistryRoot == HKEY_LOCAL_MACHINE ? machineRows : userRows;
}

bool UninstallServer() {
  std::wstring registration = std::wstring(kProbeKey) + L"\\Registration";
  RegDeleteKeyW(RegistryRoot, (registration + L"\\InprocServer32").c_str());
  RegDeleteKeyW(RegistryRoot, registration.c_str());
  RegDeleteKeyW(RegistryRoot, kProbeKey);
  if (RegistryRoot == HKEY_LOCAL_MACHINE) {
    std::wstring clsidKey = std::wstring(L"Software\\Classes\\CLSID\\") + kProbeClsidText;
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (clsidKey + L"\\InprocServer32").c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, clsidKey.c_str());
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}

const wchar_t* GetLogFileName() { return kProbeLogName; }
