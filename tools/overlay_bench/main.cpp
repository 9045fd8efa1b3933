// overlay_bench: how long IsMemberOf of each overlay of Pemrickbadge.dll takes, beside a floor: the system
// calls that the overlay rules and the state lookup cannot do without for that question, written out by hand
// (floor.cpp) and made directly, with every text prepared beforehand.
//
//   overlay_bench [--dll=PATH] [--calls=N] [--rounds=R]
//
// Files at depth 3 and 12 below a selectively synchronised read-write folder of the current user and below
// an ordinary folder; the folder overlays also on the synchronised root itself. Each case is timed with
// logging on and off. Prints one line per case: microseconds per call of the library and of the floor (the
// median of R rounds of N calls each, the rounds of both alternating and taking turns to go first; many short
// rounds, so that a burst of load on a shared machine moves few of them), their ratio, and the system calls
// each side makes per question (the library's as recorded from its imports).
// "parts" is the number of path components, which the search for the synchronised-folder root walks.
#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/common/calltrace.h"
#include "tests/common/syncfolder.h"
#include "tools/benchsupport/benchtime.h"
#include "tools/overlay_bench/floor.h"
#include "tools/testhost/hostprocess.h"
#include "tools/testhost/serverlibrary.h"
#include "util/handleguard.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tollarin\\Pemrick";

// Saves a DWORD value of the settings key and puts it back (or removes it) when it goes.
class SavedSwitch {
 public:
  explicit SavedSwitch(const wchar_t* valueName) : name(valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD size = sizeof old;
    had = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS &&
          size <= sizeof old;
    oldSize = size;
    RegCloseKey(key);
  }
  ~SavedSwitch() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    if (had) {
      RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(&old), oldSize);
    } else {
      RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
  }
  SavedSwitch(const SavedSwitch&) = delete;
  SavedSwitch& operator=(const SavedSwitch&) = delete;

  // The value as a DWORD; ~0 when it is missing or of another kind.
  DWORD Get() const {
    HKEY key = nullptr;
    DWORD value = ~0u;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
          type != REG_DWORD) {
        value = ~0u;
      }
      RegCloseKey(key);
    }
    return value;
  }

  void Set(DWORD value) const {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
      RegCloseKey(key);
    }
  }

 private:
  const wchar_t* name;
  bool had = false;
  DWORD type = 0;
  DWORD old = 0;
  DWORD oldSize = 0;
};

struct Timing {
  double library;  // microseconds per call, median of the rounds
  double floor;
};

// Microseconds per call of one round.
template <typename Body>
double Round(int calls, Body& body) {
  const double start = BenchNow();
  for (int i = 0; i < calls; ++i) body();
  return (BenchNow() - start) * 1e6 / calls;
}

// Rounds of the library and of the floor alternate, and take turns to go first, so that a change in the
// machine's load, or the cost of going first, falls on both.
template <typename Library, typename Floor>
Timing TimePair(int calls, int rounds, Library&& library, Floor&& floor) {
  for (int i = 0; i < calls / 10 + 1; ++i) {  // warm caches
    library();
    floor();
  }
  std::vector<double> libraryTimes, floorTimes;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      libraryTimes.push_back(Round(calls, library));
      floorTimes.push_back(Round(calls, floor));
    } else {
      floorTimes.push_back(Round(calls, floor));
      libraryTimes.push_back(Round(calls, library));
    }
  }
  return Timing{Median(libraryTimes), Median(floorTimes)};
}

std::wstring Nested(const std::wstring& base, int depth) {
  std::wstring path = base;
  for (int level = 1; level < depth; ++level) path += L"\\d" + std::to_wstring(level);
  return path + L"\\file.txt";
}

struct Case {
  const char* overlay;
  const wchar_t* clsid;
  const char* where;
  std::wstring path;
  int depth;
  OverlayFloor::Rule rule;
  FloorRecord record;  // what the record of the case's folder holds, as far as the floor must know
};

// The log line of a message as the logger writes it: "<23-character stamp> (<tag>) <message>".
size_t LogLineLength(const std::wstring& tag, const std::wstring& message) { return 23 + 2 + tag.size() + 2 + message.size(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring dll = ArgumentValue(argc, argv, L"--dll=");
  if (dll.empty()) dll = ExecutableDirectory() + L"\\Pemrickbadge.dll";
  const int calls = IntArgument(argc, argv, L"--calls=", 200, 1);
  const int rounds = IntArgument(argc, argv, L"--rounds=", 15, 5);

  TempTree tree(L"overlaybench");
  const std::wstring root = tree.Path(L"sync");
  const std::wstring plain = tree.Path(L"plain");
  if (!tree.Ok() || !MakeSharedFolder(root, IdentityRecord(2, 1, 0, CurrentUserUtf8())) || !tree.MakeFolder(L"plain")) {
    std::fprintf(stderr, "cannot make the folder tree\n");
    return 1;
  }
  std::vector<Case> cases;
  // The synchronised folder is read-write and selective: the read-write type matches, the read-only does not.
  const struct {
    const char* name;
    const wchar_t* clsid;
    OverlayFloor::Rule rule;
    bool typeMatches;
  } overlays[] = {{"read-write", L"{C47E2B02-9D51-0003-0602-3F8A61E07B2D}", OverlayFloor::kFolderRule, true},
                  {"read-only", L"{C47E2B03-9D51-0003-0602-3F8A61E07B2D}", OverlayFloor::kFolderRule, false},
                  {"done", L"{C47E2B04-9D51-0003-0602-3F8A61E07B2D}", OverlayFloor::kDoneRule, false}};
  for (const auto& overlay : overlays) {
    const FloorRecord record{overlay.typeMatches, true};
    for (int depth : {3, 12}) {
      cases.push_back({overlay.name, overlay.clsid, "inside", Nested(root, depth), depth, overlay.rule, record});
      cases.push_back({overlay.name, overlay.clsid, "outside", Nested(plain, depth), depth, overlay.rule, record});
    }
  }
  for (int i = 0; i < 2; ++i) {
    cases.push_back({overlays[i].name, overlays[i].clsid, "root", root, 0, OverlayFloor::kFolderRule,
                     FloorRecord{overlays[i].typeMatches, true}});
  }
  for (const Case& c : cases) {
    if (c.depth > 0 && !WriteWholeFile(c.path, "content")) {
      const std::wstring folder = c.path.substr(0, c.path.rfind(L'\\'));
      SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
      if (!WriteWholeFile(c.path, "content")) {
        std::fprintf(stderr, "cannot make %ls\n", c.path.c_str());
        return 1;
      }
    }
  }

  // The log folder must exist for logging to write anything.
  wchar_t appData[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
  const std::wstring logFolder = std::wstring(appData) + L"\\Tollarin Pemrick";
  const bool madeLogFolder = CreateDirectoryW(logFolder.c_str(), nullptr) != FALSE;

  // The floor's log lines go to a file of its own, opened once as the logger keeps its file open.
  const std::wstring floorLogPath = tree.Path(L"floor.log");
  ScopedHandle floorLog(CreateFileW(floorLogPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!floorLog.valid()) {
    std::fprintf(stderr, "cannot open the floor's log file\n");
    return 1;
  }
  wchar_t exePath[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exePath, MAX_PATH);
  const wchar_t* exeName = std::wcsrchr(exePath, L'\\') != nullptr ? std::wcsrchr(exePath, L'\\') + 1 : exePath;
  const std::wstring tag = std::wstring(exeName) + L":" + std::to_wstring(GetCurrentProcessId());

  int status = 0;
  {
    SavedSwitch overlaySwitch(L"EnableOverlay");
    SavedSwitch logSwitch(L"ShellExtLog");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ServerLibrary library;
    if (!library.Load(dll)) {
      std::fprintf(stderr, "cannot load %ls: error %lu\n", dll.c_str(), library.LoadError());
      return 1;
    }
    if (!CallTrace::Install(library.Module())) {
      std::fprintf(stderr, "cannot trace the library's calls\n");
      return 1;
    }
    std::printf("overlay_bench %s, %d calls x %d rounds, median per call\n", sizeof(void*) == 8 ? "x64" : "x86",
                calls, rounds);
    std::printf("calls: system calls per question, library (recorded from its imports) / floor (by hand); each log\n"
                "line's delete-pending query reaches ntdll by address and is made by both sides, counted by neither\n");
    std::printf("%-10s %-7s %5s %5s %8s %8s %6s %9s  %s\n", "overlay", "where", "depth", "parts", "lib us",
                "floor us", "ratio", "calls", "answer");
    for (DWORD logging : {0u, 1u}) {
      std::printf("-- logging %s\n", logging ? "on" : "off");
      for (const Case& c : cases) {
        // Other programs may change the shared switches while a case runs; such a case is measured again.
        for (int attempt = 1;; ++attempt) {
          overlaySwitch.Set(1);
          logSwitch.Set(logging);
          void* object = nullptr;
          GUID clsid = {};
          if (!ParseGuid(c.clsid, &clsid) ||
              FAILED(library.CreateInstance(clsid, IID_IShellIconOverlayIdentifier, &object))) {
            std::fprintf(stderr, "cannot create the %s overlay\n", c.overlay);
            return 1;
          }
          auto* overlay = static_cast<IShellIconOverlayIdentifier*>(object);
          const wchar_t* path = c.path.c_str();
          const bool folderRule = c.rule == OverlayFloor::kFolderRule;
          const LogLineFloor firstLine(floorLog.get(), floorLogPath,
                                       LogLineLength(tag, (folderRule ? L"ShellFolderOverlayIcon " : L"ShellDoneOverlayIcon ") + c.path));
          const LogLineFloor lastLine(floorLog.get(), floorLogPath, LogLineLength(tag, L"FALSE"));
          const OverlayFloor floor(c.rule, c.path, c.record, logging ? &firstLine : nullptr,
                                   logging && folderRule ? &lastLine : nullptr);
          CallTrace::Start();
          const HRESULT answer = overlay->IsMemberOf(path, 0);
          const std::vector<TracedCall> trace = CallTrace::Stop();
          const size_t libraryCalls = trace.size();
          const size_t floorCalls = floor.Ask();
          const Timing t = TimePair(calls, rounds, [&] { overlay->IsMemberOf(path, 0); }, [&] { floor.Ask(); });
          overlay->Release();
          const bool undisturbed = overlaySwitch.Get() == 1 && logSwitch.Get() == logging;
          if (!undisturbed && attempt < 5) continue;
          const std::string counts = std::to_string(libraryCalls) + "/" + std::to_string(floorCalls);
          std::printf("%-10s %-7s %5d %5zu %8.2f %8.2f %6.2f %9s  %s%s%s\n", c.overlay, c.where, c.depth,
                      ComponentCount(c.path), t.library, t.floor, t.library / t.floor, counts.c_str(),
                      answer == S_OK ? "badge" : "no badge",
                      libraryCalls != floorCalls ? "  (call counts differ)" : "",
                      undisturbed ? "" : "  (switches changed by another program during the case)");
          std::fflush(stdout);
          break;
        }
      }
    }
    library.Unload();
    CoUninitialize();
  }
  if (madeLogFolder) {
    DeleteFileW((logFolder + L"\\ShellExtIO.log").c_str());
    DeleteFileW((logFolder + L"\\ShellExtIO.log.old").c_str());
    RemoveDirectoryW(logFolder.c_str());
  }
  return status;
}
