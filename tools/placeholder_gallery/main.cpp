// placeholder_gallery: renders placeholder icons through the built Pemrickmenu.dll, as Explorer asks for them,
// and writes each to a PNG file, plus two contact sheets on a checked background: placeholder_large.png with the
// large icons as they are, placeholder_small.png with the small ones enlarged eight times, pixel for pixel.
//
//   placeholder_gallery OUTPUT_FOLDER [--dll=PATH]
//
// Statuses: none recorded in a selectively synchronised folder, none recorded elsewhere, 0, 35, 50 and 100;
// each for a few file types and a folder placeholder, large (256) and small. File names:
// placeholder_<type>_<status>_<large|small>.png, so the files can share a folder with other galleries.
#include "core/stdafx.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shellext/contextmenu/bitmaps/gdiowners.h"
#include "shellext/contextmenu/bitmaps/gdiplususers.h"
#include "shellext/contextmenu/bitmaps/icontobitmap.h"
#include "shellext/host/clsid.h"
#include "tests/common/iconpixels.h"
#include "tests/common/librarytests.h"
#include "tests/common/syncfolder.h"
#include "tests/common/tempfiles.h"
#include "tools/testhost/serverlibrary.h"

namespace {

struct Type {
  const wchar_t* label;
  const wchar_t* name;  // placeholder name before ".qvph"
  bool folder;
};
const Type kTypes[] = {
    {L"txt", L"notes.txt", false},
    {L"pdf", L"report.pdf", false},
    {L"docx", L"plan.docx", false},
    {L"png", L"photo.png", false},
    {L"folder", L"Holiday", true},
};

struct Status {
  const wchar_t* label;
  bool selective;       // in a selectively synchronised folder
  bool recorded;        // a status record exists
  int64_t value;
};
const Status kStatuses[] = {
    {L"none-selective", true, false, 0}, {L"none", false, false, 0}, {L"0", false, true, 0},
    {L"35", false, true, 35},            {L"50", false, true, 50},   {L"100", false, true, 100},
};

constexpr int kCell = 272;  // sheet cell: a large icon, or a small one enlarged, and a margin
constexpr int kSmallScale = 8;

void DrawChecks(Pixels& sheet) {
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      const bool dark = ((x / 16) + (y / 16)) % 2 == 0;
      sheet.argb[static_cast<size_t>(y) * sheet.width + x] = dark ? 0xFF9A9A9Au : 0xFF6E6E6Eu;
    }
  }
}

// Source-over of icon pixels onto the sheet at (left, top), each pixel scale times.
void Paste(Pixels& sheet, const Pixels& icon, int left, int top, int scale) {
  for (int y = 0; y < icon.height * scale; ++y) {
    for (int x = 0; x < icon.width * scale; ++x) {
      const uint32_t s = icon.At(x / scale, y / scale);
      uint32_t& d = sheet.argb[static_cast<size_t>(top + y) * sheet.width + left + x];
      const uint32_t a = s >> 24;
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF;
        const uint32_t dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a)) / 255) << shift;
      }
      d = out;
    }
  }
}

bool Save(const Pixels& pixels, const std::wstring& path) {
  GdiplusBitmap bitmap(MakeBitmapFromPixels(pixels));
  return bitmap && SaveBitmapAsPng(bitmap.get(), path.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argv[1][0] == L'-') {
    std::fprintf(stderr, "usage: placeholder_gallery OUTPUT_FOLDER [--dll=PATH]\n");
    return 2;
  }
  const std::wstring output = argv[1];
  if (!MakeFolderChain(output)) {
    std::fprintf(stderr, "cannot create %ls\n", output.c_str());
    return 1;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ScopedGdiplusUser gdiplus;
  TempTree tree(L"gallery");
  ServerLibrary library;
  if (!tree.Ok() || !library.Load(LibraryUnderTest(L"Pemrickmenu.dll"))) {
    std::fprintf(stderr, "cannot load the library (error %lu)\n", library.LoadError());
    return 1;
  }
  MakeSharedFolder(tree.Path(L"selective"), IdentityRecord(2, 1, 0, CurrentUserUtf8()));

  const int columns = static_cast<int>(sizeof kStatuses / sizeof kStatuses[0]);
  const int rows = static_cast<int>(sizeof kTypes / sizeof kTypes[0]);
  Pixels sheets[2] = {SolidPixels(columns * kCell, rows * kCell, 0), SolidPixels(columns * kCell, rows * kCell, 0)};
  for (Pixels& sheet : sheets) DrawChecks(sheet);

  int written = 0;
  int failed = 0;
  int row = 0;
  for (const Type& type : kTypes) {
    int column = 0;
    for (const Status& status : kStatuses) {
      const std::wstring folder = status.selective ? L"selective\\" : L"plain\\";
      const std::wstring path = tree.Path(folder + status.label + L"\\" + type.name + L".qvph");
      MakePlaceholder(path);
      if (status.recorded || type.folder) {
        // A folder placeholder says so in its record; without progress it records -1 (all ones).
        WriteStatusRecord(path, StatusRecord(status.recorded ? status.value : 0xFFFFFFFFll, type.folder ? 2 : 1));
      }
      IExtractIconW* extract = nullptr;
      IPersistFile* persist = nullptr;
      HICON large = nullptr;
      HICON small = nullptr;
      if (SUCCEEDED(library.CreateInstance(ClsidOf(ClsidIndex::FileIcon), IID_IExtractIconW,
                                           reinterpret_cast<void**>(&extract))) &&
          SUCCEEDED(extract->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        persist->Load(path.c_str(), 0);
        extract->Extract(path.c_str(), 0, &large, &small, MAKELONG(32, 16));
      }
      if (persist != nullptr) persist->Release();
      if (extract != nullptr) extract->Release();
      ScopedIcon ownLarge(large);
      ScopedIcon ownSmall(small);
      const struct {
        HICON icon;
        const wchar_t* size;
        int scale;
        Pixels& sheet;
      } renders[] = {{large, L"large", 1, sheets[0]}, {small, L"small", kSmallScale, sheets[1]}};
      for (const auto& render : renders) {
        Pixels pixels = ReadBitmapPixels(IconToBitmap(render.icon).get());
        const std::wstring file =
            output + L"\\placeholder_" + type.label + L"_" + status.label + L"_" + render.size + L".png";
        if (pixels.argb.empty() || !Save(pixels, file)) {
          std::fprintf(stderr, "no icon: %ls\n", file.c_str());
          ++failed;
          continue;
        }
        ++written;
        if (pixels.width * render.scale <= kCell - 16 && pixels.height * render.scale <= kCell - 16) {
          Paste(render.sheet, pixels, column * kCell + 8, row * kCell + 8, render.scale);
        }
      }
      ++column;
    }
    ++row;
  }
  if (Save(sheets[0], output + L"\\placeholder_large.png")) ++written;
  if (Save(sheets[1], output + L"\\placeholder_small.png")) ++written;
  std::printf("placeholder_gallery: %d PNG files in %ls, %d missing\n", written, output.c_str(), failed);
  CoUninitialize();
  return failed == 0 ? 0 : 1;
}
