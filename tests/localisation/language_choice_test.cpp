// Which language a process gets, decided by its preferred UI language (set through LC_ALL on a child process of
// this program), and the fill when the first menus of a process are made on several threads at once.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/contextmenu/localisation/translation.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/menulibrary.h"
#include "tests/common/tempfiles.h"
#include "tests/common/wine.h"
#include "tests/localisation/localisation_testing.h"
#include "util/string/texttable.h"
#include "util/string/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const int kShownIds[] = {258, 259, 260, 261, 262, 0, 1, 2, 3, 4, 5, 6};
const wchar_t kOutputVariable[] = L"PEMRICK_TEXTS_OUT";

// The texts that menus show, then ids 281 to 307, which no translation member covers: a process with a
// translation keeps them only when the table was filled with English first.
std::string ShownTexts() {
  std::string out;
  for (int id : kShownIds) out += WideToUtf8(TextTable[id]) + "\n";
  for (int id = 281; id <= 307; ++id) out += std::to_string(id) + "=" + WideToUtf8(TextTable[id]) + "\n";
  return out;
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return std::wstring(path, n);
}

// Run only as the child of the tests below: fills the table as the first menus of a process do, on eight threads
// at once, and writes what the menus would show. Each thread reads the texts right after its own call returns.
TEST(LanguageChild, DISABLED_FillTexts) {
  wchar_t out[MAX_PATH * 4];
  ASSERT_GT(GetEnvironmentVariableW(kOutputVariable, out, MAX_PATH * 4), 0u);
  MenuLibraryData library;
  ASSERT_NE(library.get(), nullptr);
  ModuleInstance = library.get();

  std::atomic<bool> go{false};
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      InitTextTable();
      seen[t] = ShownTexts();
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  std::string report = ShownTexts();
  for (const std::string& s : seen) report += s == ShownTexts() ? "same\n" : "DIFFERENT\n";
  ASSERT_TRUE(WriteWholeFile(out, report));
}

// Wine takes the preferred UI language from the LC_ALL of the Unix process, which a Windows parent cannot set for
// a child it creates: the child is started as a Unix process, through env and the Wine loader.
using UnixSpawnFn = NTSTATUS(__cdecl*)(char* const argv[], int wait);
using UnixFileNameFn = char*(__cdecl*)(const wchar_t* dosPath);

class LanguageChoice : public ::testing::Test {
 protected:
  // The texts of a child whose LC_ALL is locale.
  std::string ChildTexts(const char* locale) {
    const std::wstring out = tree.Path(L"texts.txt");
    RemoveTree(out);
    char* program = unixFileName(ProgramPath().c_str());
    if (program == nullptr) return "<no Unix path>";
    std::string localeSetting = std::string("LC_ALL=") + locale;
    std::string outSetting = "PEMRICK_TEXTS_OUT=" + WideToUtf8(out);
    std::string env = "/usr/bin/env";
    std::string filter = "--gtest_filter=LanguageChild.DISABLED_FillTexts";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string brief = "--gtest_brief=1";
    char* argv[] = {&env[0],  &localeSetting[0], &outSetting[0], &loader[0], program,
                    &filter[0], &disabled[0],     &brief[0],      nullptr};
    const NTSTATUS status = spawn(argv, 1);
    HeapFree(GetProcessHeap(), 0, program);
    if (status != 0) return "<not started>";
    return FileBytes(out);
  }

  // What a process whose language is member shows (English for an empty member), and eight threads that agree.
  static std::string Expected(const std::wstring& member) {
    LoadBuiltinEnglish();
    if (!member.empty()) {
      MenuLibraryData library;
      ZipArchive zip;
      zip.Open(std::make_shared<ResourceData>(library.get(), L"BIN", MAKEINTRESOURCEW(111)));
      LoadTranslation(zip, member);
    }
    std::string expected = ShownTexts();
    for (int t = 0; t < 8; ++t) expected += "same\n";
    LoadBuiltinEnglish();
    return expected;
  }

  void SetUp() override {
    if (!RunningUnderWine()) GTEST_SKIP() << "the language is set through LC_ALL, which only Wine reads";
    spawn = reinterpret_cast<UnixSpawnFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    unixFileName = reinterpret_cast<UnixFileNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    ASSERT_NE(spawn, nullptr);
    ASSERT_NE(unixFileName, nullptr);
    char value[512];
    const DWORD n = GetEnvironmentVariableA("WINELOADER", value, sizeof(value));
    loader = n > 0 && n < sizeof(value) ? std::string(value, n) : std::string("wine");
    ASSERT_TRUE(tree.Ok());
  }

  TempTree tree{L"language"};
  UnixSpawnFn spawn = nullptr;
  UnixFileNameFn unixFileName = nullptr;
  std::string loader;
};

TEST_F(LanguageChoice, TheUsersLanguageOrEnglish) {
  struct Case {
    const char* locale;
    const wchar_t* member;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", L"French!fr.txt"},  // no member for frFR: the language alone decides
      {"fr_CA.UTF-8", L"French!fr.txt"},
      {"pt_BR.UTF-8", L"Portuguese (Brazil)!ptBR.txt"},  // the full code
      {"pt_PT.UTF-8", L""},
      {"zh_CN.UTF-8", L"Chinese (China)!zhCN.txt"},
      {"zh_TW.UTF-8", L""},
      {"es_ES.UTF-8", L"Spanish (Traditional)!esES.txt"},
      {"es_MX.UTF-8", L""},
      {"de_DE.UTF-8", L"German!de.txt"},
      {"de_AT.UTF-8", L"German!de.txt"},
      {"nl_NL.UTF-8", L"Dutch!nl.txt"},
      {"it_IT.UTF-8", L"Italian!it.txt"},
      {"ja_JP.UTF-8", L"Japanese!ja.txt"},
      {"ko_KR.UTF-8", L"Korean!ko.txt"},
      {"ru_RU.UTF-8", L"Russian!ru.txt"},
      {"en_US.UTF-8", L""},
      {"en_GB.UTF-8", L""},
      {"sv_SE.UTF-8", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChildTexts(c.locale), Expected(c.member)) << c.locale;
  }
}

TEST_F(LanguageChoice, TheOverrideFileBesideTheHostComesLast) {
  const std::wstring overridePath = ProgramPath() + L".lang.txt";
  const std::wstring reportPath = ProgramPath() + L".log";
  ASSERT_TRUE(WriteWholeFile(overridePath, "Cancel receiving\nArr\xC3\xAAter\n"));
  RemoveTree(reportPath);
  const std::string texts = ChildTexts("fr_FR.UTF-8");
  const std::string report = FileBytes(reportPath);
  RemoveTree(overridePath);
  RemoveTree(reportPath);
  EXPECT_EQ(texts.substr(0, texts.find('\n')), "Arr\xC3\xAAter");
  EXPECT_EQ(texts.substr(texts.find('\n') + 1), Expected(L"French!fr.txt").substr(Expected(L"French!fr.txt").find('\n') + 1));
  EXPECT_EQ(report.rfind("*******\r\nList of strings not found in the language file:", 0), 0u) << report.substr(0, 200);
}

}  // namespace

namespace {

// A code other than the user's picks its entry directly: by its full code, and 0 by the built-in English entry.
TEST(LanguageByCode, TheEntryOfThatCodeOrEnglish) {
  MenuLibraryData library;
  ASSERT_NE(library.get(), nullptr);
  const HINSTANCE saved = ModuleInstance;
  ModuleInstance = library.get();
  struct Case {
    uint32_t code;
    const char* menuText;  // id 258
  };
  const Case cases[] = {
      {0x6564, "Empfang abbrechen"},        {0x7266, "Annuler la r\xC3\xA9" "ception"},
      {0x52427470, "Cancelar recebimento"}, {0x7470, "Cancel receiving"},  // "pt" alone names no member
      {0, "Cancel receiving"},              {0x7FFFFFFF, "Cancel receiving"},
  };
  for (const Case& c : cases) {
    LoadLanguage(c.code);
    EXPECT_EQ(Utf8(TextTable[258]), c.menuText) << std::hex << c.code;
  }
  ModuleInstance = saved;
  LoadBuiltinEnglish();
}

// Without the translation archive (a module that has none) the texts stay English and the override file still
// applies.
TEST(LanguageByCode, WithoutTheArchiveEnglishAndTheOverride) {
  const HINSTANCE saved = ModuleInstance;
  ModuleInstance = GetModuleHandleW(nullptr);
  const std::wstring overridePath = ProgramPath() + L".lang.txt";
  const std::wstring reportPath = ProgramPath() + L".log";
  ASSERT_TRUE(WriteWholeFile(overridePath, "Sync to this device\nHierher synchronisieren\n"));
  LoadLanguage(0x6564);
  RemoveTree(overridePath);
  const bool reported = PathIsFile(reportPath);
  RemoveTree(reportPath);
  ModuleInstance = saved;
  EXPECT_EQ(TextTable[258], L"Cancel receiving");
  EXPECT_EQ(TextTable[262], L"Hierher synchronisieren");
  EXPECT_TRUE(reported);
  LoadBuiltinEnglish();
}

}  // namespace
