// Install scope from the uninstall entries, the "InstallLocation" reader, and the choice of command pipe.
#include "tests/commands/commands_support.h"

#include "shellext/contextmenu/commands/installlocation.h"
#include "shellext/contextmenu/commands/pipename.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/tempfiles.h"

namespace {

// --- GetInstallLocation ---------------------------------------------------------------------------

std::vector<BYTE> Utf16Bytes(const std::wstring& text, bool withNul) {
  const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(begin, begin + (text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
}

TEST(InstallLocation, ReadsWhatFitsAndRejectsTheRest) {
  struct Case {
    const char* name;
    DWORD type;
    std::wstring text;
    bool withNul;
    std::wstring expected;
  };
  const std::wstring text200(200, L'a');
  const std::wstring text259(259, L'b');  // 520 bytes with its NUL: exactly the buffer
  const std::wstring text260(260, L'c');
  const Case cases[] = {
      {"plain", REG_SZ, L"C:\\Program Files\\Tollarin", true, L"C:\\Program Files\\Tollarin"},
      {"200 characters", REG_SZ, text200, true, text200},
      {"259 characters fill the buffer", REG_SZ, text259, true, text259},
      {"260 characters and NUL do not fit", REG_SZ, text260, true, L""},
      {"260 characters stored without NUL end at the data", REG_SZ, text260, false, text260},
      {"stored without NUL", REG_SZ, L"C:\\x", false, L"C:\\x"},
      {"text up to the first NUL", REG_SZ, std::wstring(L"C:\\a\0junk", 9), true, L"C:\\a"},
      {"expandable text is not taken", REG_EXPAND_SZ, L"%LOCALAPPDATA%\\Tollarin", true, L""},
      {"multi-string is not taken", REG_MULTI_SZ, std::wstring(L"C:\\a\0", 5), true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallEntry entry(HKEY_CURRENT_USER, 0);
    const auto data = Utf16Bytes(c.text, c.withNul);
    ASSERT_TRUE(entry.Set(c.type, data.data(), static_cast<DWORD>(data.size())));
    EXPECT_EQ(GetInstallLocation(HKEY_CURRENT_USER), c.expected);
  }
}

TEST(InstallLocation, MissingKeyOrValueIsEmpty) {
  {
    UninstallEntry entry(HKEY_CURRENT_USER, 0);
    EXPECT_EQ(GetInstallLocation(HKEY_CURRENT_USER), L"");
    ASSERT_TRUE(entry.CreateKey());
    EXPECT_EQ(GetInstallLocation(HKEY_CURRENT_USER), L"");
  }
}

TEST(InstallLocation, ThirtyTwoBitViewOnlyWhenTheKeyIsMissingFromTheSixtyFourBitOne) {
  {
    UninstallEntry only32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    ASSERT_TRUE(only32.SetText(L"C:\\x86 place"));
    EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"C:\\x86 place");
  }
  {
    UninstallEntry in32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    UninstallEntry in64(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    ASSERT_TRUE(in32.SetText(L"C:\\x86 place"));
    ASSERT_TRUE(in64.CreateKey());
    EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"");
    ASSERT_TRUE(in64.SetText(L"C:\\x64 place"));
    EXPECT_EQ(GetInstallLocation(HKEY_LOCAL_MACHINE), L"C:\\x64 place");
  }
}

// --- DecideInstallScope ---------------------------------------------------------------------------

// Two installation folders, each with its own copy of a library file, and a third folder with another
// copy and a hard link to the per-user one.
class ScopeDecision : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScope_ = GetInstallScope();
    savedModulePath_ = ModulePath;
    ASSERT_TRUE(tree_.Ok());
    ASSERT_TRUE(tree_.MakeFile(L"user\\Pemrickmenu.dll", "user copy"));
    ASSERT_TRUE(tree_.MakeFile(L"machine\\Pemrickmenu.dll", "machine copy"));
    ASSERT_TRUE(tree_.MakeFile(L"elsewhere\\Pemrickmenu.dll", "third copy"));
  }
  void TearDown() override {
    SetInstallScope(savedScope_);
    ModulePath = savedModulePath_;
  }
  // Sets the entries (empty: none), the library's path and the scope before, then decides.
  InstallScope Decide(const std::wstring& user, const std::wstring& machine, const std::wstring& library,
                      InstallScope before = InstallScope::Unknown) {
    UninstallEntry userEntry(HKEY_CURRENT_USER, 0);
    UninstallEntry machineEntry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    if (!user.empty()) {
      EXPECT_TRUE(userEntry.SetText(user));
    }
    if (!machine.empty()) {
      EXPECT_TRUE(machineEntry.SetText(machine));
    }
    ModulePath = library;
    SetInstallScope(before);
    DecideInstallScope();
    return GetInstallScope();
  }

  TempTree tree_{L"scope"};

 private:
  InstallScope savedScope_ = InstallScope::Unknown;
  std::wstring savedModulePath_;
};

TEST_F(ScopeDecision, FromTheEntriesAndTheLibrarysOwnFile) {
  const std::wstring user = tree_.Path(L"user");
  const std::wstring machine = tree_.Path(L"machine");
  const std::wstring inUser = tree_.Path(L"user\\Pemrickmenu.dll");
  const std::wstring inMachine = tree_.Path(L"machine\\Pemrickmenu.dll");
  struct Case {
    const char* name;
    std::wstring user, machine, library;
    InstallScope expected;
  };
  const Case cases[] = {
      {"machine entry only", L"", machine, inUser, InstallScope::Service},
      {"user entry only", user, L"", inMachine, InstallScope::User},
      {"no entry", L"", L"", inUser, InstallScope::Unknown},
      {"both, library in the user folder", user, machine, inUser, InstallScope::User},
      {"both, library in the machine folder", user, machine, inMachine, InstallScope::Service},
      {"both, a same-named copy elsewhere", user, machine, tree_.Path(L"elsewhere\\Pemrickmenu.dll"),
       InstallScope::Unknown},
      {"both, library path unknown", user, machine, L"", InstallScope::Unknown},
      {"both, user folder missing the file", tree_.Path(L"elsewhere\\none"), machine, inUser, InstallScope::Unknown},
      {"both, user location with a final backslash", user + L"\\", machine, inUser, InstallScope::User},
      {"both, library path with the long-path prefix", user, machine, L"\\\\?\\" + inMachine, InstallScope::Service},
      {"both, library path through a dot folder", user, machine, tree_.Path(L"machine\\.\\Pemrickmenu.dll"),
       InstallScope::Service},
      {"both, entry in another form", tree_.Path(L"machine\\..\\user"), machine, inUser, InstallScope::User},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decide(c.user, c.machine, c.library), c.expected);
  }
}

TEST_F(ScopeDecision, HardLinkToTheInstalledFileIsRecognised) {
  // Loaded through a link elsewhere that carries the installed name: still the machine installation's file.
  ASSERT_TRUE(tree_.MakeFolder(L"linkdir"));
  const std::wstring link = tree_.Path(L"linkdir\\Pemrickmenu.dll");
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), tree_.Path(L"machine\\Pemrickmenu.dll").c_str(), nullptr))
      << GetLastError();
  EXPECT_EQ(Decide(tree_.Path(L"user"), tree_.Path(L"machine"), link), InstallScope::Service);
}

TEST_F(ScopeDecision, DecidedOnceAndAgainWhileUndecided) {
  // A decided scope stays, whatever the entries say now.
  EXPECT_EQ(Decide(L"", tree_.Path(L"machine"), L"", InstallScope::User), InstallScope::User);
  // Undecided: the next construction decides again, with what is there then.
  EXPECT_EQ(Decide(L"", L"", L""), InstallScope::Unknown);
  EXPECT_EQ(Decide(tree_.Path(L"user"), L"", L"", InstallScope::Unknown), InstallScope::User);
}

// --- GetCommandPipeName ---------------------------------------------------------------------------

TEST(CommandPipeName, ScopeAndAnnouncedMutexesChooseThePipe) {
  struct Case {
    bool local, global;
    InstallScope scope;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {false, false, InstallScope::Unknown, L""},     {false, false, InstallScope::User, L""},
      {false, false, InstallScope::Service, L""},     {true, false, InstallScope::Unknown, kUserPipe},
      {true, false, InstallScope::User, kUserPipe},   {true, false, InstallScope::Service, L""},
      {false, true, InstallScope::Unknown, kServicePipe}, {false, true, InstallScope::User, L""},
      {false, true, InstallScope::Service, kServicePipe}, {true, true, InstallScope::Unknown, kUserPipe},
      {true, true, InstallScope::User, kUserPipe},    {true, true, InstallScope::Service, kServicePipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.local) + std::to_string(c.global) + " scope " +
                 std::to_string(static_cast<uint32_t>(c.scope)));
    ScopedHandle local(c.local ? CreateMutexW(nullptr, FALSE, kUserPipeMutex) : nullptr);
    ScopedHandle global(c.global ? CreateMutexW(nullptr, FALSE, kServicePipeMutex) : nullptr);
    ASSERT_EQ(local.valid(), c.local);
    ASSERT_EQ(global.valid(), c.global);
    EXPECT_EQ(GetCommandPipeName(c.scope), c.expected);
  }
}

}  // namespace
