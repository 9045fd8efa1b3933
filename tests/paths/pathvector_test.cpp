#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/util/pathvector.h"

namespace {

using Components = std::vector<std::wstring>;

Components Of(const TokenVector& v) { return Components(v.begin(), v.end()); }

struct PathCase {
  const wchar_t* path;
  Components components;
  const wchar_t* joined;  // the components joined with a backslash
};

class PathVectorForms : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathVectorForms, SplitsAndJoins) {
  const PathCase& c = GetParam();
  PathVector v(c.path);
  EXPECT_EQ(Of(v), c.components);
  EXPECT_EQ(v.separator, L'\\');
  EXPECT_EQ(v.Join(v.separator, 0), c.joined);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathVectorForms,
    ::testing::Values(
        // Drive paths; separators at the ends and in runs give no empty components.
        PathCase{L"C:\\dir\\file.txt", {L"C:", L"dir", L"file.txt"}, L"C:\\dir\\file.txt"},
        PathCase{L"C:\\", {L"C:"}, L"C:"},
        PathCase{L"C:\\a\\", {L"C:", L"a"}, L"C:\\a"},
        PathCase{L"C:\\\\a\\\\\\b\\", {L"C:", L"a", L"b"}, L"C:\\a\\b"},
        PathCase{L"a\\b", {L"a", L"b"}, L"a\\b"},
        // A root-relative path loses its leading backslash.
        PathCase{L"\\dir", {L"dir"}, L"dir"},
        PathCase{L"", {}, L""},
        PathCase{L"\\\\", {}, L""},
        // Streams: a colon is no separator; a stream addressed as a child is one more component.
        PathCase{L"C:\\f.txt:s:$DATA", {L"C:", L"f.txt:s:$DATA"}, L"C:\\f.txt:s:$DATA"},
        PathCase{L"C:\\d\\f.txt\\Zone.Identifier", {L"C:", L"d", L"f.txt", L"Zone.Identifier"},
                 L"C:\\d\\f.txt\\Zone.Identifier"},
        // Long-path prefix with its drive.
        PathCase{L"\\\\?\\C:\\dir", {L"\\\\?\\C:", L"dir"}, L"\\\\?\\C:\\dir"},
        PathCase{L"\\\\?\\C:", {L"\\\\?\\C:"}, L"\\\\?\\C:"},
        PathCase{L"\\\\?\\C:\\", {L"\\\\?\\C:"}, L"\\\\?\\C:"},
        PathCase{L"\\\\?\\C:\\\\a\\", {L"\\\\?\\C:", L"a"}, L"\\\\?\\C:\\a"},
        // Long-UNC prefix: needs at least one character after "\\?\UNC\".
        PathCase{L"\\\\?\\UNC\\srv\\share\\x", {L"\\\\?\\UNC", L"srv", L"share", L"x"},
                 L"\\\\?\\UNC\\srv\\share\\x"},
        PathCase{L"\\\\?\\UNC\\ab", {L"\\\\?\\UNC", L"ab"}, L"\\\\?\\UNC\\ab"},
        PathCase{L"\\\\?\\UNC\\a", {}, L""},
        // Other long forms are not addressed at all.
        PathCase{L"\\\\?\\Volume{1}\\a", {}, L""},
        PathCase{L"\\\\?\\unc\\srv\\share", {}, L""},
        // Too short for a long path: an ordinary UNC lead.
        PathCase{L"\\\\?\\X", {L"\\", L"?", L"X"}, L"\\\\?\\X"},
        // UNC lead: one backslash that joins with the server to "\\srv".
        PathCase{L"\\\\srv\\share\\x", {L"\\", L"srv", L"share", L"x"}, L"\\\\srv\\share\\x"},
        PathCase{L"\\\\\\", {L"\\"}, L"\\"},
        PathCase{L"\\\\srv\\\\share\\", {L"\\", L"srv", L"share"}, L"\\\\srv\\share"}));

TEST(PathVector, JoinsLeadingPrefixes) {
  const PathVector unc(L"\\\\srv\\share\\x");
  EXPECT_EQ(unc.Join(L'\\', 1), L"\\");
  EXPECT_EQ(unc.Join(L'\\', 2), L"\\\\srv");
  EXPECT_EQ(unc.Join(L'\\', 3), L"\\\\srv\\share");

  const PathVector lng(L"\\\\?\\C:\\a\\b");
  EXPECT_EQ(lng.Join(L'\\', 1), L"\\\\?\\C:");
  EXPECT_EQ(lng.Join(L'\\', 2), L"\\\\?\\C:\\a");

  const PathVector two(L"C:\\a");
  EXPECT_EQ(two.Join(L'\\', 5), L"C:\\a");  // n above the count joins all
}

TEST(PathVector, SetReplacesEveryComponent) {
  PathVector v(L"C:\\a\\b");
  v.Set(L"\\\\srv\\s");
  EXPECT_EQ(Of(v), (Components{L"\\", L"srv", L"s"}));
  v.Set(L"");
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.Join(v.separator, 0), L"");
}

TEST(PathVector, SetThroughTheBaseAppliesThePathRules) {
  PathVector v(L"C:\\x");
  TokenVector& base = v;
  base.Set(L"\\\\?\\C:\\dir");
  EXPECT_EQ(Of(v), (Components{L"\\\\?\\C:", L"dir"}));
}

// Deep paths after every lead: more components than are reserved up front, a join far beyond 256 characters,
// and an embedded NUL that ends the path however far the lead moved the start of the split.
TEST(PathVector, DeepPathsSplitWholeAfterEveryLead) {
  const struct {
    const wchar_t* lead;
    Components leadComponents;
  } cases[] = {
      {L"C:\\", {L"C:"}},
      {L"\\\\?\\C:\\", {L"\\\\?\\C:"}},
      {L"\\\\?\\UNC\\", {L"\\\\?\\UNC"}},
      {L"\\\\", {L"\\"}},
  };
  std::wstring body;
  Components segments;
  for (int i = 0; i < 45; ++i) {
    segments.push_back(L"segment" + std::to_wstring(100 + i));
    body += (i == 0 ? L"" : L"\\") + segments.back();
  }
  for (const auto& c : cases) {
    Components expected = c.leadComponents;
    expected.insert(expected.end(), segments.begin(), segments.end());
    const std::wstring path = c.lead + body;
    const PathVector v(path);
    EXPECT_EQ(Of(v), expected) << c.lead;
    EXPECT_EQ(v.Join(v.separator, 0), path) << c.lead;

    const PathVector cut(path + std::wstring(1, L'\0') + L"\\tail\\more");
    EXPECT_EQ(Of(cut), expected) << c.lead;
  }
}

struct EqualsCase {
  const wchar_t* a;
  const wchar_t* b;
  bool equal;
};

class PathVectorEquals : public ::testing::TestWithParam<EqualsCase> {};

TEST_P(PathVectorEquals, ComparesComponentsExactly) {
  const EqualsCase& c = GetParam();
  EXPECT_EQ(PathVector(c.a).Equals(PathVector(c.b)), c.equal);
  EXPECT_EQ(PathVector(c.b).Equals(PathVector(c.a)), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Table, PathVectorEquals,
                         ::testing::Values(EqualsCase{L"C:\\a", L"c:\\a", false},  // case-sensitive
                                           EqualsCase{L"C:\\a", L"C:\\\\a\\", true},
                                           EqualsCase{L"C:\\a", L"C:\\a\\b", false},
                                           EqualsCase{L"C:\\ab", L"C:\\a", false},
                                           EqualsCase{L"C:\\a\\b", L"C:\\b\\a", false},
                                           EqualsCase{L"\\\\srv\\s", L"srv\\s", false},
                                           EqualsCase{L"", L"", true}));

TEST(PathVector, EqualsRequiresTheSameSeparator) {
  const PathVector a(L"a\\b");
  TokenVector b(L"a\\b");
  EXPECT_TRUE(a.Equals(b));
  b.separator = L'/';
  EXPECT_FALSE(a.Equals(b));
}

TEST(TokenVector, SplitAppendsAndStopsAtTheFirstNul) {
  TokenVector v(L"a\\b");
  v.Split(std::wstring(L"c\\d\0e\\f", 7));
  EXPECT_EQ(Of(v), (Components{L"a", L"b", L"c", L"d"}));
  v.Set(L"\\x\\");
  EXPECT_EQ(Of(v), Components{L"x"});
}

// Appending one component at a time must grow the storage geometrically: a regrowth per call moves every
// component each time, and 100,000 appends then take minutes.
TEST(TokenVector, AppendingOneByOneRegrowsRarely) {
  const struct {
    const char* name;
    std::wstring piece;
  } appends[] = {{"one_component", L"c"}, {"two_components", L"a\\b"}};
  for (const auto& a : appends) {
    TokenVector v;
    size_t regrowths = 0;
    size_t capacity = v.capacity();
    for (int i = 0; i < 100000; ++i) {
      v.Split(a.piece);
      if (v.capacity() != capacity) {
        ++regrowths;
        capacity = v.capacity();
      }
    }
    EXPECT_EQ(v.size(), a.piece.size() == 1 ? 100000u : 200000u) << a.name;
    EXPECT_LT(regrowths, 40u) << a.name;  // doubling from one: about 18
  }
}

TEST(TokenVector, UsesItsOwnSeparator) {
  TokenVector v;
  v.separator = L'/';
  v.Split(L"/a//b\\c/");
  EXPECT_EQ(Of(v), (Components{L"a", L"b\\c"}));
  EXPECT_EQ(v.Join(v.separator, 0), L"a/b\\c");
}

}  // namespace
