#include "core/stdafx.h"

#include "tools/testhost/menusteps.h"

#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "tests/common/drophandle.h"
#include "tests/common/globalblock.h"
#include "tests/common/guardedmemory.h"
#include "tests/common/iconpixels.h"
#include "tools/testhost/comobject.h"
#include "tools/testhost/hostprocess.h"

namespace {

struct PidlDeleter {
  void operator()(ITEMIDLIST* pidl) const noexcept { CoTaskMemFree(pidl); }
};
using ScopedPidl = std::unique_ptr<ITEMIDLIST, PidlDeleter>;

// What the data objects of ours have handed out and had back, over the whole run.
DataObjectCounts counts;

// The owner of one medium handed out (its pUnkForRelease): ReleaseStgMedium releases it instead of freeing the
// block, so the release is counted; the block goes with the owner.
class MediumOwner : public TestComObject<IUnknown, &IID_IUnknown> {
 public:
  explicit MediumOwner(HGLOBAL block) : block_(block) {}
  ~MediumOwner() override { ++counts.mediaReleased; }

 private:
  GlobalBlock block_;
};

class DropDataObject : public TestComObject<IDataObject, &IID_IDataObject> {
 public:
  explicit DropDataObject(const DropBlockPlan& plan) : plan_(plan) { ++counts.live; }
  ~DropDataObject() override { --counts.live; }

  // Each request gets a block of its own, with an owner that counts its release.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (!plan_.offerDrop || format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0) return DV_E_FORMATETC;
    HGLOBAL block = nullptr;
    if (plan_.guarded) {
      GuardedGlobalBlock guarded(plan_.bytes.size() + sizeof(DROPFILES));
      if (!guarded.Valid()) return E_OUTOFMEMORY;
      // The list at the block's very end: a read beyond it faults.
      guarded.PutAtStart(DropBlockBytes(static_cast<uint32_t>(guarded.size() - plan_.bytes.size()), plan_.wide, ""));
      guarded.PutAtEnd(plan_.bytes);
      block = guarded.release();
    } else {
      block = DropHandle(plan_.bytes).release();
    }
    if (block == nullptr) return E_OUTOFMEMORY;
    *medium = STGMEDIUM{};
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = new MediumOwner(block);
    ++counts.mediaHanded;
    return plan_.getDataResult;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return plan_.offerDrop && format != nullptr && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  DropBlockPlan plan_;
};

std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::string BitmapText(HBITMAP bitmap) {
  if (bitmap == nullptr) return "none";
  BITMAP info = {};
  if (GetObjectW(bitmap, sizeof info, &info) == 0) return "invalid";
  const Pixels pixels = ReadGdiBitmapPixels(bitmap);
  const uint32_t middle = pixels.argb.empty() ? 0 : pixels.At(pixels.width / 2, pixels.height / 2);
  char text[64];
  std::snprintf(text, sizeof text, "%dx%dx%d:0x%08X", static_cast<int>(info.bmWidth), static_cast<int>(info.bmHeight),
                static_cast<int>(info.bmBitsPixel), static_cast<unsigned>(middle));
  return text;
}

LRESULT CALLBACK ShowWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    KillTimer(window, wparam);
    EndMenu();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

std::vector<std::wstring> SplitPaths(const std::wstring& paths) {
  std::vector<std::wstring> out;
  if (paths.empty()) return out;
  size_t at = 0;
  for (size_t bar; (bar = paths.find(L'|', at)) != std::wstring::npos; at = bar + 1) out.push_back(paths.substr(at, bar - at));
  out.push_back(paths.substr(at));
  return out;
}

HRESULT MakeShellDataObject(const std::wstring& paths, IDataObject** object) {
  *object = nullptr;
  const std::vector<std::wstring> items = SplitPaths(paths);
  if (items.empty()) return E_INVALIDARG;
  std::vector<ScopedPidl> absolute;
  bool oneParent = true;
  for (const std::wstring& item : items) {
    PIDLIST_ABSOLUTE pidl = nullptr;
    const HRESULT hr = SHParseDisplayName(item.c_str(), nullptr, &pidl, 0, nullptr);
    if (FAILED(hr)) return hr;
    absolute.emplace_back(pidl);
    oneParent = oneParent && ParentOf(item) == ParentOf(items[0]);
  }
  if (oneParent) {
    // What Explorer does for a selection in one folder view.
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD first = nullptr;
    HRESULT hr = SHBindToParent(absolute[0].get(), IID_IShellFolder, reinterpret_cast<void**>(&parent), &first);
    if (FAILED(hr)) return hr;
    std::vector<PCUITEMID_CHILD> children;
    for (const ScopedPidl& pidl : absolute) children.push_back(ILFindLastID(pidl.get()));
    hr = parent->GetUIObjectOf(nullptr, static_cast<UINT>(children.size()), children.data(), IID_IDataObject, nullptr,
                               reinterpret_cast<void**>(object));
    parent->Release();
    return hr;
  }
  // Items of several folders (a search result): Wine's shell renders no proper drop for those, so the
  // selection comes as a drop of our own.
  *object = MakeDropDataObject(paths, true);
  return S_OK;
}

IDataObject* MakeDropDataObject(const std::wstring& paths, bool offerDrop) {
  DropBlockPlan plan;
  plan.bytes = DropHandle(SplitPaths(paths)).Bytes();
  plan.offerDrop = offerDrop;
  return new DropDataObject(plan);
}

IDataObject* MakeDropDataObject(const DropBlockPlan& plan) { return new DropDataObject(plan); }

const DataObjectCounts& DataObjectsSoFar() { return counts; }

std::string DescribeMenu(HMENU menu) {
  MENUINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE;
  GetMenuInfo(menu, &info);
  char line[64];
  std::snprintf(line, sizeof line, "menustyle 0x%08X\n", static_cast<unsigned>(info.dwStyle));
  std::string out = line;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_STATE | MIIM_BITMAP | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 511;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    out += "item " + std::to_string(i) + " id=" + std::to_string(item.wID) +
           " grayed=" + std::to_string((item.fState & MFS_GRAYED) != 0 ? 1 : 0) + " bitmap=" + BitmapText(item.hbmpItem) +
           " text=" + ToUtf8(text) + "\n";
  }
  return out;
}

std::string ShowMenu(HMENU menu, unsigned showMs) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ShowWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TestHostMenuWindow";
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"testhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 420, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return "no window " + std::to_string(GetLastError());
  SetForegroundWindow(window);
  SetTimer(window, 1, showMs, nullptr);
  const DWORD start = GetTickCount();
  const BOOL shown = TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 20, 20, 0, window, nullptr);
  const DWORD error = GetLastError();
  const DWORD elapsed = GetTickCount() - start;
  DestroyWindow(window);
  return shown || elapsed + 100 >= showMs ? "ok" : "failed " + std::to_string(error) + " after " + std::to_string(elapsed) + " ms";
}
