// The pictures inside the built library: the four menu icon groups with the sizes they hold (the largest
// stored PNG-compressed), the overlay badges it shares with the overlay library, and the product mark.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/contextmenu/menu_support.h"
#include "tools/testhost/hostprocess.h"

namespace {

// A library's resources, loaded as data only.
class Resources {
 public:
  explicit Resources(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Resources() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  HMODULE get() const { return module_; }

  // The bytes of one resource; empty when there is none.
  std::string Bytes(const wchar_t* type, int id) const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    HGLOBAL loaded = found != nullptr ? LoadResource(module_, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    return data != nullptr ? std::string(static_cast<const char*>(data), SizeofResource(module_, found)) : std::string();
  }

  // The pixel sizes of an icon group, in stored order, and the images' own resource ids.
  void Group(int id, std::vector<int>* sizes, std::vector<int>* imageIds) const {
    const std::string group = Bytes(RT_GROUP_ICON, id);
    if (group.size() < 6) return;
    uint16_t count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
      const unsigned char* entry = reinterpret_cast<const unsigned char*>(group.data()) + 6 + 14 * i;
      sizes->push_back(entry[0] == 0 ? 256 : entry[0]);
      imageIds->push_back(entry[12] | (entry[13] << 8));
    }
  }

 private:
  HMODULE module_;
};

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

struct GroupCase {
  int id;
  std::vector<int> sizes;
};
const GroupCase kMenuGroups[] = {
    {107, {16, 20, 24, 32}},
    {108, {16, 20, 24, 32}},
    {109, {16, 20, 24, 32}},
    {110, {16, 20, 24, 32, 40, 48, 64, 256}},
};

TEST(MenuResourcesTest, MenuGroupsHoldTheirSizesWithOnlyTheLargestPngCompressed) {
  Resources dll(MenuDllPath());
  ASSERT_NE(nullptr, dll.get());
  for (const GroupCase& c : kMenuGroups) {
    SCOPED_TRACE("group " + std::to_string(c.id));
    std::vector<int> sizes, imageIds;
    dll.Group(c.id, &sizes, &imageIds);
    EXPECT_EQ(c.sizes, sizes);
    for (size_t i = 0; i < imageIds.size(); ++i) {
      const std::string image = dll.Bytes(RT_ICON, imageIds[i]);
      EXPECT_EQ(sizes[i] == 256, image.compare(0, 8, kPngSignature) == 0) << "size " << sizes[i];
    }
  }
}

// Pixels of an icon in 32-bit BGRA, top row first.
std::vector<BYTE> IconPixels(HICON icon, int size) {
  std::vector<BYTE> bgra(static_cast<size_t>(size) * size * 4);
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = -size;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = info.hbmColor ? GetDIBits(dc, info.hbmColor, 0, size, bgra.data(), &bmi, DIB_RGB_COLORS) : 0;
  DeleteDC(dc);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return rows == size ? bgra : std::vector<BYTE>();
}

// The PNG frame loads (on Windows since Vista, and under Wine): the sync disc is dark grey and opaque at its
// middle's edge, clear in the corners, with the white symbol on it.
TEST(MenuResourcesTest, ThePngCompressedFrameLoadsWithItsAlpha) {
  Resources dll(MenuDllPath());
  ASSERT_NE(nullptr, dll.get());
  HICON icon = static_cast<HICON>(LoadImageW(dll.get(), MAKEINTRESOURCEW(110), IMAGE_ICON, 256, 256, 0));
  ASSERT_NE(nullptr, icon);
  const std::vector<BYTE> pixels = IconPixels(icon, 256);
  DestroyIcon(icon);
  ASSERT_FALSE(pixels.empty());
  auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * 256 + x) * 4]; };
  EXPECT_EQ(0, at(2, 2)[3]) << "corner";
  const BYTE* disc = at(128, 14);  // inside the disc, outside the symbol
  EXPECT_EQ(255, disc[3]);
  EXPECT_EQ(51, disc[2]);
  EXPECT_EQ(51, disc[1]);
  EXPECT_EQ(51, disc[0]);
}

// Both libraries carry the same four badges, drawn by one script.
TEST(MenuResourcesTest, TheBadgeGroupsAreThoseOfTheOverlayLibrary) {
  Resources menu(MenuDllPath());
  Resources badge(ExecutableDirectory() + L"\\Pemrickbadge.dll");
  ASSERT_NE(nullptr, menu.get());
  ASSERT_NE(nullptr, badge.get());
  for (int id = 103; id <= 106; ++id) {
    SCOPED_TRACE("group " + std::to_string(id));
    std::vector<int> menuSizes, menuImages, badgeSizes, badgeImages;
    menu.Group(id, &menuSizes, &menuImages);
    badge.Group(id, &badgeSizes, &badgeImages);
    ASSERT_FALSE(menuSizes.empty());
    EXPECT_EQ(badgeSizes, menuSizes);
    for (size_t i = 0; i < menuImages.size() && i < badgeImages.size(); ++i) {
      EXPECT_EQ(badge.Bytes(RT_ICON, badgeImages[i]), menu.Bytes(RT_ICON, menuImages[i])) << "size " << menuSizes[i];
    }
  }
}

TEST(MenuResourcesTest, TheProductMarkIsAPngImage) {
  Resources dll(MenuDllPath());
  ASSERT_NE(nullptr, dll.get());
  const std::string mark = dll.Bytes(L"PNG", 102);
  EXPECT_EQ(0, mark.compare(0, 8, kPngSignature));
}

}  // namespace
