// User name, named mutexes, delete-pending files and the UI language, against the real Windows calls.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/wine.h"
#include "tests/utils/tempfolder.h"
#include "util/handleguard.h"
#include "util/utilexternal.h"

namespace {

// A copy of this test program started with PEMRICK_UTILS_PROBE=<file> writes what the utilities
// answer in its own environment (user, language, country; one per line, UTF-16) and ends before
// any test runs. That lets a test change the environment of the process under test cheaply.
const wchar_t kProbeVariable[] = L"PEMRICK_UTILS_PROBE";

struct ChildProbe {
  ChildProbe() {
    wchar_t out[32768];
    const DWORD n = GetEnvironmentVariableW(kProbeVariable, out, 32768);
    if (n == 0 || n >= 32768) return;
    const std::wstring report = GetCurrentUserName() + L"\n" + GetPreferredUILocaleInfo(LOCALE_SISO639LANGNAME) +
                                L"\n" + GetPreferredUILocaleInfo(LOCALE_SISO3166CTRYNAME) + L"\n";
    // Written aside and renamed, so the parent never reads half an answer.
    const std::wstring partial = std::wstring(out) + L".part";
    const bool ok = WriteWholeFile(partial, std::string(reinterpret_cast<const char*>(report.data()),
                                                       report.size() * sizeof(wchar_t))) &&
                    MoveFileW(partial.c_str(), out);
    ExitProcess(ok ? 0 : 1);
  }
};
const ChildProbe probe;

struct ProbeAnswer {
  std::wstring user, language, country;
};

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n == 0 || n >= 1024 ? std::wstring() : std::wstring(value, n);
}

// Under Wine the user name and the UI language come from the Unix environment, which a Windows child
// inherits unchanged from its parent whatever environment block it is given. So the probe is started
// as a new Wine process through /usr/bin/env with the Unix variables set (only possible under Wine).
// Returns an empty text on success, else what went wrong.
std::string RunProbeUnderWine(const std::wstring& assignments, ProbeAnswer* answer) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  using ToDos = wchar_t*(CDECL*)(const char*);
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  ToUnix toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
  ToDos toDos = reinterpret_cast<ToDos>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "wine_get_dos_file_name")));
  const std::wstring loader = Variable(L"WINELOADER");
  if (toUnix == nullptr || toDos == nullptr || loader.empty()) return "no Wine path conversion or loader";

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  char* unixSelf = toUnix(self);
  wchar_t* env = toDos("/usr/bin/env");
  if (unixSelf == nullptr || env == nullptr) return "path conversion failed";
  const std::wstring exe(unixSelf, unixSelf + strlen(unixSelf));
  const std::wstring envPath = env;
  HeapFree(GetProcessHeap(), 0, unixSelf);
  HeapFree(GetProcessHeap(), 0, env);

  TempFolder temp;
  const std::wstring outFile = temp / L"probe.txt";
  std::wstring commandLine = L"\"" + envPath + L"\" " + assignments + L" " + kProbeVariable + L"=\"" + outFile +
                             L"\" \"" + loader + L"\" \"" + exe + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return "CreateProcessW failed: " + std::to_string(GetLastError());
  }
  // The handle of a Unix process cannot be waited for: wait for the answer instead.
  ScopedHandle processHandle(process.hProcess);
  ScopedHandle threadHandle(process.hThread);
  std::string bytes;
  for (int waited = 0; !ReadWholeFileBytes(outFile, bytes); waited += 20) {
    if (waited >= 30000) return "the probe wrote no answer";
    Sleep(20);
  }

  std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  std::vector<std::wstring> lines;
  for (size_t begin = 0, end; (end = text.find(L'\n', begin)) != std::wstring::npos; begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  if (lines.size() != 3) return "the probe's answer is malformed";
  *answer = ProbeAnswer{lines[0], lines[1], lines[2]};
  return "";
}

TEST(GetCurrentUserNameTest, AnswersTheLogonName) {
  const std::wstring name = GetCurrentUserName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find(L'\\'), std::wstring::npos) << "no domain";
  if (!RunningUnderWine()) {
    EXPECT_EQ(name, Variable(L"USERNAME"));
    return;
  }
  // Wine takes the name from the Unix $USER, else from the account, and shows it as WINEUSERNAME.
  EXPECT_EQ(name, Variable(L"WINEUSERNAME"));
  if (!Variable(L"USER").empty()) {
    EXPECT_EQ(name, Variable(L"USER"));
  }
}

TEST(GetCurrentUserNameTest, FollowsTheProcessUserAndRefusesANameThatDoesNotFit) {
  if (!RunningUnderWine()) GTEST_SKIP() << "only Wine lets a child process run under another name ($USER)";
  ProbeAnswer answer;
  const std::wstring other = L"probe" + std::to_wstring(GetCurrentProcessId());
  ASSERT_EQ(RunProbeUnderWine(L"USER=" + other, &answer), "");
  EXPECT_EQ(answer.user, other);
  ASSERT_EQ(RunProbeUnderWine(L"USER=" + std::wstring(300, L'u'), &answer), "");
  EXPECT_EQ(answer.user, L"");
}

TEST(MutexExistsTest, AnswersWhetherAMutexOfThatNameIsOpen) {
  const std::wstring name = L"pemrick_utils_mutex_" + std::to_wstring(GetCurrentProcessId());
  EXPECT_FALSE(MutexExists(name));
  {
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_TRUE(mutex);
    EXPECT_TRUE(MutexExists(name));
    EXPECT_TRUE(MutexExists(L"Local\\" + name)) << "an unprefixed name is a local one";
    EXPECT_FALSE(MutexExists(L"Global\\" + name));
  }
  EXPECT_FALSE(MutexExists(name)) << "gone with its last handle";

  // Another kind of object under the name is no mutex.
  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event);
  EXPECT_FALSE(MutexExists(name));
}

class IsDeletePendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = temp / L"open.txt";
    file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
  }
  TempFolder temp;
  std::wstring path;
  ScopedHandle file;
};

TEST_F(IsDeletePendingTest, OpenFileIsNotPending) { EXPECT_FALSE(IsDeletePending(file.get())); }

TEST_F(IsDeletePendingTest, FileDeletedWhileOpenIsPending) {
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  SKIP_UNDER_WINE("FileStandardInformation.DeletePending is always 0");
  EXPECT_TRUE(IsDeletePending(file.get()));
}

TEST_F(IsDeletePendingTest, NoFileIsNotPending) {
  EXPECT_FALSE(IsDeletePending(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(IsDeletePending(nullptr));
}

// The locale datum of the first preferred UI language, asked independently of the code under test.
std::wstring ExpectedLocaleInfo(LCTYPE type) {
  ULONG count = 0, size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return L"";
  std::vector<wchar_t> languages(size);
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, languages.data(), &size)) return L"";
  wchar_t datum[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetLocaleInfoEx(languages.data(), type, datum, LOCALE_NAME_MAX_LENGTH) == 0) return L"";
  return datum;
}

TEST(GetPreferredUILocaleInfoTest, AnswersTheFirstPreferredLanguage) {
  const std::wstring language = GetPreferredUILocaleInfo(LOCALE_SISO639LANGNAME);
  EXPECT_FALSE(language.empty());
  EXPECT_EQ(language, ExpectedLocaleInfo(LOCALE_SISO639LANGNAME));
  EXPECT_EQ(GetPreferredUILocaleInfo(LOCALE_SISO3166CTRYNAME), ExpectedLocaleInfo(LOCALE_SISO3166CTRYNAME));
}

TEST(GetPreferredUILocaleInfoTest, FollowsTheLanguageOfTheProcess) {
  if (!RunningUnderWine()) GTEST_SKIP() << "only Wine takes a process's UI language from LC_ALL";
  ProbeAnswer answer;
  ASSERT_EQ(RunProbeUnderWine(L"LC_ALL=de_DE.UTF-8", &answer), "");
  EXPECT_EQ(answer.language, L"de");
  EXPECT_EQ(answer.country, L"DE");
  ASSERT_EQ(RunProbeUnderWine(L"LC_ALL=pt_BR.UTF-8", &answer), "");
  EXPECT_EQ(answer.language, L"pt");
  EXPECT_EQ(answer.country, L"BR");
}

}  // namespace
