// The selection's drop block as the library reads it: malformed blocks refused or ended within their size
// (each placed before an inaccessible page, so a read beyond it faults), and well-formed ones giving the very
// paths DragQueryFileW gives.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "shellext/contextmenu/menu/droplist.h"
#include "tests/common/drophandle.h"
#include "tests/common/guardedmemory.h"

namespace {

std::vector<std::wstring> Names(const DropList& list) {
  std::vector<std::wstring> names;
  for (size_t i = 0; i < list.Count(); ++i) names.emplace_back(list.Path(i));
  return names;
}

const std::vector<std::wstring> kNone;

struct BlockCase {
  const char* what;
  std::string block;
  bool read;
  std::vector<std::wstring> names;
};

std::vector<BlockCase> MalformedAndPlainBlocks() {
  const std::string wideAB = WideDropList({L"C:\\a.txt", L"C:\\b"}, true);
  const std::string ansiAB = AnsiDropList({"C:\\a.txt", "C:\\b"}, true);
  return {
      {"wide, well formed", DropBlockBytes(20, true, wideAB), true, {L"C:\\a.txt", L"C:\\b"}},
      {"ANSI, well formed", DropBlockBytes(20, false, ansiAB), true, {L"C:\\a.txt", L"C:\\b"}},
      {"wide, no names", DropBlockBytes(20, true, std::string(2, '\0')), true, kNone},
      {"wide, names after the empty name are not the selection's",
       DropBlockBytes(20, true, WideDropList({L"C:\\a"}, true) + WideDropList({L"C:\\x"}, true)), true, {L"C:\\a"}},
      {"wide, list offset not aligned", DropBlockBytes(21, true, "\x7F" + wideAB), true, {L"C:\\a.txt", L"C:\\b"}},
      {"wide, list offset far beyond the block", DropBlockBytes(0x7FFFFFF0, true, wideAB), false, kNone},
      {"ANSI, list offset far beyond the block", DropBlockBytes(0x7FFFFFF0, false, ansiAB), false, kNone},
      {"wide, list offset at the block's end", DropBlockBytes(20 + 22, true, std::string(22, 'x')), false, kNone},
      {"ANSI, list offset at the block's end", DropBlockBytes(20 + 4, false, "abcd"), false, kNone},
      {"list offset inside the header", DropBlockBytes(19, true, wideAB), false, kNone},
      {"list offset zero", DropBlockBytes(0, false, ansiAB), false, kNone},
      {"shorter than DROPFILES", DropBlockBytes(20, true, "").substr(0, 19), false, kNone},
      {"no bytes at all", "", false, kNone},
      {"wide, no empty name at the end", DropBlockBytes(20, true, WideDropList({L"C:\\a", L"C:\\b"}, false)), true,
       {L"C:\\a", L"C:\\b"}},
      {"ANSI, no empty name at the end", DropBlockBytes(20, false, AnsiDropList({"C:\\a", "C:\\b"}, false)), true,
       {L"C:\\a", L"C:\\b"}},
      // A name the block's end cuts off may be the start of another path ("C:\b" of "C:\b.bak"): left out.
      {"wide, last name cut by the end", DropBlockBytes(20, true, WideDropList({L"C:\\a"}, false) + WideDropList({L"C:\\b"}, false).substr(0, 8)),
       true, {L"C:\\a"}},
      {"ANSI, last name cut by the end", DropBlockBytes(20, false, AnsiDropList({"C:\\a"}, false) + "C:\\b"), true,
       {L"C:\\a"}},
      {"wide, only a cut name", DropBlockBytes(20, true, WideDropList({L"C:\\b"}, false).substr(0, 8)), true, kNone},
      {"wide, an odd byte after the last name", DropBlockBytes(20, true, WideDropList({L"C:\\a"}, false) + "C"), true,
       {L"C:\\a"}},
      {"wide, room for no whole character", DropBlockBytes(20, true, std::string(1, '\0')), true, kNone},
  };
}

TEST(DropList, MalformedBlocksAreRefusedOrEndWithinTheirSize) {
  for (const BlockCase& c : MalformedAndPlainBlocks()) {
    SCOPED_TRACE(c.what);
    // Read-only, and the next byte faults.
    GuardedMemory memory(c.block.data(), c.block.size(), true);
    DropList list;
    EXPECT_EQ(c.read, ReadDropList(memory.begin(), memory.size(), list));
    EXPECT_EQ(c.names, Names(list));
  }
}

// A refused block leaves nothing of an earlier read behind.
TEST(DropList, ARefusedBlockEmptiesTheList) {
  const std::string good = DropBlockBytes(20, true, WideDropList({L"C:\\a"}, true));
  const std::string bad = DropBlockBytes(0x7FFFFFF0, true, WideDropList({L"C:\\a"}, true));
  DropList list;
  ASSERT_TRUE(ReadDropList(good.data(), good.size(), list));
  EXPECT_FALSE(ReadDropList(bad.data(), bad.size(), list));
  EXPECT_EQ(0u, list.Count());
  EXPECT_FALSE(ReadDropBlock(nullptr, list));
}

// What GetData hands out is a global memory block: the reader takes its GlobalSize, and a block that ends with
// its memory shows that nothing beyond GlobalSize is read.
TEST(DropList, AGlobalBlockIsReadWithinGlobalSize) {
  GuardedGlobalBlock block(1);
  if (!block.Valid()) GTEST_SKIP() << "this heap gives no global block that ends with its memory";
  struct Tail {
    const char* what;
    bool wide;
    std::string list;
    std::vector<std::wstring> names;
  };
  const Tail tails[] = {
      {"wide, no empty name", true, WideDropList({L"C:\\a", L"C:\\b"}, false), {L"C:\\a", L"C:\\b"}},
      {"wide, last name cut", true, WideDropList({L"C:\\a"}, false) + std::string("C\0:\0", 4), {L"C:\\a"}},
      {"ANSI, no empty name", false, AnsiDropList({"C:\\a", "C:\\b"}, false), {L"C:\\a", L"C:\\b"}},
      {"ANSI, last name cut", false, AnsiDropList({"C:\\a"}, false) + "C:", {L"C:\\a"}},
  };
  for (const Tail& t : tails) {
    SCOPED_TRACE(t.what);
    // The list sits at the block's end, far from the header, as the list offset allows.
    const uint32_t offset = static_cast<uint32_t>(block.size() - t.list.size());
    block.PutAtStart(DropBlockBytes(offset, t.wide, ""));
    block.PutAtEnd(t.list);
    DropList list;
    EXPECT_TRUE(ReadDropBlock(block.get(), list));
    EXPECT_EQ(t.names, Names(list));
  }
  // The offset at GlobalSize itself.
  block.PutAtStart(DropBlockBytes(static_cast<uint32_t>(block.size()), true, ""));
  DropList list;
  EXPECT_FALSE(ReadDropBlock(block.get(), list));
}

std::wstring Queried(HDROP drop, UINT index, UINT capacity) {
  std::wstring buffer(capacity, L'\x5A');
  DragQueryFileW(drop, index, &buffer[0], capacity);
  return buffer.substr(0, buffer.find(L'\0'));
}

// Well-formed blocks: the count and every path as DragQueryFileW gives them for the menu's buffer of 260 and
// the messages' buffer of 32,771. (A list of no names is left out: DragQueryFileW takes its terminator for an
// empty first name and counts on beyond it, into whatever follows the block.)
TEST(DropList, WellFormedBlocksGiveDragQueryFilesPaths) {
  const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\file.qvph";
  const std::wstring longest = L"C:\\" + std::wstring(32767, L'e');
  const std::wstring tooLong = L"C:\\" + std::wstring(33000, L'f');
  const std::vector<std::wstring> wide = {L"C:\\Users\\me\\Pemrick\\report.txt", L"D:\\\u00C4\u20AC\U0001F600", deep,
                                          longest, tooLong, L"\\\\server\\share\\x"};
  const std::vector<std::string> ansi = {"C:\\Users\\me\\a.txt", "C:\\caf\xE9\\\x80\x9F.txt",
                                         "C:\\" + std::string(400, 'g'), "C:\\" + std::string(33000, 'h')};
  const std::string blocks[] = {
      DropBlockBytes(20, true, WideDropList(wide, true)),
      DropBlockBytes(20, false, AnsiDropList(ansi, true)),
      DropBlockBytes(32, true, std::string(12, '\0') + WideDropList({L"C:\\x"}, true)),
  };
  for (const std::string& bytes : blocks) {
    const DropHandle block(bytes);
    const HDROP drop = block.get();
    DropList list;
    ASSERT_TRUE(ReadDropBlock(block.block(), list));
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    ASSERT_EQ(count, list.Count());
    for (UINT i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Queried(drop, i, MAX_PATH), CutPath(list.Path(i), MAX_PATH - 1));
      EXPECT_EQ(Queried(drop, i, 32771), CutPath(list.Path(i), 32770));
    }
  }
  // The written-out form of the ANSI names, under the ANSI code page these tests run with.
  if (GetACP() == 1252) {
    const DropHandle block(DropBlockBytes(20, false, AnsiDropList(ansi, true)));
    DropList list;
    ASSERT_TRUE(ReadDropBlock(block.block(), list));
    EXPECT_EQ(std::wstring(L"C:\\caf\u00E9\\\u20AC\u0178.txt"), list.Path(1));
  }
}

}  // namespace
