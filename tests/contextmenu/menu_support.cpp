#include "core/stdafx.h"

#include "tests/contextmenu/menu_support.h"

#include <gtest/gtest.h>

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
