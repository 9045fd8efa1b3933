// What the application receives when the sender thread starts it, and what the start leaves behind.
#include "tests/commands/sender_support.h"

#include "shellext/contextmenu/commands/installscope.h"
#include "shellext/contextmenu/commands/senderthread.h"
#include "shellext/host/moduleglobals.h"
#include "tools/testhost/hostprocess.h"

namespace {

using ApplicationLaunch = CommandTest;

TEST_F(ApplicationLaunch, StartedWithItsQuotedPathAndNoArguments) {
  InstalledApplication installed;
  ASSERT_TRUE(installed.Install({L"--exit-after-messages=1"}));
  ASSERT_FALSE(WaitForMutex(L"Local\\pipepemrickcmd_pemrick", 0)) << "an application is already announced";
  CommandSenderThread(L"", PathQueue(3, {L"C:\\one.txt"}));
  const StandInRecord record = installed.WaitForRecord(1);
  ASSERT_NE(record.processId, 0u) << "the application was not started";
  // The file name holds a blank: unquoted, it would reach the program as two arguments.
  const std::string program = ToUtf8(installed.Program());
  ASSERT_NE(program.find("\\Tollarin Pemrick.exe"), std::string::npos);
  EXPECT_EQ(record.commandLine, "\"" + program + "\"");
  EXPECT_EQ(record.argv, std::vector<std::string>{program});
  ASSERT_EQ(record.MessageCount(), 1u);
  EXPECT_EQ(record.connections[0].messages[0], "d6:actioni3e4:lasti1e4:path10:C:\\one.txte");
}

TEST_F(ApplicationLaunch, StartingLeavesNoHandleBehind) {
  InstalledApplication installed;
  ASSERT_TRUE(installed.Install({L"--exit-after-messages=1"}));
  const auto startOnce = [&] {
    CommandSenderThread(L"", PathQueue(4, {L"C:\\one.txt"}));
    ASSERT_EQ(installed.WaitForRecord(1).MessageCount(), 1u);
    installed.EndStarted(10000);
  };
  // The first start brings what a process keeps once (thread pool, loader); only later ones are counted.
  startOnce();
  const size_t before = OwnHandleCount();
  ASSERT_GT(before, 0u);
  constexpr int kStarts = 4;
  for (int i = 0; i < kStarts; ++i) startOnce();
  const size_t after = OwnHandleCount();
  // A process or thread handle kept per start adds one per start.
  EXPECT_LT(after, before + kStarts) << "before " << before << ", after " << after;
}

// --- DecideInstallScope's handles ---------------------------------------------------------------------

TEST(InstallScopeHandles, DecidingLeavesNoHandleBehind) {
  // Both entries present; the per-user folder holds another copy and the machine folder this library, so
  // every call opens three files.
  TempTree tree(L"scopehandles");
  ASSERT_TRUE(tree.MakeFile(L"other\\Pemrickmenu.dll", "another copy"));
  ASSERT_TRUE(tree.MakeFile(L"ours\\Pemrickmenu.dll", "this library"));
  UninstallEntry user(HKEY_CURRENT_USER, 0);
  UninstallEntry machine(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
  ASSERT_TRUE(user.SetText(tree.Path(L"other")));
  ASSERT_TRUE(machine.SetText(tree.Path(L"ours")));
  const InstallScope savedScope = GetInstallScope();
  const std::wstring savedModulePath = ModulePath;
  ModulePath = tree.Path(L"ours\\Pemrickmenu.dll");
  const auto decide = [] {
    SetInstallScope(InstallScope::Unknown);
    DecideInstallScope();
    return GetInstallScope();
  };
  EXPECT_EQ(decide(), InstallScope::Service);
  const size_t before = OwnHandleCount();
  constexpr int kCalls = 20;
  for (int i = 0; i < kCalls; ++i) decide();
  const size_t after = OwnHandleCount();
  ModulePath = savedModulePath;
  SetInstallScope(savedScope);
  ASSERT_GT(before, 0u);
  EXPECT_LT(after, before + kCalls) << "before " << before << ", after " << after;
}

}  // namespace
