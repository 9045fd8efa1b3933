// The one class-factory template of both libraries, and the table-driven DllGetClassObject that each
// library's own export hands its class rows to.
#pragma once

#include "core/stdafx.h"

#include <objbase.h>

#include <cstddef>
#include <cstdint>

#include "shellext/host/clsid.h"
#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/refcounted.h"

// The factory of the COM class T. It answers IUnknown and IClassFactory only, refuses aggregation, and
// LockServer does nothing. CreateInstance constructs a T (reference count 0), asks it for riid, and
// destroys it at once when that fails; so T needs a default constructor, a QueryInterface that AddRefs
// what it hands out, and a destructor that is public or accessible to ClassFactory<T> (a friend).
template <typename T>
class ClassFactory : public IClassFactory, private RefCountedObject {
 public:
  ClassFactory() = default;
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount_; }

  ULONG STDMETHODCALLTYPE Release() override {
    uint32_t count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = ComBarrier([&]() -> HRESULT {
      if (outer != nullptr) return CLASS_E_NOAGGREGATION;
      T* object = new T();
      // Owned here until QueryInterface has handed it out, also when QueryInterface throws.
      struct Owner {
        T* object;
        ~Owner() { delete object; }
      } owner{object};
      HRESULT result = object->QueryInterface(riid, ppv);
      if (SUCCEEDED(result)) owner.object = nullptr;
      return result;
    });
    // Nothing handed out survives a failure.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  // Declared after the interface methods so that it takes the last slots.
  virtual ~ClassFactory() = default;

  // For tests: the factory's own reference count.
  uint32_t RefCount() const { return refCount_; }

 private:
  uint32_t refCount_ = 0;
};

// Makes a new ClassFactory<T> and asks it for riid; a factory that is refused is destroyed at once.
template <typename T>
HRESULT MakeClassFactory(REFIID riid, void** ppv) {
  ClassFactory<T>* factory = new ClassFactory<T>();
  HRESULT hr = factory->QueryInterface(riid, ppv);
  if (FAILED(hr)) delete factory;
  return hr;
}

// One row of a library's class table: the CLSID and the maker of its factory (MakeClassFactory<T>).
struct ClassRow {
  GUID clsid;
  HRESULT (*makeFactory)(REFIID riid, void** ppv);
};

// The process's first-call step: fills ModulePath (when still empty) and creates the Logger under
// LoggerLock (when there is none). Every caller, on any thread, returns only after the step is complete.
void RunFirstCallStep();

// The body of each library's DllGetClassObject: runs the first-call step, then hands out a new factory
// from the first row whose CLSID equals rclsid in all 16 bytes; CLASS_E_CLASSNOTAVAILABLE when none does.
// Exceptions end at this boundary (E_OUTOFMEMORY, E_FAIL) with *ppv null.
HRESULT ServeClassObject(const ClassRow* rows, size_t rowCount, REFCLSID rclsid, REFIID riid, void** ppv);

template <size_t N>
HRESULT ServeClassObject(const ClassRow (&rows)[N], REFCLSID rclsid, REFIID riid, void** ppv) {
  return ServeClassObject(rows, N, rclsid, riid, ppv);
}
