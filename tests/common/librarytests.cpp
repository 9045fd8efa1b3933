#include "tests/common/librarytests.h"

#include <shlobj.h>

#include "tests/common/tempfiles.h"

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

std::wstring LogFolder() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::wstring();
  return std::wstring(appData) + L"\\Tollarin Pemrick";
}

std::vector<std::wstring> TesthostMessages(const std::wstring& log, size_t offset) {
  std::string bytes;
  std::vector<std::wstring> messages;
  if (!ReadWholeFileBytes(log, bytes) || bytes.size() < offset) return messages;
  std::wstring text((bytes.size() - offset) / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<wchar_t>(static_cast<uint8_t>(bytes[offset + 2 * i]) |
                                   static_cast<uint8_t>(bytes[offset + 2 * i + 1]) << 8);
  }
  const std::wstring tag = L"(testhost.exe:";
  size_t at = 0;
  for (size_t end; (end = text.find(L"\r\n", at)) != std::wstring::npos; at = end + 2) {
    const std::wstring line = text.substr(at, end - at);
    const size_t t = line.find(tag);
    const size_t close = t == std::wstring::npos ? t : line.find(L") ", t);
    if (close != std::wstring::npos) messages.push_back(line.substr(close + 2));
  }
  return messages;
}

size_t FileSizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}
