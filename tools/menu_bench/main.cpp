// menu_bench: how long QueryContextMenu of Pemrickmenu.dll takes for selections of 1 to 40,000 items, beside
// a floor: the calls that the menu's rules cannot do without for that selection, written out by hand
// (floor.cpp) and made directly: the selection from the data object and one pass over its drop block, the
// announcing mutex, the first item's walk up to its root with the root's marker, identity record and the user
// name, each examined item's attributes and a placeholder's status record, the share switch, and the items
// with their bitmaps and the menu's style.
//
//   menu_bench [--dll=PATH] [--rounds=R] [--big-rounds=B] [--most=N]
//
// Files and placeholders (each with a status record) inside a selectively synchronised read-write folder of
// the current user, 1 to N items (at most 40,000); and inside an ordinary folder, where the menu stops at the
// first item, 1 to 1,000. Logging is off (ShellExtLog 0) and a stand-in application announces the command
// pipe. Each round makes one query on each side, or as many as make a few milliseconds for small
// selections, on fresh menus; the rounds of the two sides alternate and take turns to go first. R rounds per
// case, B for 20,000 items and more. Prints one line per case: the median microseconds per item of the
// library and the floor, their ratio, the library's whole query in milliseconds, its per-item cost against
// the 1,000-item row of its kind, the calls one query makes on each side (the library's recorded from its
// imports, the floor's counted as made; "(counts differ)" and the functions concerned when they differ) and
// the menu each side built.
#include "core/stdafx.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/common/librarytests.h"
#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tools/benchsupport/benchtime.h"
#include "tools/menu_bench/callcount.h"
#include "tools/menu_bench/floor.h"
#include "tools/menu_bench/librarycalls.h"
#include "tools/standin_app/standinprocess.h"
#include "tools/testhost/menusteps.h"
#include "tools/testhost/serverlibrary.h"

namespace {

constexpr UINT kIdCmdFirst = 100;
constexpr uint32_t kLargest = 40000;
constexpr uint32_t kPlainLargest = 1000;

// The items of a filled menu, in order, by their command offsets: S share, D sync to this device, C cancel
// receiving, R remove from this device, A remove from all devices; lower case when greyed.
std::string MenuLetters(HMENU menu) {
  std::string letters;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_STATE;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    const UINT offset = item.wID - kIdCmdFirst;
    char letter = offset >= 1 && offset <= 5 ? "?SDCRA"[offset] : '?';
    if ((item.fState & MFS_GRAYED) != 0) letter = static_cast<char>(letter - 'A' + 'a');
    letters += letter;
  }
  return letters.empty() ? "-" : letters;
}

// Popup menus made before a round and destroyed after it, so that neither is on the clock.
class FreshMenus {
 public:
  explicit FreshMenus(int count) {
    for (int i = 0; i < count; ++i) menus_.push_back(CreatePopupMenu());
  }
  ~FreshMenus() {
    for (HMENU menu : menus_) DestroyMenu(menu);
  }
  FreshMenus(const FreshMenus&) = delete;
  FreshMenus& operator=(const FreshMenus&) = delete;
  const std::vector<HMENU>& get() const { return menus_; }

 private:
  std::vector<HMENU> menus_;
};

// Microseconds of one round of queries, each on a fresh menu.
template <typename Query>
double Round(int queries, Query& query) {
  const FreshMenus menus(queries);
  const double start = BenchNow();
  for (HMENU menu : menus.get()) query(menu);
  return (BenchNow() - start) * 1e6 / queries;
}

struct Timing {
  double library;  // microseconds per query, median of the rounds
  double floor;
};

// Rounds of the library and of the floor alternate and take turns to go first, so that a change in the
// machine's load, or the cost of going first, falls on both.
template <typename Library, typename Floor>
Timing TimePair(int queries, int rounds, Library&& library, Floor&& floor) {
  std::vector<double> libraryTimes, floorTimes;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      libraryTimes.push_back(Round(queries, library));
      floorTimes.push_back(Round(queries, floor));
    } else {
      floorTimes.push_back(Round(queries, floor));
      libraryTimes.push_back(Round(queries, library));
    }
  }
  return Timing{Median(libraryTimes), Median(floorTimes)};
}

struct Case {
  const wchar_t* folder;  // "selective" or "plain"
  bool placeholders;
  uint32_t count;
};

// Items of a folder lie in groups of kGroupSize, a subfolder each: under Wine, making a file costs a scan of
// its folder, so one folder of 120,000 entries would take most of an hour to make. The menu examines every
// item alike whichever folder it lies in (only the first item decides the synchronised folder).
constexpr uint32_t kGroupSize = 500;

std::wstring ItemPath(const TempTree& tree, const wchar_t* folder, uint32_t i, bool placeholder) {
  return tree.Path(std::wstring(folder) + L"\\g" + std::to_wstring(i / kGroupSize) + L"\\item" + std::to_wstring(i) +
                   (placeholder ? L".txt.qvph" : L".txt"));
}

// Files and placeholders with their status records (nothing in progress).
bool MakeItems(const TempTree& tree, const wchar_t* folder, uint32_t count) {
  const std::string record = EncodeRecord(StatusRecord(-1, 0));
  for (uint32_t i = 0; i < count; ++i) {
    if (i % kGroupSize == 0 && !tree.MakeFolder(std::wstring(folder) + L"\\g" + std::to_wstring(i / kGroupSize))) {
      return false;
    }
    const std::wstring placeholder = ItemPath(tree, folder, i, true);
    if (!WriteWholeFile(ItemPath(tree, folder, i, false), "x") || !WriteWholeFile(placeholder, "") ||
        !WriteStatusRecord(placeholder, record)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring dll = ArgumentValue(argc, argv, L"--dll=");
  if (dll.empty()) dll = LibraryUnderTest(L"Pemrickmenu.dll");
  const int rounds = IntArgument(argc, argv, L"--rounds=", 7, 1);
  const int bigRounds = IntArgument(argc, argv, L"--big-rounds=", 3, 1);
  const uint32_t most = std::min<uint32_t>(static_cast<uint32_t>(IntArgument(argc, argv, L"--most=", kLargest, 1)),
                                           kLargest);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 0;
  {
    LogSwitch logging(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
    logging.SetDword(0);
    StandIn app({L"--lifetime-ms=1800000"});
    if (!app.Ok() || !app.WaitAnnounced(false)) {
      std::fprintf(stderr, "the stand-in application did not announce its pipe\n");
      return 1;
    }
    TempTree tree(L"menubench");
    const std::string me = CurrentUserUtf8();
    wchar_t user[256] = {};
    DWORD userSize = 256;
    GetUserNameW(user, &userSize);
    const std::wstring owner = user;  // the record's owner, as the floor would read it
    const double fixtureStart = BenchNow();
    if (!tree.Ok() || !MakeSharedFolder(tree.Path(L"selective"), IdentityRecord(2, 1, 0, me)) ||
        !tree.MakeFolder(L"plain") || !MakeItems(tree, L"selective", most) ||
        !MakeItems(tree, L"plain", std::min(most, kPlainLargest))) {
      std::fprintf(stderr, "cannot build the fixture tree\n");
      return 1;
    }
    const double fixtureSeconds = BenchNow() - fixtureStart;

    ServerLibrary library;
    if (!library.Load(dll)) {
      std::fprintf(stderr, "cannot load %ls (%lu)\n", dll.c_str(), static_cast<unsigned long>(library.LoadError()));
      return 1;
    }
    // The per-user menu class.
    const GUID clsid = {0xC47E2B00, 0x9D51, 0x0003, {0x06, 0x02, 0x3F, 0x8A, 0x61, 0xE0, 0x7B, 0x2D}};
    std::printf("menu_bench %s, %d rounds (%d from 20,000 items), median per item; fixture made in %.1f s\n",
                sizeof(void*) == 8 ? "x64" : "x86", rounds, bigRounds, fixtureSeconds);
    std::printf("calls: system calls of one query, library (recorded from its imports) / floor (counted as made)\n"
                "x1000: the library's cost per item against its 1,000-item row of the same kind\n"
                "menu: S share, D sync, C cancel, R remove here, A remove everywhere (lower case: greyed)\n");
    std::printf("%-24s %6s %10s %10s %6s %10s %6s %15s %5s\n", "case", "items", "lib us/it", "floor us/it",
                "ratio", "lib ms", "x1000", "calls", "menu");

    std::vector<Case> cases;
    for (uint32_t n : {1u, 100u, 1000u, 2000u, 20000u, 40000u}) {
      if (n > most) continue;
      cases.push_back({L"selective", false, n});
      cases.push_back({L"selective", true, n});
    }
    for (uint32_t n : {1u, 100u, 1000u}) {
      if (n > std::min(most, kPlainLargest)) continue;
      cases.push_back({L"plain", false, n});
      cases.push_back({L"plain", true, n});
    }
    std::map<std::string, double> perItemAt1000;
    for (const Case& c : cases) {
      std::wstring joined;
      for (uint32_t i = 0; i < c.count; ++i) {
        if (i != 0) joined += L'|';
        joined += ItemPath(tree, c.folder, i, c.placeholders);
      }
      IDataObject* drop = MakeDropDataObject(joined, true);
      IDataObject* data = MakeCountingDataObject(drop);
      drop->Release();
      IContextMenu* menu = nullptr;
      IShellExtInit* init = nullptr;
      if (FAILED(library.CreateInstance(clsid, IID_IContextMenu, reinterpret_cast<void**>(&menu))) ||
          FAILED(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)))) {
        std::fprintf(stderr, "cannot create the menu\n");
        return 1;
      }
      init->Initialize(nullptr, data, nullptr);
      init->Release();
      const bool selective = std::wstring(c.folder) == L"selective";
      // The fixture's folder record: selective, read-write, owned by this user; nothing is being received.
      MenuFloor floor(data, selective ? FloorRecords{true, true, false, owner, false}
                                      : FloorRecords{false, false, false, std::wstring(), false});
      data->Release();
      auto libraryQuery = [&](HMENU m) { menu->QueryContextMenu(m, 0, kIdCmdFirst, 0x7FFF, 0); };
      auto floorQuery = [&](HMENU m) { floor.Query(m, 0, kIdCmdFirst); };

      // Once each to warm the caches and to hold a medium, as every later query finds; then one query of each
      // side counted, and the menus they built.
      std::string libraryMenu, floorMenu;
      CallCount libraryCalls, floorCalls;
      {
        const FreshMenus warm(2);
        libraryQuery(warm.get()[0]);
        floorQuery(warm.get()[1]);
        const FreshMenus counted(2);
        LibraryCalls recorder(library.Module());
        if (!recorder.Ok()) {
          std::fprintf(stderr, "cannot record the library's calls\n");
          return 1;
        }
        recorder.Start();
        libraryQuery(counted.get()[0]);
        libraryCalls = recorder.Stop();
        floorCalls = floor.Query(counted.get()[1], 0, kIdCmdFirst);
        libraryMenu = MenuLetters(counted.get()[0]);
        floorMenu = MenuLetters(counted.get()[1]);
      }

      const int queries = static_cast<int>(std::max<uint32_t>(1, 200 / c.count));
      const Timing t = TimePair(queries, c.count >= 20000 ? bigRounds : rounds, libraryQuery, floorQuery);
      menu->Release();

      const double libraryEach = t.library / c.count;
      const double floorEach = t.floor / c.count;
      char label[64];
      std::snprintf(label, sizeof label, "%ls %s", c.folder, c.placeholders ? "placeholders" : "files");
      if (c.count == 1000) perItemAt1000[label] = libraryEach;
      char growth[16] = "";
      if (c.count > 1000 && perItemAt1000.count(label) != 0) {
        std::snprintf(growth, sizeof growth, "%.2f", libraryEach / perItemAt1000[label]);
      }
      const std::string counts = std::to_string(libraryCalls.Total()) + "/" + std::to_string(floorCalls.Total());
      std::printf("%-24s %6u %10.2f %10.2f %6.2f %10.3f %6s %15s %5s", label, static_cast<unsigned>(c.count),
                  libraryEach, floorEach, libraryEach / floorEach, t.library / 1000.0, growth, counts.c_str(),
                  libraryMenu.c_str());
      if (floorMenu != libraryMenu) std::printf("  (floor's menu %s)", floorMenu.c_str());
      const std::string differences = libraryCalls.Differences(floorCalls);
      if (!differences.empty()) std::printf("  (counts differ: %s)", differences.c_str());
      std::printf("\n");
      std::fflush(stdout);
      if (floorMenu != libraryMenu) status = 1;
    }
    library.Unload();
  }
  CoUninitialize();
  return status;
}
