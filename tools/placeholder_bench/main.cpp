// placeholder_bench: how long Extract of Pemrickmenu.dll takes for a placeholder's large and small icon, with
// the icon cache cold (emptied before every call by releasing another object) and warm (both bitmaps cached),
// logging off; beside a floor for the warm path: the GDI+ and GDI calls it cannot do without, made directly
// (clone the faded bitmap, draw the overlay on it once, turn it into an icon), and that floor with the two
// record reads (placeholder status, synchronised-folder identity) that every render makes first.
//
//   placeholder_bench [--dll=PATH] [--calls=N] [--rounds=R]
//
// Prints microseconds per call, each the median of R rounds of N calls (cold rounds take N / 10 calls; the
// kinds take turns within each round), and the ratios warm / cold, warm / floor and warm / (floor + records). Every icon made is destroyed inside the timed call.
#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/placeholder/baseicon.h"
#include "shellext/contextmenu/placeholder/bitmaptoicon.h"
#include "shellext/contextmenu/placeholder/fade.h"
#include "shellext/contextmenu/placeholder/progresscircle.h"
#include "shellext/host/clsid.h"
#include "shellext/host/statelookup.h"
#include "tests/common/librarytests.h"
#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tools/benchsupport/benchtime.h"
#include "tools/testhost/serverlibrary.h"

using namespace Gdiplus;

namespace {

// One file-icon object of the library with a placeholder loaded.
class IconObject {
 public:
  IconObject(const ServerLibrary& library, const std::wstring& path) {
    library.CreateInstance(ClsidOf(ClsidIndex::FileIcon), IID_IExtractIconW, reinterpret_cast<void**>(&extract));
    IPersistFile* persist = nullptr;
    if (extract != nullptr && SUCCEEDED(extract->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      persist->Load(path.c_str(), 0);
      persist->Release();
    }
  }
  ~IconObject() {
    if (extract != nullptr) extract->Release();
  }
  IconObject(const IconObject&) = delete;
  IconObject& operator=(const IconObject&) = delete;

  bool Ok() const { return extract != nullptr; }
  // The large icon alone (sizes differ, no small handle asked for) or the small one alone.
  bool Extract(bool large) const {
    HICON icon = nullptr;
    HRESULT hr = large ? extract->Extract(L"", 0, &icon, nullptr, MAKELONG(32, 16))
                       : extract->Extract(L"", 0, nullptr, &icon, MAKELONG(32, 16));
    if (icon != nullptr) DestroyIcon(icon);
    return hr == S_OK && icon != nullptr;
  }

  IExtractIconW* extract = nullptr;
};

// Microseconds per call of one round of n timed calls; before() runs untimed ahead of every call.
double TimeRound(int n, const std::function<void()>& before, const std::function<bool()>& call, bool& ok) {
  double total = 0;
  for (int i = 0; i < n; ++i) {
    if (before) before();
    total += Timed([&]() { ok = call() && ok; });
  }
  return total / n * 1e6;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int calls = IntArgument(argc, argv, L"--calls=", 200, 1);
  const int rounds = IntArgument(argc, argv, L"--rounds=", 7, 1);
  const int coldCalls = std::max(1, calls / 10);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ScopedGdiplusUser gdiplus;

  LogSwitch logging(HKEY_CURRENT_USER, KEY_WOW64_64KEY);
  logging.SetDword(0);

  TempTree tree(L"placeholderbench");
  const std::wstring path = tree.Path(L"docs\\plan.docx.qvph");
  if (!tree.Ok() || !MakePlaceholder(path) || !WriteStatusRecord(path, StatusRecord(35, 1))) {
    std::fprintf(stderr, "cannot make the placeholder\n");
    return 1;
  }
  ServerLibrary library;
  if (!library.Load(LibraryUnderTest(L"Pemrickmenu.dll"))) {
    std::fprintf(stderr, "cannot load the library (error %lu)\n", library.LoadError());
    return 1;
  }
  IconObject object(library, path);
  if (!object.Ok()) {
    std::fprintf(stderr, "cannot create the file-icon object\n");
    return 1;
  }
  // Releasing any other object empties the process's icon cache.
  auto emptyCache = [&]() { IconObject other(library, path); };

  std::printf("placeholder_bench (%s): median of %d rounds; warm %d calls, cold %d calls per round\n",
              sizeof(void*) == 8 ? "x64" : "x86", rounds, calls, coldCalls);
  bool ok = true;
  for (bool large : {true, false}) {
    // The floor's inputs: the faded type icon and the overlay as the cache would hold them.
    GdiplusBitmap faded = GetBaseIcon(L"C:\\docs\\plan.docx", large, false);
    FadeTowardsWhite(faded.get());
    const BitmapSize size = SizeOf(faded.get());
    GdiplusBitmap overlay = MakeArgbBitmap(size.width, size.height);
    DrawProgressCircle(overlay.get(), 35);
    auto floorCall = [&]() {
      GpBitmap* raw = nullptr;
      DllExports::GdipCloneBitmapAreaI(0, 0, size.width, size.height, PixelFormat32bppARGB, faded.get(), &raw);
      GdiplusBitmap composite(raw);
      {
        GdiplusGraphics graphics = GraphicsOf(composite.get());
        DllExports::GdipDrawImageRectI(graphics.get(), overlay.get(), 0, 0, size.width, size.height);
      }
      HICON icon = BitmapToIcon(composite.get());
      if (icon != nullptr) DestroyIcon(icon);
      return icon != nullptr;
    };
    auto recordsCall = [&]() {
      PlaceholderStatus status = ReadPlaceholderStatus(path);
      SharedFolderInfo info;
      ReadSharedFolderInfo(FindSharedFolderRoot(path.substr(0, path.size() - 5)), info);
      return status.status == 35 && floorCall();
    };
    auto extractCall = [&]() { return object.Extract(large); };

    // The four kinds take turns in every round, so a change in the machine's load falls on all of them.
    std::vector<double> cold, warm, floor, withRecords;
    for (int r = 0; r < rounds; ++r) {
      cold.push_back(TimeRound(coldCalls, emptyCache, extractCall, ok));
      object.Extract(large);  // fills the cache
      warm.push_back(TimeRound(calls, nullptr, extractCall, ok));
      floor.push_back(TimeRound(calls, nullptr, floorCall, ok));
      withRecords.push_back(TimeRound(calls, nullptr, recordsCall, ok));
    }
    const double c = Median(cold), w = Median(warm), f = Median(floor), fr = Median(withRecords);
    std::printf("%-5s %3dx%-3d cold %8.1f us  warm %7.1f us  floor %7.1f us  floor+records %7.1f us  "
                "warm/cold %.3f  warm/floor %.2f  warm/(floor+records) %.2f\n",
                large ? "large" : "small", size.width, size.height, c, w, f, fr, w / c, w / f, w / fr);
  }
  CoUninitialize();
  if (!ok) std::fprintf(stderr, "some calls gave no icon\n");
  return ok ? 0 : 1;
}
