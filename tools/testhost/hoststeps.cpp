/*
 * Runs a list of named steps against a COM library in one process and writes a line of text for
 * their results. RunHostSteps enters a single-threaded apartment and creates a StepRunner, whose
 * Run looks up each name in the table from Steps, cuts off its arguments and calls its function.
 * The steps share the loaded library, one current object and the menu of the last query, so their
 * order matters: load before create, create before query, query before show. Text gathers in the
 * caller's string and goes out after each step if there is an emit function.
 */
#include "core/stdafx.h"

#include "tools/testhost/hoststeps.h"

#include <shlobj.h>

#include <cwchar>
#include <functional>
#include <map>
#include <memory>

#include "tests/common/drophandle.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/librarythreads.h"
#include "tools/testhost/menusteps.h"
#include "tools/testhost/regdump.h"
#include "tools/testhost/serverlibrary.h"

namespace {

// How long the end of a run, or an unload, waits for the library's own threads (a command on its way).
constexpr DWORD kThreadsEndMs = 30000;

// Owns what the steps leave for one another: the library, a reference to the current object and
// the menu. It cannot be copied, since two runners would then release the same object and destroy
// the same menu.
class StepRunner {
 public:
  StepRunner(std::string& out, void (*emit)(const std::string&)) : out_(out), emit_(emit) {}
  // Cleans up after a run that stopped early as well as after a complete one. It may take as long
  // as the wait for the library's threads.
  ~StepRunner() { UnloadLibrary(); }
  StepRunner(const StepRunner&) = delete;
  StepRunner& operator=(const StepRunner&) = delete;

  int Run(const std::vector<std::wstring>& args);

 private:
  struct Step {
    // Run cuts off exactly this many arguments, so a step cannot have optional ones; "@null" and
    // empty arguments stand in for them.
    size_t argumentCount;
    std::function<bool(const std::vector<std::wstring>&)> run;  // false: the run stops with status 2
  };

  void Line(const std::string& text) { out_ += text + "\n"; }
  // The result is false in every case, so that a step can print its error and stop the run with
  // one return statement.
  bool Fail(const std::string& text) {
    Line("error " + text);
    return false;
  }
  bool NeedLibrary() { return library_.Loaded() ? true : Fail("no library loaded"); }
  // On success the step owns an extra reference and must release it; object_ keeps its own and
  // stays the current object.
  bool NeedOverlay(IShellIconOverlayIdentifier** overlay) {
    if (object_ == nullptr) return Fail("no current object");
    if (FAILED(object_->QueryInterface(IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(overlay)))) {
      return Fail("current object has no IShellIconOverlayIdentifier");
    }
    return true;
  }
  // The current object's interface iid (released by the caller); false with an error line without one.
  template <typename Interface>
  bool NeedInterface(REFIID iid, const char* name, Interface** result) {
    if (object_ == nullptr) return Fail("no current object");
    if (FAILED(object_->QueryInterface(iid, reinterpret_cast<void**>(result)))) {
      return Fail(std::string("current object has no ") + name);
    }
    return true;
  }
  // Takes over the caller's reference to data and gives it up on both paths, so a step can pass a
  // newly made data object straight in. Null is allowed and reaches the handler as null. After the
  // call only references held elsewhere, such as by the handler, keep the data object alive.
  bool Initialize(IDataObject* data) {
    IShellExtInit* init = nullptr;
    if (!NeedInterface(IID_IShellExtInit, "IShellExtInit", &init)) {
      if (data != nullptr) data->Release();
      return false;
    }
    HRESULT hr = init->Initialize(nullptr, data, nullptr);
    init->Release();
    if (data != nullptr) data->Release();
    Line("initialize " + HresultText(hr));
    return true;
  }
  // Explorer outlives a command; this process would end the library's threads with it, so it lets them end
  // first. A library whose threads run on (or cannot be watched, after a command) stays loaded.
  void UnloadLibrary() {
    // The object goes before the library because its Release is code inside that library; once the
    // library is unmapped, the call would jump into freed memory. With nothing loaded, these calls
    // find null members and do nothing, so load can call this method the first time too.
    DestroyHostMenu();
    ReleaseObject();
    if (threads_ != nullptr) {
      // WaitEnded gives the number of threads still running. KeepLoaded has to come before Unload
      // below, as a thread whose code is unmapped would crash the process. Missing observation
      // counts only after an invoke, the one step that sets invoked_.
      if (threads_->WaitEnded(kThreadsEndMs) != 0 || (invoked_ && !threads_->Watching())) library_.KeepLoaded();
      threads_.reset();
    }
    // The flag belongs to the library that is going; the next one starts without it.
    invoked_ = false;
    library_.Unload();
  }
  void DestroyHostMenu() {
    if (menu_ != nullptr) DestroyMenu(menu_);
    // Cleared so that a later query, unload or the destructor does not destroy the same menu
    // twice.
    menu_ = nullptr;
  }
  void ReleaseObject() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }
  // Parses both texts before the library is called. The error line says which of the two was bad,
  // and the run stops, unlike after a failing HRESULT.
  bool ParseTwoGuids(const std::vector<std::wstring>& a, GUID* clsid, GUID* iid) {
    if (!ParseGuid(a[0], clsid)) return Fail("bad CLSID " + ToUtf8(a[0]));
    if (!ParseGuid(a[1], iid)) return Fail("bad IID " + ToUtf8(a[1]));
    return true;
  }
  // Takes over the reference in object. The new object already exists when the former one is
  // released, so both are alive for a moment. After a failing hr there is no current object, not
  // even the former one, yet the run goes on; a later step that needs an object then stops it. The
  // cast from void* holds because each COM interface starts with the methods of IUnknown.
  bool Keep(const char* name, HRESULT hr, void* object) {
    ReleaseObject();
    object_ = SUCCEEDED(hr) ? static_cast<IUnknown*>(object) : nullptr;
    Line(std::string(name) + " " + HresultText(hr));
    return true;
  }
  // A view of 0 adds no flag and so leaves the choice to the process: a 32-bit one sees the 32-bit
  // view. The tree is appended as it comes, without the line end that Line would add.
  bool Dump(const std::wstring& path, REGSAM view) {
    HKEY root = nullptr;
    std::wstring subkey;
    if (!ParseRegistryPath(path, &root, &subkey)) return Fail("bad registry path " + ToUtf8(path));
    out_ += ToUtf8(DumpRegistryTree(root, subkey, view));
    return true;
  }
  std::map<std::wstring, Step> Steps();

  // Without an emit function the text of all steps piles up in out_ for the caller. With one, the
  // string is emptied after each call, so no text goes out twice and finished steps do not wait
  // for a later one that hangs.
  void Emit() {
    if (emit_ == nullptr) return;
    emit_(out_);
    out_.clear();
  }

  // The caller's string, which must outlive the runner.
  std::string& out_;
  void (*emit_)(const std::string&);
  ServerLibrary library_;
  std::unique_ptr<LibraryThreads> threads_;  // of the loaded library
  // Holds one reference, or is null when there is no current object. Its code may lie in library_,
  // so it must be released before that is unloaded.
  IUnknown* object_ = nullptr;
  HMENU menu_ = nullptr;  // the popup menu of the last query
  bool invoked_ = false;  // a command was invoked: the library may run a thread of its own
};

// "WxH" of an icon's colour image (its mask's for a monochrome icon), "null" for no icon.
std::string IconSizeText(HICON icon) {
  if (icon == nullptr) return "null";
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return "invalid";
  BITMAP bitmap{};
  // A monochrome icon has no colour bitmap, and its mask holds two images one above the other, so
  // a 32x32 one gives "32x64". GetIconInfo makes new bitmaps for the caller, which is why both are
  // deleted below.
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
}

// Two hex digits per byte.
bool ParseHex(const std::wstring& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  // Empty text passes and gives no bytes, which lets a step ask for an empty block.
  for (size_t i = 0; i < hex.size(); i += 2) {
    wchar_t* end = nullptr;
    const std::wstring pair = hex.substr(i, 2);
    const unsigned long value = std::wcstoul(pair.c_str(), &end, 16);
    // Both characters must have been used: for "4G" the conversion stops after the 4 and the whole
    // text is refused.
    if (end != pair.c_str() + 2) return false;
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

// The pointer leads into text and is good only as long as that string lives; the steps pass an
// argument that outlasts the call. An empty argument stays an empty string, which a library can
// tell from null.
const wchar_t* CommandLineArgument(const std::wstring& text) { return text == L"@null" ? nullptr : text.c_str(); }

// Builds the table that Run searches. The functions capture this, so the table must not outlive
// the runner. Their result says whether the run can go on, not whether the method succeeded: a
// failing HRESULT is printed and the function still returns true, while false follows a missing
// library, object or menu or an unreadable argument.
std::map<std::wstring, StepRunner::Step> StepRunner::Steps() {
  using Args = const std::vector<std::wstring>&;
  std::map<std::wstring, Step> steps;
  steps[L"load"] = {1, [this](Args a) {
                      // The former library goes first, with its object and menu, so a failed load
                      // leaves none loaded.
                      UnloadLibrary();
                      if (!library_.Load(a[0])) return Fail("load " + std::to_string(library_.LoadError()));
                      // Made before any step calls into the library. From here until UnloadLibrary
                      // there is a watcher whenever a library is loaded, and settle relies on
                      // that.
                      threads_.reset(new LibraryThreads(library_.Module()));
                      Line("load ok");
                      return true;
                    }};
  steps[L"unload"] = {0, [this](Args) {
                        UnloadLibrary();
                        Line("unload ok");
                        return true;
                      }};
  steps[L"install"] = {1, [this](Args a) {
                         if (!NeedLibrary()) return false;
                         Line("install " + HresultText(library_.Install(true, CommandLineArgument(a[0]))));
                         return true;
                       }};
  steps[L"uninstall"] = {1, [this](Args a) {
                           if (!NeedLibrary()) return false;
                           Line("uninstall " + HresultText(library_.Install(false, CommandLineArgument(a[0]))));
                           return true;
                         }};
  steps[L"register"] = {0, [this](Args) {
                          if (!NeedLibrary()) return false;
                          Line("register " + HresultText(library_.RegisterServer()));
                          return true;
                        }};
  steps[L"unregister"] = {0, [this](Args) {
                            if (!NeedLibrary()) return false;
                            Line("unregister " + HresultText(library_.UnregisterServer()));
                            return true;
                          }};
  steps[L"version"] = {0, [this](Args) {
                         if (!NeedLibrary()) return false;
                         DWORD version = 0;
                         HRESULT hr = library_.GetExtVersion(&version);
                         Line("version " + HresultText(hr) + " " + std::to_string(version));
                         return true;
                       }};
  steps[L"classobject"] = {2, [this](Args a) {
                             GUID clsid, iid;
                             if (!NeedLibrary() || !ParseTwoGuids(a, &clsid, &iid)) return false;
                             void* object = nullptr;
                             HRESULT hr = library_.GetClassObject(clsid, iid, &object);
                             // Only the result matters here; a reference that was kept would point
                             // into the library after its unload.
                             if (SUCCEEDED(hr) && object != nullptr) static_cast<IUnknown*>(object)->Release();
                             Line("classobject " + HresultText(hr));
                             return true;
                           }};
  steps[L"create"] = {2, [this](Args a) {
                        GUID clsid, iid;
                        if (!NeedLibrary() || !ParseTwoGuids(a, &clsid, &iid)) return false;
                        void* object = nullptr;
                        HRESULT hr = library_.CreateInstance(clsid, iid, &object);
                        return Keep("create", hr, object);
                      }};
  // Needs no load step, as COM finds and loads the server through its registration. The object
  // still becomes the current one, and replaces one from create.
  steps[L"cocreate"] = {2, [this](Args a) {
                          GUID clsid, iid;
                          if (!ParseTwoGuids(a, &clsid, &iid)) return false;
                          void* object = nullptr;
                          HRESULT hr = CoCreateInProcess(clsid, iid, &object);
                          return Keep("cocreate", hr, object);
                        }};
  steps[L"ismemberof"] = {2, [this](Args a) {
                            IShellIconOverlayIdentifier* overlay = nullptr;
                            if (!NeedOverlay(&overlay)) return false;
                            // Base 0 accepts decimal, hex and octal: 32, 0x20 and 040 give the
                            // same number. The other steps read their numbers the same way.
                            DWORD attributes = static_cast<DWORD>(std::wcstoul(a[1].c_str(), nullptr, 0));
                            HRESULT hr = overlay->IsMemberOf(a[0].c_str(), attributes);
                            overlay->Release();
                            Line("ismemberof " + HresultText(hr));
                            return true;
                          }};
  steps[L"overlayinfo"] = {0, [this](Args) {
                             IShellIconOverlayIdentifier* overlay = nullptr;
                             if (!NeedOverlay(&overlay)) return false;
                             wchar_t file[MAX_PATH * 2] = {};
                             // A value no handler would give, so the output shows when the method
                             // left the index alone.
                             int index = -1;
                             DWORD flags = 0;
                             HRESULT hr = overlay->GetOverlayInfo(file, MAX_PATH * 2, &index, &flags);
                             overlay->Release();
                             // Ends the text even if the method filled the whole buffer without a
                             // null.
                             file[MAX_PATH * 2 - 1] = L'\0';
                             // The flags go through HresultText just for its form of eight hex
                             // digits: 3 prints as 0x00000003.
                             Line("overlayinfo " + HresultText(hr) + " " + std::to_string(index) + " " +
                                  HresultText(static_cast<HRESULT>(flags)) + " " + ToUtf8(file));
                             return true;
                           }};
  steps[L"priority"] = {0, [this](Args) {
                          IShellIconOverlayIdentifier* overlay = nullptr;
                          if (!NeedOverlay(&overlay)) return false;
                          // Lies outside the valid range of 0 to 100, so an untouched value can be
                          // recognised.
                          int priority = -1;
                          HRESULT hr = overlay->GetPriority(&priority);
                          overlay->Release();
                          Line("priority " + HresultText(hr) + " " + std::to_string(priority));
                          return true;
                        }};
  steps[L"persistload"] = {1, [this](Args a) {
                             IPersistFile* persist = nullptr;
                             if (!NeedInterface(IID_IPersistFile, "IPersistFile", &persist)) return false;
                             HRESULT hr = persist->Load(a[0].c_str(), STGM_READ);
                             persist->Release();
                             Line("persistload " + HresultText(hr));
                             return true;
                           }};
  steps[L"iconlocation"] = {0, [this](Args) {
                              IExtractIconW* extract = nullptr;
                              if (!NeedInterface(IID_IExtractIconW, "IExtractIconW", &extract)) return false;
                              wchar_t file[MAX_PATH] = {};
                              int index = 0;
                              UINT flags = 0;
                              // The method has to be given a file buffer and an index, but only
                              // its result and flags are printed.
                              HRESULT hr = extract->GetIconLocation(GIL_FORSHELL, file, MAX_PATH, &index, &flags);
                              extract->Release();
                              Line("iconlocation " + HresultText(hr) + " " + HresultText(static_cast<HRESULT>(flags)));
                              return true;
                            }};
  steps[L"extract"] = {2, [this](Args a) {
                         IExtractIconW* extract = nullptr;
                         if (!NeedInterface(IID_IExtractIconW, "IExtractIconW", &extract)) return false;
                         const UINT large = static_cast<UINT>(std::wcstoul(a[0].c_str(), nullptr, 0));
                         const UINT small = static_cast<UINT>(std::wcstoul(a[1].c_str(), nullptr, 0));
                         HICON largeIcon = nullptr;
                         HICON smallIcon = nullptr;
                         // The large size goes into the low word and the small one into the high
                         // word: 256 and 16 give 0x00100100. Each has 16 bits, so sizes stop at
                         // 65535.
                         HRESULT hr = extract->Extract(L"", 0, &largeIcon, &smallIcon, MAKELONG(large, small));
                         extract->Release();
                         Line("extract " + HresultText(hr) + " " + IconSizeText(largeIcon) + " " +
                              IconSizeText(smallIcon) + (largeIcon != nullptr && largeIcon == smallIcon ? " same" : ""));
                         if (largeIcon != nullptr) DestroyIcon(largeIcon);
                         // One handle may serve for both sizes, and it must be destroyed only
                         // once.
                         if (smallIcon != nullptr && smallIcon != largeIcon) DestroyIcon(smallIcon);
                         return true;
                       }};
  steps[L"release"] = {0, [this](Args) {
                         if (object_ == nullptr) return Fail("no current object");
                         ULONG count = object_->Release();
                         // Cleared even if the count is not 0: the runner's own reference is gone,
                         // and a second Release at unload would take someone else's.
                         object_ = nullptr;
                         Line("release " + std::to_string(count));
                         return true;
                       }};
  steps[L"initialize"] = {1, [this](Args a) {
                            IDataObject* data = nullptr;
                            HRESULT hr = MakeShellDataObject(a[0], &data);
                            if (FAILED(hr)) return Fail("shell data object " + HresultText(hr));
                            return Initialize(data);
                          }};
  steps[L"initialize-drop"] = {1, [this](Args a) { return Initialize(MakeDropDataObject(a[0], true)); }};
  steps[L"initialize-nodrop"] = {0, [this](Args) { return Initialize(MakeDropDataObject(L"", false)); }};
  steps[L"initialize-null"] = {0, [this](Args) { return Initialize(nullptr); }};
  steps[L"initialize-block"] = {1, [this](Args a) {
                                  DropBlockPlan plan;
                                  if (!ParseHex(a[0], &plan.bytes)) return Fail("bad hex " + ToUtf8(a[0]));
                                  return Initialize(MakeDropDataObject(plan));
                                }};
  steps[L"initialize-guarded"] = {2, [this](Args a) {
                                    DropBlockPlan plan;
                                    plan.guarded = true;
                                    // Any text but "0" means wide.
                                    plan.wide = a[0] != L"0";
                                    if (!ParseHex(a[1], &plan.bytes)) return Fail("bad hex " + ToUtf8(a[1]));
                                    return Initialize(MakeDropDataObject(plan));
                                  }};
  steps[L"initialize-faildata"] = {2, [this](Args a) {
                                     DropBlockPlan plan;
                                     // The bytes are copied into the plan before the temporary
                                     // DropHandle ends with this statement.
                                     plan.bytes = DropHandle(SplitPaths(a[1])).Bytes();
                                     // Read as unsigned, since failure codes have the top bit set:
                                     // 0x80004005 would not fit a signed long and would be cut to
                                     // 0x7FFFFFFF.
                                     plan.getDataResult = static_cast<HRESULT>(std::wcstoul(a[0].c_str(), nullptr, 0));
                                     return Initialize(MakeDropDataObject(plan));
                                   }};
  steps[L"dataobjects"] = {0, [this](Args) {
                             const DataObjectCounts& c = DataObjectsSoFar();
                             Line("dataobjects live=" + std::to_string(c.live) + " handed=" + std::to_string(c.mediaHanded) +
                                  " released=" + std::to_string(c.mediaReleased));
                             return true;
                           }};
  // A popup menu that already holds two items of the host, as Explorer's does; the handler's go in at INDEX.
  steps[L"query"] = {3, [this](Args a) {
                       IContextMenu* menu = nullptr;
                       if (!NeedInterface(IID_IContextMenu, "IContextMenu", &menu)) return false;
                       // Each query starts from a new menu, so items of an earlier one cannot mix
                       // with the new ones.
                       DestroyHostMenu();
                       menu_ = CreatePopupMenu();
                       AppendMenuW(menu_, MF_STRING, 1, L"Host item A");
                       AppendMenuW(menu_, MF_STRING, 2, L"Host item B");
                       const UINT index = static_cast<UINT>(std::wcstoul(a[0].c_str(), nullptr, 0));
                       const UINT first = static_cast<UINT>(std::wcstoul(a[1].c_str(), nullptr, 0));
                       const UINT flags = static_cast<UINT>(std::wcstoul(a[2].c_str(), nullptr, 0));
                       // Offers the handler 32768 ids: with IDFIRST 100 they run from 100 to
                       // 32867. An IDFIRST above 2 keeps them apart from the two host items. The
                       // offsets that invoke and commandstring take count from IDFIRST, not from
                       // 0.
                       HRESULT hr = menu->QueryContextMenu(menu_, index, first, first + 0x7FFF, flags);
                       menu->Release();
                       Line("query " + HresultText(hr));
                       // Printed after a failure too, which shows whether the handler had already
                       // added items.
                       out_ += DescribeMenu(menu_);
                       return true;
                     }};
  // VERB: a command offset, or "text:NAME" for a verb given as text.
  steps[L"invoke"] = {1, [this](Args a) {
                        IContextMenu* menu = nullptr;
                        if (!NeedInterface(IID_IContextMenu, "IContextMenu", &menu)) return false;
                        // Declared outside the branch because lpVerb points into it until
                        // InvokeCommand returns.
                        std::string verbText;
                        CMINVOKECOMMANDINFO info = {};
                        info.cbSize = sizeof info;
                        info.nShow = SW_SHOWNORMAL;
                        if (a[0].compare(0, 5, L"text:") == 0) {
                          verbText = ToUtf8(a[0].substr(5));
                          info.lpVerb = verbText.c_str();
                        } else {
                          // The number sits in the low 16 bits of the pointer and the rest is
                          // zero, which is how a handler tells an offset from a text.
                          info.lpVerb = MAKEINTRESOURCEA(std::wcstoul(a[0].c_str(), nullptr, 0));
                        }
                        // Set before the call, since a command may have started a thread even if
                        // it then reports failure.
                        invoked_ = true;
                        HRESULT hr = menu->InvokeCommand(&info);
                        menu->Release();
                        Line("invoke " + HresultText(hr));
                        return true;
                      }};
  // Prints the result, the text (UTF-8 either way) and whether the buffer beyond CCH stayed untouched.
  steps[L"commandstring"] = {3, [this](Args a) {
                               IContextMenu* menu = nullptr;
                               if (!NeedInterface(IID_IContextMenu, "IContextMenu", &menu)) return false;
                               const UINT_PTR offset = std::wcstoul(a[0].c_str(), nullptr, 0);
                               const UINT type = static_cast<UINT>(std::wcstoul(a[1].c_str(), nullptr, 0));
                               const UINT cch = static_cast<UINT>(std::wcstoul(a[2].c_str(), nullptr, 0));
                               const bool wide = (type & GCS_UNICODE) != 0;
                               // Eight elements beyond CCH serve as a guard area. For CCH 10 and
                               // wide text the buffer has 36 bytes, of which the first 20 belong
                               // to the method.
                               const size_t bytes = (cch + 8) * (wide ? 2 : 1);
                               std::vector<char> buffer(bytes, '\x5A');
                               HRESULT hr = menu->GetCommandString(offset, type, nullptr, buffer.data(), cch);
                               menu->Release();
                               bool intact = true;
                               for (size_t i = cch * (wide ? 2 : 1); i < bytes; ++i) intact = intact && buffer[i] == '\x5A';
                               std::string text;
                               if (SUCCEEDED(hr) && cch > 0) {
                                 // Ends the text for the conversion below even if the method wrote
                                 // no null; two bytes, because a wide null needs both. This must
                                 // follow the guard check, which would otherwise see the zeros as
                                 // an overrun. An unterminated "abcd" with CCH 4 prints as
                                 // "abcdZZZZZZ", the fill bytes showing.
                                 buffer[bytes - 1] = buffer[bytes - 2] = 0;
                                 text = wide ? ToUtf8(reinterpret_cast<const wchar_t*>(buffer.data())) : std::string(buffer.data());
                               }
                               Line("commandstring " + HresultText(hr) + (intact ? " intact" : " overrun") + " \"" + text + "\"");
                               return true;
                             }};
  steps[L"settle"] = {1, [this](Args a) {
                        if (!NeedLibrary()) return false;
                        // Threads still running at the end of the wait are reported, and the run
                        // goes on.
                        const size_t running = threads_->WaitEnded(static_cast<DWORD>(std::wcstoul(a[0].c_str(), nullptr, 0)));
                        Line(running == 0 ? std::string("settle ok") : "settle running " + std::to_string(running));
                        return true;
                      }};
  steps[L"show"] = {1, [this](Args a) {
                      if (menu_ == nullptr) return Fail("no menu");
                      Line("show " + ShowMenu(menu_, static_cast<unsigned>(std::wcstoul(a[0].c_str(), nullptr, 0))));
                      return true;
                    }};
  steps[L"regdump"] = {1, [this](Args a) { return Dump(a[0], 0); }};
  steps[L"regdump64"] = {1, [this](Args a) { return Dump(a[0], KEY_WOW64_64KEY); }};
  steps[L"regdump32"] = {1, [this](Args a) { return Dump(a[0], KEY_WOW64_32KEY); }};
  return steps;
}

// Goes through the arguments from left to right and checks a step only when it is reached, so a
// misspelt name late in the list stops the run after the earlier steps have taken effect.
int StepRunner::Run(const std::vector<std::wstring>& args) {
  std::map<std::wstring, Step> steps = Steps();
  if (args.empty()) {
    Fail("usage: testhost STEP... (see tools/testhost/hostprocess.h)");
    Emit();
    return 2;
  }
  for (size_t i = 0; i < args.size();) {
    auto step = steps.find(args[i]);
    if (step == steps.end()) {
      Fail("unknown step " + ToUtf8(args[i]));
      Emit();
      return 2;
    }
    // The index is below the size here, so the subtraction cannot wrap. For "create" with one
    // argument left, 2 - 0 - 1 = 1 is less than 2 and the run stops.
    if (args.size() - i - 1 < step->second.argumentCount) {
      Fail("step " + ToUtf8(args[i]) + " needs " + std::to_string(step->second.argumentCount) + " argument(s)");
      Emit();
      return 2;
    }
    std::vector<std::wstring> stepArgs(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       args.begin() + static_cast<std::ptrdiff_t>(i + 1 + step->second.argumentCount));
    bool ok = step->second.run(stepArgs);
    // Comes before the check of ok, so that the error line of a failed step goes out as well.
    Emit();
    if (!ok) return 2;
    // Moves past the name and its arguments: a create at 0 leads to index 3.
    i += 1 + step->second.argumentCount;
  }
  return 0;
}

}  // namespace

int RunHostSteps(const std::vector<std::wstring>& args, std::string& out, void (*emit)(const std::string&)) {
  // Explorer calls shell extensions on single-threaded apartment threads.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status;
  {
    // The inner block ends the runner before CoUninitialize, because its destructor still releases
    // a COM object and may unload the library.
    StepRunner runner(out, emit);
    status = runner.Run(args);
  }
  // Only a successful start is balanced, which includes S_FALSE for a thread already initialised
  // the same way. After a failed one the steps have run all the same, in whatever state the thread
  // was.
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}
