// SendCommand and the sender thread against the stand-in application, through real pipes and mutexes.
#include "tests/commands/commands_support.h"

#include "shellext/contextmenu/commands/installlocation.h"
#include "shellext/contextmenu/commands/pipename.h"
#include "shellext/contextmenu/commands/sendcommand.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/importpatch.h"
#include "tests/common/tempfiles.h"
#include "tests/common/wine.h"
#include "tools/testhost/hostprocess.h"

#include <process.h>

#include <new>
#include <system_error>

namespace {

ULONGLONG ElapsedMs(ULONGLONG since) { return GetTickCount64() - since; }

uint32_t LiveObjects() { return *static_cast<volatile uint32_t*>(&ObjectCount); }

// Waits at most 30 seconds for the detached sender threads to end; true when the count is back at before.
bool SendersEnded(uint32_t before) {
  const ULONGLONG end = GetTickCount64() + 30000;
  while (LiveObjects() != before && GetTickCount64() < end) Sleep(10);
  return LiveObjects() == before;
}

using SenderPipeTest = CommandTest;

TEST_F(SenderPipeTest, EveryActionWithZeroOneAndThreeItems) {
  for (CommandAction action : kAllActions) {
    for (uint32_t count : {0u, 1u, 3u}) {
      SCOPED_TRACE(ActionCase(action, count));
      StandIn app({L"--exit-after-connections=1"});
      ASSERT_TRUE(app.Ok());
      ASSERT_TRUE(app.WaitAnnounced(false));
      DropHandle drop(FirstPaths(count));
      EXPECT_EQ(SendCommand(count, drop.get(), action), S_OK);
      JoinSenders();
      ASSERT_TRUE(app.WaitExit());
      const StandInRecord record = app.Record();
      ASSERT_TRUE(record.valid);
      // Also with no items the pipe is opened and closed again, with nothing written.
      ASSERT_EQ(record.connections.size(), 1u);
      EXPECT_TRUE(record.connections[0].ended);
      EXPECT_EQ(record.connections[0].messages, ExpectedMessages(action, FirstUtf8Paths(count)));
    }
  }
}

TEST_F(SenderPipeTest, ScopeChoosesThePipe) {
  struct Case {
    const char* name;
    InstallScope scope;
    bool userApp, serviceApp;
    size_t userMessages, serviceMessages;
  };
  const Case cases[] = {
      {"unknown scope, both announced: the per-user pipe", InstallScope::Unknown, true, true, 1, 0},
      {"unknown scope, service only", InstallScope::Unknown, false, true, 0, 1},
      {"service scope, service announced", InstallScope::Service, true, true, 0, 1},
      {"service scope, only the per-user mutex: nothing", InstallScope::Service, true, false, 0, 0},
      {"user scope, both announced", InstallScope::User, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<StandIn> user, service;
    if (c.userApp) user = std::make_unique<StandIn>(std::vector<std::wstring>{L"--exit-after-messages=1"});
    if (c.serviceApp) {
      service = std::make_unique<StandIn>(std::vector<std::wstring>{L"--service", L"--exit-after-messages=1"});
    }
    if (user) {
      ASSERT_TRUE(user->WaitAnnounced(false));
    }
    if (service) {
      ASSERT_TRUE(service->WaitAnnounced(true));
    }
    SetInstallScope(c.scope);
    const size_t startedBefore = SendersStarted();
    DropHandle drop({kPaths[0]});
    EXPECT_EQ(SendCommand(1, drop.get(), CommandAction::RemoveFromAllDevices), S_OK);
    JoinSenders();
    const bool anyReceiver = c.userMessages + c.serviceMessages != 0;
    // With no pipe to use, no thread starts at all.
    EXPECT_EQ(SendersStarted() - startedBefore, anyReceiver ? 1u : 0u);
    const std::string expected = ExpectedPathMessage(6, kUtf8Paths[0], true);
    for (StandIn* app : {user.get(), service.get()}) {
      if (app == nullptr) continue;
      const bool receives = (app == user.get() ? c.userMessages : c.serviceMessages) != 0;
      if (receives) {
        ASSERT_TRUE(app->WaitExit());
      }
      const StandInRecord record = app->Record();
      ASSERT_EQ(record.MessageCount(), receives ? 1u : 0u);
      if (receives) {
        EXPECT_EQ(record.connections[0].messages[0], expected);
      }
    }
  }
}

TEST_F(SenderPipeTest, PipeThatCannotBeUsedGetsNothing) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
  };
  const Case cases[] = {
      {"busy pipe", {L"--busy"}},
      {"announced, not served", {L"--no-serve"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn app(c.args);
    ASSERT_TRUE(app.WaitAnnounced(false));
    if (c.args[0] == L"--busy") {
      HANDLE probe = CreateFileW(kUserPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_EQ(probe, INVALID_HANDLE_VALUE);
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    }
    DropHandle drop(kPaths);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(SendCommand(3, drop.get(), CommandAction::Download), S_OK);
    JoinSenders();
    // No retry and no wait for a busy pipe.
    EXPECT_LT(ElapsedMs(start), 5000u);
    EXPECT_EQ(app.Record().connections.size(), 0u);
  }
}

// A per-user installation whose application is the stand-in, installed as "Tollarin Pemrick.exe" in the
// folder named by the per-user "InstallLocation", told what to do by "standin.args" beside it.
class ApplicationStart : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ASSERT_TRUE(tree_.Ok());
    record_ = tree_.Path(L"seen.rec");
    SetInstallScope(InstallScope::User);
    ASSERT_FALSE(WaitForMutex(kUserPipeMutex, 0)) << "an application is already announced";
  }
  void TearDown() override {
    EndProcessById(ReadStandInRecord(record_).processId, 0);
    CommandTest::TearDown();
  }
  void Install(const std::wstring& folder, const std::vector<std::wstring>& args) {
    ASSERT_TRUE(CopyFileW(StandInProgram().c_str(), (folder + L"\\" + kApplicationFileName).c_str(), FALSE));
    std::string lines = ToUtf8(L"--record=" + record_) + "\n";
    for (const auto& arg : args) lines += ToUtf8(arg) + "\n";
    ASSERT_TRUE(WriteWholeFile(folder + L"\\standin.args", lines));
  }
  // The stand-in the thread started: its record once it holds at least messages messages.
  StandInRecord WaitForRecord(size_t messages, DWORD timeoutMs = 30000) {
    const ULONGLONG start = GetTickCount64();
    StandInRecord record;
    do {
      record = ReadStandInRecord(record_);
      if (record.processId != 0 && record.MessageCount() >= messages) break;
      Sleep(20);
    } while (ElapsedMs(start) < timeoutMs);
    return record;
  }

  TempTree tree_{L"appstart"};
  UninstallEntry entry_{HKEY_CURRENT_USER, 0};
  std::wstring record_;
};

TEST_F(ApplicationStart, StartsTheApplicationAndWritesOnceItAnnounces) {
  Install(tree_.Root(), {L"--announce-delay-ms=500", L"--exit-after-messages=3"});
  ASSERT_TRUE(entry_.SetText(tree_.Root()));
  DropHandle drop(kPaths);
  EXPECT_EQ(SendCommand(3, drop.get(), CommandAction::CancelReceiving), S_OK);
  JoinSenders();
  const StandInRecord record = WaitForRecord(3);
  ASSERT_NE(record.processId, 0u) << "the application was not started";
  ASSERT_EQ(record.connections.size(), 1u);
  EXPECT_EQ(record.connections[0].messages, ExpectedMessages(CommandAction::CancelReceiving, kUtf8Paths));
}

TEST_F(ApplicationStart, SendCommandReturnsWhileTheThreadStillWaits) {
  SetSenderThreadStarter(nullptr);
  Install(tree_.Root(), {L"--announce-delay-ms=1500", L"--exit-after-messages=1"});
  ASSERT_TRUE(entry_.SetText(tree_.Root()));
  const uint32_t before = LiveObjects();
  DropHandle drop({kPaths[0]});
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(SendCommand(1, drop.get(), CommandAction::Download), S_OK);
  // Explorer's thread is back long before the application announces itself.
  EXPECT_LT(ElapsedMs(start), 1000u);
  const StandInRecord record = WaitForRecord(1);
  ASSERT_EQ(record.MessageCount(), 1u);
  EXPECT_EQ(record.connections[0].messages[0], ExpectedPathMessage(3, kUtf8Paths[0], true));
  EXPECT_TRUE(SendersEnded(before)) << "the sender thread did not end";
}

uint64_t fakeNow = 0;
uint64_t LeapingClock() { return fakeNow += 10000; }

TEST_F(ApplicationStart, ApplicationThatNeverAnnouncesIsGivenUpOn) {
  Install(tree_.Root(), {L"--no-announce", L"--lifetime-ms=15000"});
  ASSERT_TRUE(entry_.SetText(tree_.Root()));
  // Ten seconds pass between looks: the thirty-second limit is reached after three.
  SetSenderClock(&LeapingClock);
  DropHandle drop({kPaths[0]});
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(SendCommand(1, drop.get(), CommandAction::Download), S_OK);
  JoinSenders();
  EXPECT_LT(ElapsedMs(start), 5000u);
  const StandInRecord record = WaitForRecord(0);
  EXPECT_NE(record.processId, 0u) << "the application was not started";
  EXPECT_EQ(record.connections.size(), 0u);
}

TEST_F(ApplicationStart, NothingToStartEndsTheThreadAtOnce) {
  ASSERT_TRUE(tree_.MakeFolder(std::wstring(L"dir\\") + kApplicationFileName));
  struct Case {
    const char* name;
    bool entry;
    std::wstring location;
  };
  const Case cases[] = {
      {"no uninstall entry", false, L""},
      {"empty location", true, L""},
      {"application file missing", true, tree_.Path(L"nowhere")},
      {"application name is a folder", true, tree_.Path(L"dir")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallEntry entry(HKEY_CURRENT_USER, 0);
    if (c.entry) {
      ASSERT_TRUE(entry.SetText(c.location));
    }
    DropHandle drop({kPaths[0]});
    const size_t startedBefore = SendersStarted();
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(SendCommand(1, drop.get(), CommandAction::Download), S_OK);
    EXPECT_EQ(SendersStarted() - startedBefore, 1u);
    JoinSenders();
    // Had anything been started, the thread would wait for a pipe.
    EXPECT_LT(ElapsedMs(start), 5000u);
  }
}

// Puts the current folder back and removes what a test planted, whatever way the test ends.
class PlantedFiles {
 public:
  explicit PlantedFiles(std::vector<std::wstring> files) : files_(std::move(files)) {
    current_.resize(MAX_PATH * 4);
    current_.resize(GetCurrentDirectoryW(static_cast<DWORD>(current_.size()), &current_[0]));
  }
  ~PlantedFiles() {
    SetCurrentDirectoryW(current_.c_str());
    for (const auto& file : files_) DeleteFileW(file.c_str());
  }
  PlantedFiles(const PlantedFiles&) = delete;
  PlantedFiles& operator=(const PlantedFiles&) = delete;

 private:
  std::vector<std::wstring> files_;
  std::wstring current_;
};

TEST_F(ApplicationStart, EmptyLocationNeverStartsAProgramInTheRootOfTheCurrentDrive) {
  // A program of that name in the root of the drive we run on must not be taken for the application.
  const std::wstring root = tree_.Root().substr(0, 3);
  const std::wstring planted = root + kApplicationFileName;
  const std::wstring plantedArgs = root + L"standin.args";
  if (PathExists(planted) || PathExists(plantedArgs)) GTEST_SKIP() << "the root already holds these files";
  PlantedFiles cleanup({planted, plantedArgs});
  ASSERT_TRUE(SetCurrentDirectoryW(tree_.Root().c_str()));
  if (!CopyFileW(StandInProgram().c_str(), planted.c_str(), TRUE)) {
    GTEST_SKIP() << "the root of the drive is not writable here";
  }
  ASSERT_TRUE(WriteWholeFile(plantedArgs, ToUtf8(L"--record=" + record_) + "\n--lifetime-ms=10000\n"));
  ASSERT_TRUE(entry_.SetText(L""));
  DropHandle drop({kPaths[0]});
  EXPECT_EQ(SendCommand(1, drop.get(), CommandAction::Download), S_OK);
  JoinSenders();
  EXPECT_EQ(ReadStandInRecord(record_).processId, 0u) << "a program in the drive's root was started";
}

TEST_F(SenderPipeTest, ApplicationMayIdentifyTheUserButNotActAsThem) {
  SKIP_UNDER_WINE("a pipe server always gets an impersonation-level token, whatever quality of service the "
                  "client asks for");
  StandIn app({L"--report-impersonation", L"--exit-after-messages=1"});
  ASSERT_TRUE(app.WaitAnnounced(false));
  DropHandle drop({kPaths[0]});
  EXPECT_EQ(SendCommand(1, drop.get(), CommandAction::Download), S_OK);
  JoinSenders();
  ASSERT_TRUE(app.WaitExit());
  const StandInRecord record = app.Record();
  ASSERT_EQ(record.connections.size(), 1u);
  EXPECT_EQ(record.connections[0].impersonation, std::to_string(static_cast<int>(SecurityIdentification)));
}

// --- The thread cannot be started --------------------------------------------------------------

[[noreturn]] void FailWithSystemError(std::wstring, std::unique_ptr<CommandQueue>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}
[[noreturn]] void FailWithBadAlloc(std::wstring, std::unique_ptr<CommandQueue>) { throw std::bad_alloc(); }

TEST_F(SenderPipeTest, ThreadThatCannotStartIsAFailureStatusAndSendsNothing) {
  struct Case {
    const char* name;
    SenderThreadStarter starter;
    HRESULT expected;
  };
  const Case cases[] = {
      {"thread start refused", &FailWithSystemError, E_FAIL},
      {"memory exhausted", &FailWithBadAlloc, E_OUTOFMEMORY},
  };
  StandIn app({});
  ASSERT_TRUE(app.WaitAnnounced(false));
  DropHandle drop(kPaths);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSenderThreadStarter(c.starter);
    EXPECT_EQ(SendCommand(3, drop.get(), CommandAction::Download), c.expected);
    EXPECT_EQ(SendCommand(2, drop.get(), CommandAction::Share), c.expected);
  }
  Sleep(200);
  EXPECT_EQ(app.Record().connections.size(), 0u);
}

uintptr_t __cdecl RefuseThread(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*) {
  errno = EAGAIN;
  return 0;
}

TEST_F(SenderPipeTest, RealThreadStartFailureIsCaught) {
  // The standard thread itself fails, as when the process runs out of threads.
  SetSenderThreadStarter(nullptr);
  ScopedImportRedirect refuse(GetModuleHandleW(nullptr), "_beginthreadex", &RefuseThread, &_beginthreadex);
  if (!refuse.Installed()) GTEST_SKIP() << "this build starts threads without _beginthreadex";
  StandIn app({});
  ASSERT_TRUE(app.WaitAnnounced(false));
  DropHandle drop(kPaths);
  const uint32_t before = LiveObjects();
  EXPECT_EQ(SendCommand(3, drop.get(), CommandAction::Download), E_FAIL);
  EXPECT_EQ(LiveObjects(), before);
  Sleep(200);
  EXPECT_EQ(app.Record().connections.size(), 0u);
}

TEST_F(SenderPipeTest, DetachedThreadDeliversAndIsCountedWhileItRuns) {
  SetSenderThreadStarter(nullptr);
  StandIn app({L"--exit-after-messages=3"});
  ASSERT_TRUE(app.WaitAnnounced(false));
  const uint32_t before = LiveObjects();
  DropHandle drop(kPaths);
  EXPECT_EQ(SendCommand(3, drop.get(), CommandAction::RemoveFromThisDevice), S_OK);
  ASSERT_TRUE(app.WaitExit());
  EXPECT_EQ(app.Record().connections.at(0).messages,
            ExpectedMessages(CommandAction::RemoveFromThisDevice, kUtf8Paths));
  EXPECT_TRUE(SendersEnded(before)) << "the sender thread did not end";
}

}  // namespace
