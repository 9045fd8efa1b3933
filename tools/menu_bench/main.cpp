// menu_bench: how long QueryContextMenu of Pemrickmenu.dll takes for selections of 1, 100 and 1,000 items,
// beside a floor: the calls the menu cannot avoid for each item it examines (the path from the drop handle,
// its attributes, its extension, and for a placeholder the open, size and read of its status record) made
// directly.
//
//   menu_bench [--dll=PATH] [--rounds=R]
//
// Plain files and placeholders (each with a status record), inside a selectively synchronised read-write
// folder of the current user and inside an ordinary folder. Outside a selective folder the menu stops after
// the first item, so its floor is that of one item. Logging is off (ShellExtLog 0) while it runs, and a
// stand-in application announces the command pipe. Prints one line per case: the median over R rounds of
// microseconds per item for the menu and the floor (the rounds of both alternate), their ratio, and the
// menu's whole query in milliseconds (which holds the per-query work: settings, pipe, folder record, menu).
#include "core/stdafx.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/common/drophandle.h"
#include "tests/common/librarytests.h"
#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tools/standin_app/standinprocess.h"
#include "tools/testhost/menusteps.h"
#include "tools/testhost/serverlibrary.h"
#include "util/handleguard.h"

namespace {

double NowMicroseconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One QueryContextMenu on a fresh popup menu.
double TimeMenu(IContextMenu* menu) {
  HMENU popup = CreatePopupMenu();
  const double start = NowMicroseconds();
  menu->QueryContextMenu(popup, 0, 100, 0x7FFF, 0);
  const double elapsed = NowMicroseconds() - start;
  DestroyMenu(popup);
  return elapsed;
}

// The calls the menu must make for each of the first examined items of drop: the path, its attributes, its
// extension, and a placeholder's status record (open, size by the stream's path, read).
double TimeFloor(HDROP drop, uint32_t examined) {
  const double start = NowMicroseconds();
  DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (uint32_t i = 0; i < examined; ++i) {
    wchar_t path[MAX_PATH];
    DragQueryFileW(drop, i, path, MAX_PATH);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) continue;
    if (lstrcmpiW(PathFindExtensionW(path), L".qvph") != 0) continue;
    const std::wstring stream = StatusStreamPath(path, StatusStream::Current);
    ScopedHandle record(CreateFileW(stream.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!record) continue;
    // A record is read whole: its size, then its bytes. A stream's size is asked of the stream by its path,
    // independent of the open handle, so that is a second open of its own.
    DWORD size = 0;
    {
      const ScopedHandle probe(CreateFileW(stream.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (probe) size = GetFileSize(probe.get(), nullptr);
    }
    char bytes[256];
    DWORD read = 0;
    if (size != 0) ReadFile(record.get(), bytes, size < sizeof bytes ? size : sizeof bytes, &read, nullptr);
  }
  return NowMicroseconds() - start;
}

struct Case {
  const wchar_t* folder;  // "selective" or "plain"
  bool placeholders;
  uint32_t count;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int rounds = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::wcsncmp(argv[i], L"--rounds=", 9) == 0) rounds = std::max(1, _wtoi(argv[i] + 9));
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    LogSwitch logging(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
    logging.SetDword(0);
    StandIn app({L"--lifetime-ms=600000"});
    if (!app.Ok() || !app.WaitAnnounced(false)) {
      std::fprintf(stderr, "the stand-in application did not announce its pipe\n");
      return 1;
    }
    TempTree tree(L"menubench");
    const std::string me = CurrentUserUtf8();
    if (!tree.Ok() || !MakeSharedFolder(tree.Path(L"selective"), IdentityRecord(2, 1, 0, me)) ||
        !tree.MakeFolder(L"plain")) {
      std::fprintf(stderr, "cannot build the fixture tree\n");
      return 1;
    }
    constexpr uint32_t kMost = 1000;
    for (const wchar_t* folder : {L"selective", L"plain"}) {
      for (uint32_t i = 0; i < kMost; ++i) {
        const std::wstring base = tree.Path(std::wstring(folder) + L"\\item" + std::to_wstring(i));
        WriteWholeFile(base + L".txt", "x");
        MakePlaceholder(base + L".txt.qvph");
        WriteStatusRecord(base + L".txt.qvph", StatusRecord(-1, 0));
      }
    }

    ServerLibrary library;
    if (!library.Load(LibraryUnderTest(L"Pemrickmenu.dll"))) {
      std::fprintf(stderr, "cannot load the library (%lu)\n", static_cast<unsigned long>(library.LoadError()));
      return 1;
    }
    // The per-user menu class.
    const GUID clsid = {0xC47E2B00, 0x9D51, 0x0003, {0x06, 0x02, 0x3F, 0x8A, 0x61, 0xE0, 0x7B, 0x2D}};
    std::printf("%-26s %6s %12s %12s %7s %10s\n", "case", "items", "menu us/it", "floor us/it", "ratio",
                "menu ms");
    const Case cases[] = {
        {L"selective", false, 1}, {L"selective", false, 100}, {L"selective", false, 1000},
        {L"selective", true, 1},  {L"selective", true, 100},  {L"selective", true, 1000},
        {L"plain", false, 1},     {L"plain", false, 100},     {L"plain", false, 1000},
        {L"plain", true, 1},      {L"plain", true, 100},      {L"plain", true, 1000},
    };
    for (const Case& c : cases) {
      std::vector<std::wstring> paths;
      std::wstring joined;
      for (uint32_t i = 0; i < c.count; ++i) {
        paths.push_back(tree.Path(std::wstring(c.folder) + L"\\item" + std::to_wstring(i) +
                                  (c.placeholders ? L".txt.qvph" : L".txt")));
        joined += (i == 0 ? L"" : L"|") + paths.back();
      }
      IContextMenu* menu = nullptr;
      if (FAILED(library.CreateInstance(clsid, IID_IContextMenu, reinterpret_cast<void**>(&menu)))) return 1;
      IShellExtInit* init = nullptr;
      menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
      IDataObject* data = MakeDropDataObject(joined, true);
      init->Initialize(nullptr, data, nullptr);
      data->Release();
      init->Release();
      DropHandle drop(paths);
      const bool selective = std::wstring(c.folder) == L"selective";
      const uint32_t examined = selective ? c.count : 1;
      TimeMenu(menu);  // warm the file system's caches for both
      TimeFloor(drop.get(), examined);
      std::vector<double> menuTimes, floorTimes;
      for (int r = 0; r < rounds; ++r) {
        menuTimes.push_back(TimeMenu(menu));
        floorTimes.push_back(TimeFloor(drop.get(), examined));
      }
      menu->Release();
      const double m = Median(menuTimes) / c.count;
      const double f = Median(floorTimes) / c.count;
      char label[64];
      std::snprintf(label, sizeof label, "%ls %s", c.folder, c.placeholders ? "placeholders" : "files");
      std::printf("%-26s %6u %12.2f %12.2f %7.2f %10.3f\n", label, static_cast<unsigned>(c.count), m, f, m / f,
                  Median(menuTimes) / 1000.0);
    }
  }
  CoUninitialize();
  return 0;
}
