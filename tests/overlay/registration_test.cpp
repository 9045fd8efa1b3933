// DllInstall of the built library in fresh testhost processes: the twelve values it writes under
// HKEY_LOCAL_MACHINE, whatever the command line, and what uninstalling removes and leaves.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/syncfolder.h"
#include "tests/overlay/overlay_support.h"
#include "tools/testhost/hostprocess.h"

namespace {

const std::wstring kIdentifiers =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

struct Overlay {
  const wchar_t* clsid;
  const wchar_t* name;
};

// Spelled out rather than built from the library's own constants, so a changed name is caught.
const Overlay kOverlays[] = {
    {L"{C47E2B02-9D51-0003-0602-3F8A61E07B2D}", L" !Tollarin Pemrick 2.6.3RW"},
    {L"{C47E2B03-9D51-0003-0602-3F8A61E07B2D}", L" !Tollarin Pemrick 2.6.3RO"},
    {L"{C47E2B04-9D51-0003-0602-3F8A61E07B2D}", L" !Tollarin Pemrick 2.6.3Done"},
};

std::string ValueLine(const std::wstring& name, const std::wstring& data) {
  return "value \"" + ToUtf8(name) + "\" REG_SZ " + std::to_string((data.size() + 1) * 2) + " \"" + ToUtf8(data) +
         "\"\n";
}

std::wstring ClassKey(const Overlay& overlay) { return L"Software\\Classes\\CLSID\\" + std::wstring(overlay.clsid); }
std::wstring IdentifierKey(const Overlay& overlay) { return kIdentifiers + L"\\" + overlay.name; }

// What a registration of the library file at modulePath holds for one overlay.
std::string ExpectedClassDump(const Overlay& overlay, const std::wstring& modulePath) {
  const std::string key = "key HKLM\\" + ToUtf8(ClassKey(overlay));
  return key + "\n" + ValueLine(L"", overlay.name) + key + "\\InprocServer32\n" + ValueLine(L"", modulePath) +
         ValueLine(L"ThreadingModel", L"Apartment");
}
std::string ExpectedIdentifierDump(const Overlay& overlay) {
  return "key HKLM\\" + ToUtf8(IdentifierKey(overlay)) + "\n" + ValueLine(L"", overlay.clsid);
}
std::string Missing(const std::wstring& root, const std::wstring& key) {
  return "missing " + ToUtf8(root) + "\\" + ToUtf8(key) + "\n";
}

// regdump steps of everything the library may write, under both roots.
std::vector<std::wstring> DumpSteps() {
  std::vector<std::wstring> steps;
  for (const wchar_t* root : {L"HKLM", L"HKCU"}) {
    for (const Overlay& overlay : kOverlays) {
      steps.insert(steps.end(), {L"regdump", std::wstring(root) + L"\\" + ClassKey(overlay)});
      steps.insert(steps.end(), {L"regdump", std::wstring(root) + L"\\" + IdentifierKey(overlay)});
    }
  }
  return steps;
}

std::string RegisteredDump(const std::wstring& modulePath) {
  std::string out;
  for (const Overlay& overlay : kOverlays) out += ExpectedClassDump(overlay, modulePath) + ExpectedIdentifierDump(overlay);
  for (const Overlay& overlay : kOverlays) out += Missing(L"HKCU", ClassKey(overlay)) + Missing(L"HKCU", IdentifierKey(overlay));
  return out;
}

std::string UnregisteredDump() {
  std::string out;
  for (const wchar_t* root : {L"HKLM", L"HKCU"}) {
    for (const Overlay& overlay : kOverlays) out += Missing(root, ClassKey(overlay)) + Missing(root, IdentifierKey(overlay));
  }
  return out;
}

std::string Host(const std::vector<std::wstring>& args) {
  const TestHostResult result = RunTestHost(args);
  EXPECT_TRUE(result.started) << result.output;
  EXPECT_EQ(0u, result.exitCode) << result.output;
  return result.output;
}

// The library, registered from this test's build or anywhere else, is unregistered when a test ends.
class RegistrationTest : public ::testing::Test {
 protected:
  void TearDown() override { Host({L"load", BadgeDllPath(), L"uninstall", L"S"}); }
};

TEST_F(RegistrationTest, InstallWritesTwelveValuesUnderTheMachineRootWhateverTheCommandLine) {
  const std::wstring dll = BadgeDllPath();
  for (const wchar_t* commandLine : {L"@null", L"", L"S", L"s"}) {
    SCOPED_TRACE("command line " + ToUtf8(commandLine));
    std::vector<std::wstring> args = {L"load", dll, L"install", commandLine};
    const std::vector<std::wstring> dumps = DumpSteps();
    args.insert(args.end(), dumps.begin(), dumps.end());
    args.insert(args.end(), {L"uninstall", commandLine});
    args.insert(args.end(), dumps.begin(), dumps.end());
    // Installing again in the same process writes the same values.
    args.insert(args.end(), {L"install", commandLine});
    args.insert(args.end(), dumps.begin(), dumps.end());
    args.insert(args.end(), {L"uninstall", commandLine});

    const std::string expected = "load ok\ninstall 0x00000000\n" + RegisteredDump(dll) + "uninstall 0x00000000\n" +
                                 UnregisteredDump() + "install 0x00000000\n" + RegisteredDump(dll) +
                                 "uninstall 0x00000000\n";
    EXPECT_EQ(expected, Host(args));
  }
}

TEST_F(RegistrationTest, UninstallLeavesExplorersListAndForeignIdentifiers) {
  const std::wstring foreign = kIdentifiers + L"\\ Foreign overlay of a test";
  const std::wstring settings = L"Software\\Classes\\CLSID\\" + std::wstring(kOverlays[0].clsid) + L"\\Settings";
  const std::wstring dll = BadgeDllPath();
  Host({L"load", dll, L"install", L""});
  // A key the library does not own, below its CLSID key, keeps that key (and itself) in place.
  for (const std::wstring& key : {foreign, settings}) {
    HKEY created = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &created, nullptr));
    RegCloseKey(created);
  }
  const std::string out = Host({L"load", dll, L"uninstall", L"", L"regdump", L"HKLM\\" + foreign, L"regdump",
                               L"HKLM\\" + settings, L"regdump", L"HKLM\\" + ClassKey(kOverlays[0]) + L"\\InprocServer32",
                               L"regdump", L"HKLM\\" + ClassKey(kOverlays[1])});
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, foreign.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, settings.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, ClassKey(kOverlays[0]).c_str());
  EXPECT_EQ("load ok\nuninstall 0x00000000\nkey HKLM\\" + ToUtf8(foreign) + "\nkey HKLM\\" + ToUtf8(settings) +
                "\n" + Missing(L"HKLM", ClassKey(kOverlays[0]) + L"\\InprocServer32") +
                Missing(L"HKLM", ClassKey(kOverlays[1])),
            out);
}

TEST_F(RegistrationTest, UninstallWithNothingRegisteredSucceeds) {
  EXPECT_EQ("load ok\nuninstall 0x00000000\nuninstall 0x00000000\n",
            Host({L"load", BadgeDllPath(), L"uninstall", L"", L"uninstall", L"S"}));
}

// An update waits beside the library as Pemrickbadge_new.dll and is registered under the name it will have.
TEST_F(RegistrationTest, AnUpdateFileIsRegisteredUnderTheFinalName) {
  TempTree tree(L"newdll");
  ASSERT_TRUE(tree.Ok());
  const std::wstring update = tree.Path(L"Pemrickbadge_new.dll");
  ASSERT_TRUE(CopyFileTo(BadgeDllPath(), update));
  const std::string out =
      Host({L"load", update, L"install", L"", L"regdump", L"HKLM\\" + ClassKey(kOverlays[2]), L"uninstall", L"", L"unload"});
  EXPECT_EQ("load ok\ninstall 0x00000000\n" + ExpectedClassDump(kOverlays[2], tree.Path(L"Pemrickbadge.dll")) +
                "uninstall 0x00000000\nunload ok\n",
            out);
}

}  // namespace
