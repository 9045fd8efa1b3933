#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "shellext/host/classfactory.h"
#include "shellext/host/dllexports.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/registration.h"
#include "tests/hostframe/testhooks.h"
#include "tools/testhost/regdump.h"

namespace {

// A volatile key: a row below it cannot be created (registry keys below a volatile one must be volatile).
constexpr const wchar_t* kVolatileKey = L"Software\\PemrickHostframeTestVolatile";

std::wstring DumpTestKey() { return DumpRegistryTree(HKEY_CURRENT_USER, kTestKey); }

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryRoot = HKEY_CURRENT_USER;
    ResetTestHooks();
  }
  void TearDown() override {
    ResetTestHooks();
    RegDeleteKeyW(HKEY_CURRENT_USER, kVolatileKey);
    RegistryRoot = HKEY_CURRENT_USER;
  }
};

TEST_F(RegistrationTest, InstallUnregistersThenWritesEveryRowUpToTheEndRow) {
  const RegistryEntry table[] = {
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\CLSID\\%s", L"", REG_SZ, L"{AB}", L"Name"},
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\CLSID\\%s\\InprocServer32", L"ThreadingModel", REG_SZ,
       L"{AB}", L"Apartment"},
      // No format argument: the key is taken as it is, percent sign and all.
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\50%d done", L"", REG_SZ, L"", L"kept"},
      // An empty text is its NUL alone.
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\Empty", L"Blank", REG_SZ, L"", L""},
      {nullptr, L"", L"", REG_SZ, L"", L""},
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\AfterEnd", L"", REG_SZ, L"", L"never"},
  };
  TestRegistryTable = table;
  // A leftover of an earlier registration, which the unregistration removes first.
  HKEY stale = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\Stale", 0, nullptr,
                                           0, KEY_WRITE, nullptr, &stale, nullptr));
  RegCloseKey(stale);

  EXPECT_EQ(S_OK, DllInstall(TRUE, nullptr));
  EXPECT_EQ(1, UninstallCalls);
  EXPECT_EQ(L"key HKCU\\Software\\PemrickHostframeTest\n"
            L"key HKCU\\Software\\PemrickHostframeTest\\50%d done\n"
            L"value \"\" REG_SZ 10 \"kept\"\n"
            L"key HKCU\\Software\\PemrickHostframeTest\\CLSID\n"
            L"key HKCU\\Software\\PemrickHostframeTest\\CLSID\\{AB}\n"
            L"value \"\" REG_SZ 10 \"Name\"\n"
            L"key HKCU\\Software\\PemrickHostframeTest\\CLSID\\{AB}\\InprocServer32\n"
            L"value \"ThreadingModel\" REG_SZ 20 \"Apartment\"\n"
            L"key HKCU\\Software\\PemrickHostframeTest\\Empty\n"
            L"value \"Blank\" REG_SZ 2 \"\"\n",
            DumpTestKey());

  // Uninstalling calls only the hook.
  EXPECT_EQ(S_OK, DllInstall(FALSE, nullptr));
  EXPECT_EQ(2, UninstallCalls);
  EXPECT_EQ(L"missing HKCU\\Software\\PemrickHostframeTest\n", DumpTestKey());
}

TEST_F(RegistrationTest, EmptyTableOnlyUnregisters) {
  EXPECT_TRUE(InstallServer());
  EXPECT_EQ(1, UninstallCalls);
  EXPECT_EQ(L"missing HKCU\\Software\\PemrickHostframeTest\n", DumpTestKey());
}

TEST_F(RegistrationTest, KeyThatCannotBeCreatedStopsTheInstallAndKeepsEarlierRows) {
  HKEY parent = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kVolatileKey, 0, nullptr, REG_OPTION_VOLATILE,
                                           KEY_WRITE, nullptr, &parent, nullptr));
  RegCloseKey(parent);
  const RegistryEntry table[] = {
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\Before", L"", REG_SZ, L"", L"written"},
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTestVolatile\\%s", L"", REG_SZ, L"Child", L"refused"},
      {HKEY_CURRENT_USER, L"Software\\PemrickHostframeTest\\After", L"", REG_SZ, L"", L"never"},
      {nullptr, L"", L"", REG_SZ, L"", L""},
  };
  TestRegistryTable = table;
  EXPECT_FALSE(InstallServer());
  EXPECT_EQ(L"key HKCU\\Software\\PemrickHostframeTest\n"
            L"key HKCU\\Software\\PemrickHostframeTest\\Before\n"
            L"value \"\" REG_SZ 16 \"written\"\n",
            DumpTestKey());
  EXPECT_EQ(E_FAIL, DllInstall(TRUE, L""));
  EXPECT_EQ(2, UninstallCalls);
}

TEST_F(RegistrationTest, OnlyExactlyCapitalSSelectsTheMachineRoot) {
  struct Case {
    const wchar_t* commandLine;
    HKEY root;
  } cases[] = {
      {nullptr, HKEY_CURRENT_USER}, {L"", HKEY_CURRENT_USER},  {L"s", HKEY_CURRENT_USER},
      {L" S", HKEY_CURRENT_USER},   {L"S ", HKEY_CURRENT_USER}, {L"SS", HKEY_CURRENT_USER},
      {L"S", HKEY_LOCAL_MACHINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine == nullptr ? "null" : ("\"" + std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)) + "\""));
    RegistryRoot = HKEY_CURRENT_USER;
    UninstallRootSeen = nullptr;
    EXPECT_EQ(S_OK, DllInstall(FALSE, c.commandLine));
    EXPECT_EQ(c.root, UninstallRootSeen);
    EXPECT_EQ(c.root, RegistryRoot);
  }
}

TEST_F(RegistrationTest, MachineRootStaysForLaterCommandLines) {
  EXPECT_EQ(S_OK, DllInstall(FALSE, L"S"));
  for (const wchar_t* later : {L"", L"x", L"s"}) {
    EXPECT_EQ(S_OK, DllInstall(FALSE, later));
    EXPECT_EQ(HKEY_LOCAL_MACHINE, UninstallRootSeen);
  }
}

TEST_F(RegistrationTest, ExceptionsEndAtDllInstall) {
  RegistryEntriesFault = HookFault::BadAlloc;
  EXPECT_EQ(E_OUTOFMEMORY, DllInstall(TRUE, L""));
  RegistryEntriesFault = HookFault::Other;
  EXPECT_EQ(E_FAIL, DllInstall(TRUE, L""));
}

TEST(RegisteredPath, OnlyAnExactFinalNewDllIsRenamed) {
  struct Case {
    const wchar_t* path;
    const wchar_t* registered;
  } cases[] = {
      {L"C:\\x\\Pemrickmenu_new.dll", L"C:\\x\\Pemrickmenu.dll"},
      {L"C:\\x\\Pemrickmenu_NEW.dll", L"C:\\x\\Pemrickmenu_NEW.dll"},
      {L"C:\\x\\Pemrickmenu.dll", L"C:\\x\\Pemrickmenu.dll"},
      {L"C:\\x_new.dll\\Pemrickmenu.dll", L"C:\\x_new.dll\\Pemrickmenu.dll"},
      {L"a_new.dll", L"a.dll"},
      {L"_new.dll", L"_new.dll"},  // nothing would be left of the name
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::wstring(c.registered), RegisteredPathFor(c.path)) << c.path;
  EXPECT_EQ(RegisteredPathFor(ReadModuleFileName(ModuleInstance)), GetRegisteredModulePath());
}

TEST(Exports, VersionAndNoOpRegistration) {
  EXPECT_EQ(L"2.6.3", GetVersionString());
  DWORD version = 0;
  EXPECT_EQ(S_OK, GetExtVersion(&version));
  EXPECT_EQ(2u, version);
  EXPECT_EQ(E_POINTER, GetExtVersion(nullptr));
  EXPECT_EQ(S_OK, DllRegisterServer());
}

// Fresh process: the logging switch is read again when an object comes and when it goes.
[[noreturn]] void CheckObjectsRefreshTheSwitch() {
  const wchar_t* kSwitchKey = L"Software\\Tollarin\\Pemrick";
  wchar_t appData[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) std::_Exit(10);
  std::wstring folder = std::wstring(appData) + L"\\Tollarin Pemrick";
  bool createdFolder = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;

  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSwitchKey, 0, nullptr, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    std::_Exit(11);
  }
  DWORD saved = 0, savedSize = sizeof(saved), savedType = 0;
  bool hadValue = RegQueryValueExW(key, L"ShellExtLog", nullptr, &savedType, reinterpret_cast<BYTE*>(&saved),
                                   &savedSize) == ERROR_SUCCESS && savedType == REG_DWORD;
  const DWORD off = 0;
  auto switchOff = [&] {
    RegSetValueExW(key, L"ShellExtLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
  };

  int code = 0;
  switchOff();
  const ClassRow noRows[] = {{GUID_NULL, nullptr}};
  void* out = nullptr;
  ServeClassObject(noRows, 0, GUID_NULL, IID_IUnknown, &out);
  if (LoggerInstance == nullptr || LoggerInstance->IsEnabled()) code = 1;

  RegDeleteValueW(key, L"ShellExtLog");
  RefCountedObject* object = new RefCountedObject();
  if (code == 0 && !(LoggerInstance->IsEnabled() && LoggerInstance->IsFileOpen())) code = 2;
  switchOff();
  delete object;
  if (code == 0 && (LoggerInstance->IsEnabled() || LoggerInstance->IsFileOpen())) code = 3;

  std::wstring logPath = LoggerInstance != nullptr ? LoggerInstance->GetPath() : std::wstring();
  if (hadValue) {
    RegSetValueExW(key, L"ShellExtLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved), sizeof(saved));
  } else {
    RegDeleteValueW(key, L"ShellExtLog");
  }
  RegCloseKey(key);
  DestroyLogger();
  if (!logPath.empty()) DeleteFileW(logPath.c_str());
  if (createdFolder) RemoveDirectoryW(folder.c_str());
  std::_Exit(code);
}

TEST(RefCountedObjectSwitch, ObjectsComingAndGoingReadTheLoggingSwitch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckObjectsRefreshTheSwitch(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
