#include "core/stdafx.h"

#include "tests/contextmenu/menu_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/librarytests.h"
#include "tools/testhost/hostprocess.h"

std::wstring MenuDllPath() {
  static const std::wstring path = LibraryUnderTest(L"Pemrickmenu.dll");
  return path;
}

std::string Host(const std::vector<std::wstring>& args) {
  const TestHostResult result = RunTestHost(args);
  EXPECT_TRUE(result.started) << result.output;
  EXPECT_EQ(0u, result.exitCode) << result.output;
  return result.output;
}

// An .ico file of one size x size image of one colour: 32 bits with that alpha, or 24 bits without an alpha
// channel. The AND mask is clear (every pixel visible).
std::string IconFile(int size, uint32_t argb, bool withAlpha) {
  const int bits = withAlpha ? 32 : 24;
  const int stride = ((size * bits / 8 + 3) / 4) * 4;
  const int maskStride = ((size + 31) / 32) * 4;
  std::string image(40, '\0');
  const int32_t header[] = {40, size, size * 2};
  std::memcpy(&image[0], header, sizeof header);
  const uint16_t planesAndBits[] = {1, static_cast<uint16_t>(bits)};
  std::memcpy(&image[12], planesAndBits, sizeof planesAndBits);
  for (int y = 0; y < size; ++y) {
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < size; ++x) std::memcpy(&row[static_cast<size_t>(x * bits / 8)], &argb, bits / 8);
    image += row;
  }
  image += std::string(static_cast<size_t>(maskStride * size), '\0');
  std::string file(6 + 16, '\0');
  const uint16_t dir[] = {0, 1, 1};
  std::memcpy(&file[0], dir, sizeof dir);
  file[6] = static_cast<char>(size);
  file[7] = static_cast<char>(size);
  const uint16_t entry[] = {1, static_cast<uint16_t>(bits)};
  std::memcpy(&file[10], entry, sizeof entry);
  const uint32_t sizeAndOffset[] = {static_cast<uint32_t>(image.size()), 22};
  std::memcpy(&file[14], sizeAndOffset, sizeof sizeAndOffset);
  return file + image;
}
