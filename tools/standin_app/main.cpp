// standin_app: stands in for the synchronisation application in tests. It announces the command pipe with its
// named mutex, serves the pipe in message mode and writes every message it receives, byte for byte, to a record
// file (tools/standin_app/standinrecord.h). It always ends: after the messages or clients it was told to wait
// for, or at the latest when its lifetime is over.
#include "shellext/contextmenu/commands/pipename.h"
#include "tools/standin_app/options.h"
#include "tools/testhost/hostprocess.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every entry goes out with one WriteFile under the lock, so a reader never sees half of one; the process
// ends only while holding the lock.
class Recorder {
 public:
  explicit Recorder(const std::wstring& path) {
    if (!path.empty()) {
      file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  void Write(char kind, uint32_t id, const std::string& bytes = std::string()) {
    std::string entry(9, '\0');
    entry[0] = kind;
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) {
      entry[1 + i] = static_cast<char>((id >> (8 * i)) & 0xFF);
      entry[5 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    entry += bytes;
    std::lock_guard<std::mutex> hold(lock_);
    if (file_ == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file_, entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
  }
  [[noreturn]] void EndProcess() {
    lock_.lock();
    if (file_ != INVALID_HANDLE_VALUE) FlushFileBuffers(file_);
    ExitProcess(0);
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::mutex lock_;
};

// What the pipe holds for us before a client's writes have to wait.
constexpr DWORD kInBufferBytes = 64 * 1024;

struct Server {
  StandInOptions options;
  Recorder* recorder = nullptr;
  HANDLE stop = nullptr;  // set when an exit condition is met
  std::atomic<uint32_t> messages{0};
  std::atomic<uint32_t> ended{0};
  std::atomic<uint32_t> nextConnection{1};
};

HANDLE CreateInstance(const StandInOptions& options, const wchar_t* name, DWORD maxInstances) {
  const DWORD type =
      options.byteMode ? PIPE_TYPE_BYTE | PIPE_READMODE_BYTE : PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
  return CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                          type | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, maxInstances, 0, kInBufferBytes, 0, nullptr);
}

// How far this server may act as its client: the impersonation level of the client's token as the pipe
// hands it over ("error N" when it cannot be had).
std::string ImpersonationLevel(HANDLE pipe) {
  if (!ImpersonateNamedPipeClient(pipe)) return "error " + std::to_string(GetLastError());
  std::string level;
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    SECURITY_IMPERSONATION_LEVEL value = SecurityAnonymous;
    DWORD size = 0;
    level = GetTokenInformation(token, TokenImpersonationLevel, &value, sizeof value, &size)
                ? std::to_string(static_cast<int>(value))
                : "error " + std::to_string(GetLastError());
    CloseHandle(token);
  } else {
    level = "error " + std::to_string(GetLastError());
  }
  RevertToSelf();
  return level;
}

// Reads one client's messages until it goes away.
void ServeClient(Server& server, HANDLE pipe) {
  const uint32_t id = server.nextConnection++;
  server.recorder->Write('C', id);
  if (!server.options.read) {
    // Holds the client's writes until we end, as a hung application would.
    WaitForSingleObject(server.stop, INFINITE);
    return;
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string message;
  std::vector<char> chunk(64 * 1024);
  bool reported = false;
  for (;;) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    DWORD got = 0;
    BOOL ok = ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), nullptr, &overlapped);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // An overlapped read's count is GetOverlappedResult's, also when ReadFile ended at once (a part of a long
    // message comes back as ERROR_MORE_DATA without ever pending).
    if (ok || error == ERROR_IO_PENDING || error == ERROR_MORE_DATA) {
      ok = GetOverlappedResult(pipe, &overlapped, &got, TRUE);
      error = ok ? ERROR_SUCCESS : GetLastError();
    }
    if (ok || error == ERROR_MORE_DATA) message.append(chunk.data(), got);
    if (error == ERROR_MORE_DATA) continue;
    if (!ok) break;
    server.recorder->Write('M', id, message);
    message.clear();
    if (server.options.reportImpersonation && !reported) {
      server.recorder->Write('I', id, ImpersonationLevel(pipe));
      reported = true;
    }
    const uint32_t seen = ++server.messages;
    if (server.options.exitAfterMessages != 0 && seen >= server.options.exitAfterMessages) SetEvent(server.stop);
  }
  server.recorder->Write('E', id);
  CloseHandle(event);
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
  const uint32_t gone = ++server.ended;
  if (server.options.exitAfterConnections != 0 && gone >= server.options.exitAfterConnections) SetEvent(server.stop);
}

// Keeps one instance listening at all times, so clients that come together are all served.
void ServeUntil(Server& server, const wchar_t* name, HANDLE instance, ULONGLONG deadline) {
  HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  while (instance != INVALID_HANDLE_VALUE) {
    OVERLAPPED overlapped = {};
    overlapped.hEvent = connected;
    ResetEvent(connected);
    bool ready = ConnectNamedPipe(instance, &overlapped) != FALSE;
    const DWORD error = ready ? ERROR_SUCCESS : GetLastError();
    // A client that came and went before we looked still counts as a connection.
    if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) ready = true;
    if (!ready && error == ERROR_IO_PENDING) {
      const ULONGLONG now = GetTickCount64();
      const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
      HANDLE waits[] = {connected, server.stop};
      if (WaitForMultipleObjects(2, waits, FALSE, left) != WAIT_OBJECT_0) return;
      DWORD unused = 0;
      ready = GetOverlappedResult(instance, &overlapped, &unused, FALSE) != FALSE ||
              GetLastError() == ERROR_NO_DATA;
    }
    if (!ready) return;
    std::thread(ServeClient, std::ref(server), instance).detach();
    instance = CreateInstance(server.options, name, PIPE_UNLIMITED_INSTANCES);
  }
}

void WaitUntil(HANDLE stop, ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  WaitForSingleObject(stop, now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  // Started as the application is, with no arguments, it reads them from its file. Words that are no
  // options are pieces of its own path, split by a start that did not quote it: the file still says what
  // to do, and the record shows the split.
  if (args.empty() || args[0].rfind(L"--", 0) != 0) args = ReadArgumentsFile();
  StandInOptions options;
  std::wstring error;
  if (!ParseStandInOptions(args, options, error)) {
    std::fwprintf(stderr, L"standin_app: %ls\n", error.c_str());
    return 2;
  }
  const ULONGLONG deadline = GetTickCount64() + options.lifetimeMs;

  Recorder recorder(options.record);
  Server server;
  server.options = options;
  server.recorder = &recorder;
  server.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  recorder.Write('S', GetCurrentProcessId());
  recorder.Write('L', 0, ToUtf8(GetCommandLineW()));
  std::string vector;
  for (int i = 0; i < argc; ++i) vector += ToUtf8(argv[i]) + '\0';
  recorder.Write('V', argc, vector);

  if (options.announce) {
    WaitUntil(server.stop, GetTickCount64() + options.announceDelayMs);
    const wchar_t* pipeName = options.service ? kServicePipe : kUserPipe;
    HANDLE instance = INVALID_HANDLE_VALUE;
    if (options.serve && options.busy) {
      // The only instance there may be, taken by ourselves as its client (and held until we end).
      instance = CreateInstance(options, pipeName, 1);
      CreateFileW(pipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    } else if (options.serve) {
      instance = CreateInstance(options, pipeName, PIPE_UNLIMITED_INSTANCES);
    }
    // The pipe exists before its mutex announces it.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, options.service ? kServicePipeMutex : kUserPipeMutex);
    if (mutex == nullptr) {
      std::fwprintf(stderr, L"standin_app: cannot create the mutex (%lu)\n", GetLastError());
      recorder.EndProcess();
    }
    if (options.serve && !options.busy) ServeUntil(server, pipeName, instance, deadline);
  }
  WaitUntil(server.stop, deadline);
  recorder.EndProcess();
}
