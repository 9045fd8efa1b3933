/*
 * Starts testhost.exe with quoted arguments, gathers its standard output through a pipe and hands
 * back the text with the exit code. RunTestHost looks for the program in the caller's own
 * directory and, while it waits, keeps emptying the pipe, since a child blocked on a full pipe
 * would not end. A failed start comes back as an "error ..." line with started still false. The
 * small text functions build the command line and let callers compare the output.
 */
#include "core/stdafx.h"

#include "tools/testhost/hostprocess.h"

#include <shellapi.h>

#include "util/handleguard.h"

std::wstring QuoteArgument(const std::wstring& arg) {
  // An empty argument must get its quotes, or it would vanish from the command line and shift the
  // ones after it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
  return out;
}

std::wstring ExecutableDirectory() {
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
  std::wstring text(path, length);
  size_t slash = text.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : text.substr(0, slash);
}

std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(output.substr(at, end - at));
  }
  // A last line without "\n" still counts: "a\nb" gives two lines, and so does "a\nb\n".
  if (at < output.size()) lines.push_back(output.substr(at));
  return lines;
}

TestHostResult RunTestHost(const std::vector<std::wstring>& args, DWORD timeoutMs) {
  TestHostResult result;
  std::wstring program = ExecutableDirectory() + L"\\testhost.exe";
  std::wstring commandLine = QuoteArgument(program);
  for (const std::wstring& arg : args) commandLine += L" " + QuoteArgument(arg);

  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle readEnd, writeEnd;
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) {
    result.output = "error CreatePipe " + std::to_string(GetLastError()) + "\n";
    return result;
  }
  // The child inherits all inheritable handles, and it needs only the write end.
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into the command line, so it gets a buffer of its own with a
  // terminating null.
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');
  // Wine now and then fails a start with ERROR_INTERNAL_ERROR while the machine is busy; a second start works.
  BOOL created = FALSE;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    if (attempt > 0) Sleep(200);
    created = CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info);
    if (!created && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!created) {
    result.output = "error CreateProcessW " + std::to_string(GetLastError()) + "\n";
    return result;
  }
  result.started = true;
  ScopedHandle process(info.hProcess), thread(info.hThread);
  // Only the child may hold the write end now, so the reads below end when it exits.
  writeEnd.reset();

  // Reads only what is there, so that a child that hangs cannot block us beyond the timeout.
  auto drain = [&] {
    char buffer[4096];
    DWORD available = 0, got = 0;
    while (PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(readEnd.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      result.output.append(buffer, got);
    }
  };
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // Waiting in slices of 20 ms lets the pipe be emptied in between and the deadline be checked.
  while (WaitForSingleObject(process.get(), 20) == WAIT_TIMEOUT) {
    drain();
    if (GetTickCount64() >= deadline) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      result.output += "error timeout\n";
      break;
    }
  }
  // Picks up what the child wrote between the last drain and its end.
  drain();
  GetExitCodeProcess(process.get(), &result.exitCode);
  return result;
}
