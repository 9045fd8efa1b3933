// The IUnknown part of the COM objects that testhost and the tools built on it hand to a library: one
// interface besides IUnknown, a plain reference count starting at 1, deleted at the last Release.
#pragma once

#include "core/stdafx.h"

template <class Interface, const IID* InterfaceId>
class TestComObject : public Interface {
 public:
  TestComObject() = default;
  virtual ~TestComObject() = default;
  TestComObject(const TestComObject&) = delete;
  TestComObject& operator=(const TestComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, *InterfaceId)) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG count = --refs_;
    if (count == 0) delete this;
    return count;
  }

 private:
  ULONG refs_ = 1;
};
