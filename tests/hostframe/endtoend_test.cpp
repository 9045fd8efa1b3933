// The frame inside a real DLL (the probe library), driven by testhost in fresh processes as regsvr32 and
// Explorer would drive it.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/common/logswitch.h"
#include "tests/common/syncfolder.h"
#include "tests/hostframe/probe.h"
#include "tools/testhost/hostprocess.h"

namespace {

std::wstring ProbePath() { return ExecutableDirectory() + L"\\hostframe_probe.dll"; }

const std::wstring kRegistrationKey = std::wstring(kProbeKey) + L"\\Registration";
const std::wstring kClsidKey = std::wstring(L"Software\\Classes\\CLSID\\") + kProbeClsidText;

void DeleteProbeKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteTreeW(root, kProbeKey);
    RegDeleteKeyW(root, kProbeKey);
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClsidKey.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kClsidKey.c_str());
}

// The dump of a Registration key as the probe writes it.
std::string RegistrationDump(const char* root, const char* kind, const std::wstring& registeredPath) {
  std::string key = std::string(root) + "\\" + ToUtf8(kRegistrationKey);
  std::string path = ToUtf8(registeredPath);
  return "key " + key + "\n" + "value \"\" REG_SZ " + std::to_string((std::string(kind).size() + 1) * 2) + " \"" +
         kind + "\"\n" + "key " + key + "\\InprocServer32\n" + "value \"\" REG_SZ " +
         std::to_string((registeredPath.size() + 1) * 2) + " \"" + path + "\"\n";
}

std::string Missing(const char* root, const std::wstring& key) { return "missing " + std::string(root) + "\\" + ToUtf8(key) + "\n"; }

// The probe's log file in the shared log folder (empty when the roaming folder is unknown).
std::wstring ProbeLogPath() {
  wchar_t appData[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::wstring();
  return std::wstring(appData) + L"\\Tollarin Pemrick\\" + kProbeLogName;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteProbeKeys(); }
  void TearDown() override {
    DeleteProbeKeys();
    DeleteFileW(ProbeLogPath().c_str());
  }

  static std::string Run(const std::vector<std::wstring>& args) {
    TestHostResult result = RunTestHost(args);
    EXPECT_TRUE(result.started) << result.output;
    EXPECT_EQ(0u, result.exitCode) << result.output;
    return result.output;
  }
};

TEST_F(EndToEndTest, FreshProcessRegistersPerUserUnlessTheCommandLineIsExactlyS) {
  struct Case {
    const wchar_t* commandLine;  // "@null" passes a null pointer
    bool machine;
  } cases[] = {
      {L"@null", false}, {L"", false}, {L"s", false}, {L" S", false}, {L"S ", false}, {L"SS", false}, {L"S", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(L"[" + std::wstring(c.commandLine) + L"]"));
    std::string output = Run({L"load", ProbePath(), L"install", c.commandLine,
                              L"regdump", L"HKCU\\" + kRegistrationKey, L"regdump", L"HKLM\\" + kRegistrationKey,
                              L"uninstall", c.commandLine,
                              L"regdump", L"HKCU\\" + kRegistrationKey, L"regdump", L"HKLM\\" + kRegistrationKey,
                              L"unload"});
    std::string registered = c.machine ? Missing("HKCU", kRegistrationKey) +
                                             RegistrationDump("HKLM", "machine", ProbePath())
                                       : RegistrationDump("HKCU", "user", ProbePath()) +
                                             Missing("HKLM", kRegistrationKey);
    EXPECT_EQ("load ok\ninstall 0x00000000\n" + registered + "uninstall 0x00000000\n" +
                  Missing("HKCU", kRegistrationKey) + Missing("HKLM", kRegistrationKey) + "unload ok\n",
              output);
  }
}

TEST_F(EndToEndTest, MachineRootStaysForALaterInstallInTheSameProcess) {
  std::string output = Run({L"load", ProbePath(), L"install", L"S", L"install", L"x",
                            L"regdump", L"HKCU\\" + kRegistrationKey, L"regdump", L"HKLM\\" + kRegistrationKey,
                            L"uninstall", L"", L"regdump", L"HKLM\\" + kRegistrationKey});
  EXPECT_EQ("load ok\ninstall 0x00000000\ninstall 0x00000000\n" + Missing("HKCU", kRegistrationKey) +
                RegistrationDump("HKLM", "machine", ProbePath()) + "uninstall 0x00000000\n" +
                Missing("HKLM", kRegistrationKey),
            output);
}

TEST_F(EndToEndTest, ExplorerPathThroughCoCreateInstanceEndsExceptionsAtTheMethod) {
  std::string output = Run({L"load", ProbePath(), L"install", L"S",
                            L"cocreate", kProbeClsidText, L"IShellIconOverlayIdentifier",
                            L"ismemberof", L"C:\\a.yes", L"0", L"ismemberof", L"C:\\a.no", L"0",
                            L"ismemberof", L"C:\\a.throw", L"0", L"ismemberof", L"C:\\a.oom", L"0",
                            L"priority", L"release", L"uninstall", L"S", L"regdump", L"HKLM\\" + kClsidKey});
  EXPECT_EQ("load ok\ninstall 0x00000000\ncocreate 0x00000000\n"
            "ismemberof 0x00000000\nismemberof 0x00000001\nismemberof 0x00000001\nismemberof 0x00000001\n"
            "priority 0x00000000 0\nrelease 0\nuninstall 0x00000000\n" +
                Missing("HKLM", kClsidKey),
            output);
}

TEST_F(EndToEndTest, ClassObjectsAndModulePathOfTheLibrary) {
  GUID overlayMember = {0xC47E2B02, 0x9D51, 0x0003, {0x06, 0x02, 0x3F, 0x8A, 0x61, 0xE0, 0x7B, 0x2D}};
  wchar_t overlayText[40];
  StringFromGUID2(overlayMember, overlayText, 40);
  std::string output = Run({L"load", ProbePath(), L"version",
                            L"classobject", kProbeClsidText, L"IClassFactory2",
                            L"classobject", overlayText, L"IClassFactory",
                            L"create", kProbeClsidText, L"IClassFactory",
                            L"create", kProbeClsidText, L"IUnknown", L"overlayinfo", L"release",
                            L"register", L"unregister", L"unload"});
  // ModulePath names the library, not testhost.exe; the index shows ObjectCount: the object alone, its
  // factory already released.
  EXPECT_EQ("load ok\nversion 0x00000000 2\nclassobject 0x80004002\nclassobject 0x80040111\n"
            "create 0x80004002\ncreate 0x00000000\noverlayinfo 0x00000000 1 0x00000003 " +
                ToUtf8(ProbePath()) + "\nrelease 0\nregister 0x00000000\nunregister 0x00000000\nunload ok\n",
            output);
}

TEST_F(EndToEndTest, UpdateFileRegistersUnderTheNameItWillHave) {
  TempTree tree(L"hostframe-update");
  ASSERT_TRUE(tree.Ok());
  const std::wstring folder = tree.Root();
  std::wstring update = folder + L"\\hostframe_probe_new.dll";
  ASSERT_TRUE(CopyFileW(ProbePath().c_str(), update.c_str(), FALSE));

  std::string output = Run({L"load", update, L"install", L"", L"regdump", L"HKCU\\" + kRegistrationKey,
                            L"uninstall", L""});
  EXPECT_EQ("load ok\ninstall 0x00000000\n" + RegistrationDump("HKCU", "user", folder + L"\\hostframe_probe.dll") +
                "uninstall 0x00000000\n",
            output);
}

// A library in a folder deep enough that its path has more than 259 characters still knows its whole path:
// as ModulePath (which GetOverlayInfo names) and as the path it registers.
TEST_F(EndToEndTest, LibraryInADeepFolderKnowsItsWholePath) {
  TempTree tree(L"hostframe-deep");
  ASSERT_TRUE(tree.Ok());
  std::wstring folder = L"\\\\?\\" + tree.Root();  // the long-path form, so that deep folders can be made
  while (folder.size() < 320) {
    folder += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  const std::wstring copy = folder + L"\\hostframe_probe.dll";
  ASSERT_TRUE(CopyFileW(ProbePath().c_str(), copy.c_str(), FALSE));
  // The path under which Windows reports the loaded file, as this process sees it.
  std::wstring loaded;
  {
    HMODULE module = LoadLibraryW(copy.c_str());
    ASSERT_NE(nullptr, module);
    wchar_t path[1024];
    loaded.assign(path, GetModuleFileNameW(module, path, 1024));
    FreeLibrary(module);
  }
  ASSERT_GT(loaded.size(), 259u);

  std::string output = Run({L"load", copy, L"install", L"", L"regdump", L"HKCU\\" + kRegistrationKey,
                            L"create", kProbeClsidText, L"IUnknown", L"overlayinfo", L"release",
                            L"uninstall", L"", L"unload"});
  EXPECT_EQ("load ok\ninstall 0x00000000\n" + RegistrationDump("HKCU", "user", loaded) +
                "create 0x00000000\noverlayinfo 0x00000000 1 0x00000003 " + ToUtf8(loaded) +
                "\nrelease 0\nuninstall 0x00000000\nunload ok\n",
            output);
  EXPECT_TRUE(RemoveTree(L"\\\\?\\" + tree.Root()));
}

// The logger inside a real library: a process that only registers and unregisters writes nothing; the
// first class object of a process opens the log with that process's label, and unloading the library
// (DllMain at process detach) writes the end line last.
TEST_F(EndToEndTest, LogStartsAtTheFirstClassObjectAndEndsAtUnload) {
  const std::wstring log = ProbeLogPath();
  ASSERT_FALSE(log.empty());
  const std::wstring folder = log.substr(0, log.find_last_of(L'\\'));
  const bool madeFolder = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
  LogSwitch logOn{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
  logOn.Remove();
  DeleteFileW(log.c_str());

  Run({L"load", ProbePath(), L"install", L"", L"uninstall", L"", L"unload"});
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str())) << "registration wrote a log";

  Run({L"load", ProbePath(), L"classobject", kProbeClsidText, L"IClassFactory", L"classobject", kProbeClsidText,
       L"IClassFactory", L"unload"});
  std::string bytes;
  ASSERT_TRUE(ReadWholeFileBytes(log, bytes));
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  const std::wregex lines(L"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\((testhost\\.exe:\\d+)\\) === start ===\\r\\n"
                          L"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\(\\1\\) ==== end ====\\r\\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << ToUtf8(text);

  DeleteFileW(log.c_str());
  if (madeFolder) RemoveDirectoryW(folder.c_str());
}

TEST(TestHost, StopsAtAUsageError) {
  struct Case {
    std::vector<std::wstring> args;
    std::string output;
  } cases[] = {
      {{L"bogus"}, "error unknown step bogus\n"},
      {{L"install"}, "error step install needs 1 argument(s)\n"},
      {{L"version"}, "error no library loaded\n"},
      {{L"load", ProbePath(), L"overlayinfo", L"version"}, "load ok\nerror no current object\n"},
  };
  for (const Case& c : cases) {
    TestHostResult result = RunTestHost(c.args);
    EXPECT_EQ(2u, result.exitCode);
    EXPECT_EQ(c.output, result.output);
  }
}

}  // namespace
