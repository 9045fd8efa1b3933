#include "core/stdafx.h"

#include "tools/menu_bench/librarycalls.h"

#include <shellapi.h>

#include <set>

#include "tests/common/calltrace.h"
#include "tools/testhost/comobject.h"

namespace {

bool recording = false;
CallCount extra;
std::set<HANDLE> mutexes;  // opened while recording: their closes are counted
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
CloseHandleFn nextCloseHandle = &CloseHandle;  // the call recorder's own redirection, which records file closes

void Count(MenuCall call) {
  if (recording) extra.Add(call);
}

UINT WINAPI HookDragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  Count(MenuCall::DragQueryFile);
  return DragQueryFileW(drop, index, buffer, size);
}

LPVOID WINAPI HookGlobalLock(HGLOBAL block) {
  Count(MenuCall::GlobalLock);
  return GlobalLock(block);
}

SIZE_T WINAPI HookGlobalSize(HGLOBAL block) {
  Count(MenuCall::GlobalSize);
  return GlobalSize(block);
}

BOOL WINAPI HookGlobalUnlock(HGLOBAL block) {
  Count(MenuCall::GlobalUnlock);
  return GlobalUnlock(block);
}

HANDLE WINAPI HookOpenMutexW(DWORD access, BOOL inherit, LPCWSTR name) {
  HANDLE mutex = OpenMutexW(access, inherit, name);
  if (recording) {
    extra.Add(MenuCall::OpenMutex);
    if (mutex != nullptr) mutexes.insert(mutex);
  }
  return mutex;
}

BOOL WINAPI HookCloseHandle(HANDLE h) {
  if (recording && mutexes.erase(h) != 0) extra.Add(MenuCall::CloseMutex);
  return nextCloseHandle(h);
}

BOOL WINAPI HookInsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Count(MenuCall::InsertMenu);
  return InsertMenuW(menu, position, flags, id, text);
}

BOOL WINAPI HookSetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  Count(MenuCall::ItemBitmap);
  return SetMenuItemInfoW(menu, item, byPosition, info);
}

BOOL WINAPI HookSetMenuInfo(HMENU menu, LPCMENUINFO info) {
  Count(MenuCall::MenuStyle);
  return SetMenuInfo(menu, info);
}

void WINAPI HookReleaseStgMedium(LPSTGMEDIUM medium) {
  Count(MenuCall::ReleaseMedium);
  ReleaseStgMedium(medium);
}

MenuCall FromTrace(TracedCall::Kind kind) {
  switch (kind) {
    case TracedCall::kAttributes: return MenuCall::Attributes;
    case TracedCall::kOpen: return MenuCall::Open;
    case TracedCall::kRead: return MenuCall::Read;
    case TracedCall::kSize: return MenuCall::Size;
    case TracedCall::kClose: return MenuCall::CloseFile;
    case TracedCall::kRegOpen: return MenuCall::RegOpen;
    case TracedCall::kRegQuery: return MenuCall::RegQuery;
    case TracedCall::kRegClose: return MenuCall::RegClose;
    case TracedCall::kUserName: return MenuCall::UserName;
    default: return MenuCall::Other;
  }
}

class CountingDataObject : public TestComObject<IDataObject, &IID_IDataObject> {
 public:
  explicit CountingDataObject(IDataObject* inner) : inner_(inner) { inner_->AddRef(); }
  ~CountingDataObject() override { inner_->Release(); }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    Count(MenuCall::GetData);
    return inner_->GetData(format, medium);
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override {
    return inner_->GetDataHere(format, medium);
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override { return inner_->QueryGetData(format); }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    return inner_->GetCanonicalFormatEtc(in, out);
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    return inner_->SetData(format, medium, release);
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    return inner_->EnumFormatEtc(direction, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* id) override {
    return inner_->DAdvise(format, flags, sink, id);
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD id) override { return inner_->DUnadvise(id); }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override { return inner_->EnumDAdvise(out); }

 private:
  IDataObject* inner_;
};

template <typename Fn>
std::unique_ptr<ScopedImportRedirect> Redirect(HMODULE module, const char* name, Fn hook, Fn real) {
  return std::unique_ptr<ScopedImportRedirect>(new ScopedImportRedirect(module, name, hook, real));
}

}  // namespace

LibraryCalls::LibraryCalls(HMODULE library) : library_(library) {
  ok_ = CallTrace::Install(library);
  // CloseHandle last but one: its redirection hands on to the call recorder's, which is in the slot now.
  redirects_.push_back(Redirect(library, "DragQueryFileW", &HookDragQueryFileW, &DragQueryFileW));
  redirects_.push_back(Redirect(library, "GlobalLock", &HookGlobalLock, &GlobalLock));
  redirects_.push_back(Redirect(library, "GlobalSize", &HookGlobalSize, &GlobalSize));
  redirects_.push_back(Redirect(library, "GlobalUnlock", &HookGlobalUnlock, &GlobalUnlock));
  redirects_.push_back(Redirect(library, "OpenMutexW", &HookOpenMutexW, &OpenMutexW));
  redirects_.push_back(Redirect(library, "InsertMenuW", &HookInsertMenuW, &InsertMenuW));
  redirects_.push_back(Redirect(library, "SetMenuItemInfoW", &HookSetMenuItemInfoW, &SetMenuItemInfoW));
  redirects_.push_back(Redirect(library, "SetMenuInfo", &HookSetMenuInfo, &SetMenuInfo));
  redirects_.push_back(Redirect(library, "ReleaseStgMedium", &HookReleaseStgMedium, &ReleaseStgMedium));
  redirects_.push_back(Redirect(library, "CloseHandle", &HookCloseHandle, &CloseHandle));
  nextCloseHandle = redirects_.back()->Original<CloseHandleFn>();
  for (const auto& r : redirects_) ok_ = ok_ || r->Installed();
}

LibraryCalls::~LibraryCalls() {
  // Newest first, so that CloseHandle's slot gets the call recorder's redirection back before that goes too.
  while (!redirects_.empty()) redirects_.pop_back();
  nextCloseHandle = &CloseHandle;
  CallTrace::Uninstall(library_);
}

void LibraryCalls::Start() {
  extra = CallCount();
  mutexes.clear();
  CallTrace::Start();
  recording = true;
}

CallCount LibraryCalls::Stop() {
  recording = false;
  const std::vector<TracedCall> trace = CallTrace::Stop();
  CallCount counts = extra;
  for (const TracedCall& call : trace) counts.Add(FromTrace(call.kind));
  return counts;
}

IDataObject* MakeCountingDataObject(IDataObject* inner) { return new CountingDataObject(inner); }
