// testhost: calls a shell-extension library as Explorer and regsvr32 do, and reads the registry back, so that
// tests can drive the real DLL files in a fresh process. Steps: see tools/testhost/hostprocess.h.
#include "core/stdafx.h"

#include <string>
#include <vector>

#include "tools/testhost/hoststeps.h"

namespace {

void WriteToStdout(const std::string& text) {
  DWORD written = 0;
  if (!text.empty()) {
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  std::string out;
  return RunHostSteps(args, out, &WriteToStdout);
}
