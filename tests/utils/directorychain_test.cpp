// Creation of folder chains: what is created, what is skipped as root, and which forms fail.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/utils/tempfolder.h"
#include "util/utilexternal.h"

namespace {

struct ChainCase {
  const char* name;
  const wchar_t* path;      // "%T" stands for the temporary folder (with its backslash)
  bool longForm;            // prefix the temporary folder with "\\?\"
  bool result;
  std::vector<const wchar_t*> created;     // folders under %T that must exist afterwards
  std::vector<const wchar_t*> notCreated;  // ... and must not
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class CreateDirectoryChainTest : public ::testing::TestWithParam<ChainCase> {
 protected:
  TempFolder temp;
};

std::wstring Expand(const std::wstring& pattern, const std::wstring& folder) {
  std::wstring path = pattern;
  const size_t at = path.find(L"%T");
  if (at != std::wstring::npos) path.replace(at, 2, folder);
  return path;
}

TEST_P(CreateDirectoryChainTest, CreatesEveryFolderBeforeTheLastBackslash) {
  const ChainCase& c = GetParam();
  ASSERT_TRUE(WriteWholeFile(temp / L"file", "x"));
  const std::wstring folder = c.longForm ? L"\\\\?\\" + temp.path() : temp.path();
  EXPECT_EQ(CreateDirectoryChain(Expand(c.path, folder).c_str()), c.result);
  for (const wchar_t* name : c.created) EXPECT_TRUE(PathIsFolder(temp / name)) << name;
  for (const wchar_t* name : c.notCreated) EXPECT_FALSE(PathIsFolder(temp / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateDirectoryChainTest,
    ::testing::Values(
        ChainCase{"TrailingBackslashCreatesLast", L"%Ta\\b\\", false, true, {L"a", L"a\\b"}, {}},
        ChainCase{"LastComponentWithoutBackslashIsNotCreated", L"%Ta\\b", false, true, {L"a"}, {L"a\\b"}},
        ChainCase{"DeepChain", L"%Ta\\b\\c\\d\\", false, true, {L"a\\b\\c\\d"}, {}},
        ChainCase{"LongPathPrefix", L"%Ta\\b\\", true, true, {L"a", L"a\\b"}, {}},
        ChainCase{"ExistingFolderCounts", L"%T", false, true, {}, {}},
        ChainCase{"FileInTheWayFails", L"%Tfile\\x\\", false, false, {}, {L"file\\x"}},
        ChainCase{"FileAsLastComponentFails", L"%Tfile\\", false, false, {}, {}},
        ChainCase{"UncWithoutShareFails", L"\\\\server\\share", false, false, {}, {}},
        ChainCase{"UncServerOnlyFails", L"\\\\server", false, false, {}, {}},
        ChainCase{"LongUncWithoutShareFails", L"\\\\?\\UNC\\server\\share", false, false, {}, {}},
        ChainCase{"LongUncServerOnlyFails", L"\\\\?\\UNC\\server", false, false, {}, {}},
        // The share's root is never created, so nothing reaches the network.
        ChainCase{"UncRootOnlyIsDone", L"\\\\server\\share\\", false, true, {}, {}},
        ChainCase{"LongUncRootOnlyIsDone", L"\\\\?\\UNC\\server\\share\\", false, true, {}, {}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(CreateDirectoryChainLongTest, CreatesFoldersBeyondMaxPath) {
  TempFolder temp;
  const std::wstring component(100, L'd');
  std::wstring relative;
  for (int i = 0; i < 4; ++i) relative += component + L"\\";
  const std::wstring full = L"\\\\?\\" + temp.path() + relative;
  ASSERT_GT(full.size(), static_cast<size_t>(MAX_PATH));
  ASSERT_TRUE(CreateDirectoryChain(full.c_str()));
  EXPECT_TRUE(PathIsFolder(full));
}

TEST(CreateDirectoryChainRelativeTest, CreatesUnderTheCurrentDirectory) {
  TempFolder temp;
  wchar_t previous[MAX_PATH + 1];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(temp.path().c_str()));
  // A relative path has no root to skip: its first component is created too.
  const bool created = CreateDirectoryChain(L"rel\\sub\\");
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(created);
  EXPECT_TRUE(PathIsFolder(temp / L"rel\\sub"));
}

}  // namespace
