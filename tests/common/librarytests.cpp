#include "tests/common/librarytests.h"

#include <shlobj.h>

std::wstring LibraryUnderTest(const wchar_t* fileName) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring found;
  const std::wstring flag = L"--dll=";
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.compare(0, flag.size(), flag) == 0) found = arg.substr(flag.size());
  }
  if (argv != nullptr) LocalFree(argv);
  if (found.empty()) {
    wchar_t self[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    std::wstring exe(self, n);
    found = exe.substr(0, exe.rfind(L'\\') + 1) + fileName;
  }
  wchar_t full[MAX_PATH * 2] = {};
  const DWORD n = GetFullPathNameW(found.c_str(), static_cast<DWORD>(sizeof(full) / sizeof(full[0])), full, nullptr);
  return n == 0 || n >= sizeof(full) / sizeof(full[0]) ? found : std::wstring(full, n);
}

std::vector<std::wstring> TesthostMessages(const std::wstring& log, uint64_t offset) {
  std::vector<std::wstring> messages;
  std::wstring text;
  if (!ReadLogText(log, &text, offset)) return messages;
  static const std::wstring kTag = L"testhost.exe:";
  for (const std::wstring& line : SplitLogLines(text)) {
    LogLine parsed;
    if (ParseLogLine(line, &parsed) && parsed.tag.compare(0, kTag.size(), kTag) == 0) messages.push_back(parsed.message);
  }
  return messages;
}
