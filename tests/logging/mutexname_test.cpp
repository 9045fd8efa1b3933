// The name of the mutex that orders the writers of one log: every process must name the same mutex for the
// same log, whatever locale its C run-time was set to, or their lines overwrite each other.
#include "core/stdafx.h"

#include "shellext/host/logger.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

namespace {

struct LocaleScope {
  ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
};

TEST(SharedLogMutexNameTest, IsTheSameInEveryLocale) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } rows[] = {
      {L"C:\\Users\\\u00C9LISE\\AppData\\Roaming\\Tollarin Pemrick\\ShellExtCM.log",
       L"Local\\Tollarin Pemrick log c:/users/\u00E9lise/appdata/roaming/tollarin pemrick/shellextcm.log"},
      {L"D:\\\u00C4RGER\\\u0414\u041E\u041C\\\u03A3\u039F\u03A6\u0399\u0391\\ShellExtIO.log",
       L"Local\\Tollarin Pemrick log d:/\u00E4rger/\u0434\u043E\u043C/\u03C3\u03BF\u03C6\u03B9\u03B1/shellextio.log"},
      {L"\\\\Server\\Share\\x.LOG", L"Local\\Tollarin Pemrick log //server/share/x.log"},
  };
  const LocaleScope restore;
  const char* locales[] = {"C", "French_France.1252", "German_Germany.1252", "Russian_Russia.1251"};
  wint_t capitalE[2] = {};
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, locale));
    if (locale == locales[0]) capitalE[0] = std::towlower(L'\u00C9');
    if (locale == locales[1]) capitalE[1] = std::towlower(L'\u00C9');
    for (const auto& row : rows) EXPECT_EQ(row.name, SharedLogMutexName(row.path));
  }
  // The C run-time's own lower-casing does change with the locale here, so the rows above would see a name that
  // followed it.
  EXPECT_NE(capitalE[0], capitalE[1]);
}

TEST(SharedLogMutexNameTest, LongPathIsCutToAValidName) {
  const std::wstring path = L"C:\\" + std::wstring(400, L'A') + L"\\ShellExtCM.log";
  const std::wstring name = SharedLogMutexName(path);
  EXPECT_EQ(static_cast<size_t>(MAX_PATH - 1), name.size());
  EXPECT_EQ(L"Local\\Tollarin Pemrick log c:/aaaa", name.substr(0, 34));
}

}  // namespace
