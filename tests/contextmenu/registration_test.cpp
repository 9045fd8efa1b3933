// DllInstall of the built library in fresh testhost processes: the ten values of a per-user and of a
// machine-wide registration, and what uninstalling removes and leaves.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/tempfiles.h"
#include "tests/contextmenu/menu_support.h"
#include "tools/testhost/hostprocess.h"

namespace {

// Spelled out rather than built from the library's own constants, so a changed name is caught.
struct Scope {
  const wchar_t* root;         // regdump's root name
  const wchar_t* commandLine;  // DllInstall's
  const wchar_t* name;
  const wchar_t* menuClsid;
  const wchar_t* iconClsid;
};
const Scope kPerUser = {L"HKCU", L"", L"Tollarin Pemrick 2.6.3", L"{C47E2B00-9D51-0003-0602-3F8A61E07B2D}",
                        L"{C47E2B01-9D51-0003-0602-3F8A61E07B2D}"};
const Scope kMachineWide = {L"HKLM", L"S", L"Tollarin Pemrick Service 2.6.3",
                            L"{C47E2B05-9D51-0003-0602-3F8A61E07B2D}", L"{C47E2B06-9D51-0003-0602-3F8A61E07B2D}"};

const wchar_t* const kHandlerParents[] = {
    L"Software\\Classes\\*\\shellex\\ContextMenuHandlers",
    L"Software\\Classes\\lnkfile\\shellex\\ContextMenuHandlers",
    L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers",
};
const wchar_t kFileClass[] = L"Software\\Classes\\Tollarin Pemrick";
const wchar_t kIconHandler[] = L"Software\\Classes\\Tollarin Pemrick\\shellex\\IconHandler";

std::wstring ClassKey(const wchar_t* clsid) { return L"Software\\Classes\\CLSID\\" + std::wstring(clsid); }
std::wstring Full(const Scope& scope, const std::wstring& key) { return std::wstring(scope.root) + L"\\" + key; }

std::string ValueLine(const std::wstring& name, const std::wstring& data) {
  return "value \"" + ToUtf8(name) + "\" REG_SZ " + std::to_string((data.size() + 1) * 2) + " \"" + ToUtf8(data) +
         "\"\n";
}
std::string KeyLine(const Scope& scope, const std::wstring& key) { return "key " + ToUtf8(Full(scope, key)) + "\n"; }
std::string Missing(const Scope& scope, const std::wstring& key) {
  return "missing " + ToUtf8(Full(scope, key)) + "\n";
}

// The keys a registration writes, each dumped with everything below it.
std::vector<std::wstring> Keys(const Scope& scope) {
  std::vector<std::wstring> keys = {ClassKey(scope.menuClsid), ClassKey(scope.iconClsid), kIconHandler};
  for (const wchar_t* parent : kHandlerParents) keys.push_back(std::wstring(parent) + L"\\" + scope.name);
  return keys;
}
std::vector<std::wstring> DumpSteps(const Scope& scope) {
  std::vector<std::wstring> steps;
  for (const std::wstring& key : Keys(scope)) steps.insert(steps.end(), {L"regdump", Full(scope, key)});
  return steps;
}

std::string ClassDump(const Scope& scope, const wchar_t* clsid, const std::wstring& modulePath) {
  return KeyLine(scope, ClassKey(clsid)) + ValueLine(L"", scope.name) +
         KeyLine(scope, ClassKey(clsid) + L"\\InprocServer32") + ValueLine(L"", modulePath) +
         ValueLine(L"ThreadingModel", L"Apartment");
}
std::string RegisteredDump(const Scope& scope, const std::wstring& modulePath) {
  std::string out = ClassDump(scope, scope.menuClsid, modulePath) + ClassDump(scope, scope.iconClsid, modulePath) +
                    KeyLine(scope, kIconHandler) + ValueLine(L"", scope.iconClsid);
  for (const wchar_t* parent : kHandlerParents) {
    out += KeyLine(scope, std::wstring(parent) + L"\\" + scope.name) + ValueLine(L"", scope.menuClsid);
  }
  return out;
}
std::string UnregisteredDump(const Scope& scope) {
  std::string out;
  for (const std::wstring& key : Keys(scope)) out += Missing(scope, key);
  return out;
}

std::vector<std::wstring> operator+(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

HKEY RootOf(const Scope& scope) { return scope.root == kPerUser.root ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

class MenuRegistrationTest : public ::testing::Test {
 protected:
  // Both registrations away, and the file class keys that an install leaves behind on purpose.
  void TearDown() override {
    Host({L"load", MenuDllPath(), L"uninstall", L"", L"uninstall", L"S"});
    for (const Scope* scope : {&kPerUser, &kMachineWide}) {
      RegDeleteKeyW(RootOf(*scope), (std::wstring(kFileClass) + L"\\shellex").c_str());
      RegDeleteKeyW(RootOf(*scope), kFileClass);
    }
  }
};

TEST_F(MenuRegistrationTest, EachScopeWritesItsTenValuesUnderItsOwnRootAndRemovesThemAgain) {
  const std::wstring dll = MenuDllPath();
  for (const Scope* scope : {&kPerUser, &kMachineWide}) {
    const Scope& other = scope == &kPerUser ? kMachineWide : kPerUser;
    SCOPED_TRACE(ToUtf8(scope->root));
    const std::string out = Host(std::vector<std::wstring>{L"load", dll, L"install", scope->commandLine} +
                                 DumpSteps(*scope) + DumpSteps(other) +
                                 std::vector<std::wstring>{L"uninstall", scope->commandLine} + DumpSteps(*scope));
    EXPECT_EQ("load ok\ninstall 0x00000000\n" + RegisteredDump(*scope, dll) + UnregisteredDump(other) +
                  "uninstall 0x00000000\n" + UnregisteredDump(*scope),
              out);
  }
}

// The null command line and any text but exactly "S" mean per-user.
TEST_F(MenuRegistrationTest, OnlyExactlySSelectsTheMachineWideRegistration) {
  const std::wstring dll = MenuDllPath();
  for (const wchar_t* commandLine : {L"@null", L"s", L"S ", L"SS"}) {
    SCOPED_TRACE(ToUtf8(commandLine));
    const std::string out = Host(std::vector<std::wstring>{L"load", dll, L"install", commandLine} +
                                 DumpSteps(kPerUser) + DumpSteps(kMachineWide) +
                                 std::vector<std::wstring>{L"uninstall", commandLine});
    EXPECT_EQ("load ok\ninstall 0x00000000\n" + RegisteredDump(kPerUser, dll) + UnregisteredDump(kMachineWide) +
                  "uninstall 0x00000000\n",
              out);
  }
}

// A machine-wide install first unregisters, but only its own scope: a per-user registration stays. In one
// process, a per-user install followed by a machine-wide one writes each under its own root and names.
TEST_F(MenuRegistrationTest, AMachineWideInstallLeavesThePerUserRegistration) {
  const std::wstring dll = MenuDllPath();
  Host({L"load", dll, L"install", L""});
  EXPECT_EQ("load ok\ninstall 0x00000000\n" + RegisteredDump(kMachineWide, dll) + RegisteredDump(kPerUser, dll),
            Host(std::vector<std::wstring>{L"load", dll, L"install", L"S"} + DumpSteps(kMachineWide) +
                 DumpSteps(kPerUser)));
  Host({L"load", dll, L"uninstall", L"", L"uninstall", L"S"});

  EXPECT_EQ("load ok\ninstall 0x00000000\ninstall 0x00000000\n" + RegisteredDump(kPerUser, dll) +
                RegisteredDump(kMachineWide, dll),
            Host(std::vector<std::wstring>{L"load", dll, L"install", L"", L"install", L"S"} + DumpSteps(kPerUser) +
                 DumpSteps(kMachineWide)));
}

// Unregistration removes what the library owns, and a childless "Settings" key below the menu class, but
// leaves the parents the install created or found.
TEST_F(MenuRegistrationTest, UninstallLeavesTheParentKeysAndRemovesAChildlessSettingsKey) {
  const std::wstring dll = MenuDllPath();
  Host({L"load", dll, L"install", L""});
  const std::wstring settings = ClassKey(kPerUser.menuClsid) + L"\\Settings";
  HKEY created = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, settings.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                           &created, nullptr));
  RegCloseKey(created);

  std::vector<std::wstring> steps = {L"load", dll, L"uninstall", L"", L"regdump", Full(kPerUser, settings),
                                     L"regdump", Full(kPerUser, ClassKey(kPerUser.menuClsid)), L"regdump",
                                     Full(kPerUser, kFileClass)};
  std::string expected = "load ok\nuninstall 0x00000000\n" + Missing(kPerUser, settings) +
                         Missing(kPerUser, ClassKey(kPerUser.menuClsid)) + KeyLine(kPerUser, kFileClass) +
                         KeyLine(kPerUser, std::wstring(kFileClass) + L"\\shellex");
  for (const wchar_t* parent : kHandlerParents) {
    steps.insert(steps.end(), {L"regdump", Full(kPerUser, parent)});
    expected += KeyLine(kPerUser, parent);
  }
  EXPECT_EQ(expected, Host(steps));
}

// An update waits beside the library as Pemrickmenu_new.dll and is registered under the name it will have.
TEST_F(MenuRegistrationTest, AnUpdateFileIsRegisteredUnderTheFinalName) {
  TempTree tree(L"newmenudll");
  ASSERT_TRUE(tree.Ok());
  const std::wstring update = tree.Path(L"Pemrickmenu_new.dll");
  ASSERT_TRUE(CopyFileW(MenuDllPath().c_str(), update.c_str(), FALSE));
  EXPECT_EQ("load ok\ninstall 0x00000000\n" + ClassDump(kPerUser, kPerUser.menuClsid, tree.Path(L"Pemrickmenu.dll")) +
                "uninstall 0x00000000\nunload ok\n",
            Host({L"load", update, L"install", L"", L"regdump", Full(kPerUser, ClassKey(kPerUser.menuClsid)),
                  L"uninstall", L"", L"unload"}));
}

}  // namespace
