#include "tools/standin_app/options.h"

#include "tools/testhost/hostprocess.h"
#include "util/utilexternal.h"

#include <cstdlib>
#include <cwchar>

namespace {

bool ReadNumber(const std::wstring& text, uint32_t& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const unsigned long n = std::wcstoul(text.c_str(), &end, 10);
  if (*end != L'\0') return false;
  value = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

bool ParseStandInOptions(const std::vector<std::wstring>& args, StandInOptions& options, std::wstring& error) {
  struct Number {
    const wchar_t* prefix;
    uint32_t* target;
  };
  const Number numbers[] = {
      {L"--announce-delay-ms=", &options.announceDelayMs},
      {L"--exit-after-messages=", &options.exitAfterMessages},
      {L"--exit-after-connections=", &options.exitAfterConnections},
      {L"--lifetime-ms=", &options.lifetimeMs},
  };
  for (const std::wstring& arg : args) {
    bool known = true;
    if (arg == L"--service") {
      options.service = true;
    } else if (arg == L"--no-serve") {
      options.serve = false;
    } else if (arg == L"--no-announce") {
      options.announce = false;
    } else if (arg == L"--report-impersonation") {
      options.reportImpersonation = true;
    } else if (arg == L"--busy") {
      options.busy = true;
    } else if (arg == L"--no-read") {
      options.read = false;
    } else if (arg == L"--byte-mode") {
      options.byteMode = true;
    } else if (arg.rfind(L"--record=", 0) == 0) {
      options.record = arg.substr(9);
    } else {
      known = false;
      for (const Number& number : numbers) {
        const size_t n = std::wcslen(number.prefix);
        if (arg.compare(0, n, number.prefix) == 0) known = ReadNumber(arg.substr(n), *number.target);
      }
    }
    if (!known) {
      error = L"unknown or malformed argument: " + arg;
      return false;
    }
  }
  return true;
}

std::vector<std::wstring> ReadArgumentsFile() {
  std::vector<std::wstring> args;
  size_t size = 0;
  char* bytes = ReadWholeFile((ExecutableDirectory() + L"\\standin.args").c_str(), &size);
  if (bytes == nullptr) return args;
  wchar_t* text = MultiByteToWide(0, bytes, size);
  std::free(bytes);
  if (text == nullptr) return args;
  std::wstring all(text);
  std::free(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(L'\n', start);
    if (end == std::wstring::npos) end = all.size();
    std::wstring line = all.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty()) args.push_back(line);
    start = end + 1;
  }
  return args;
}
