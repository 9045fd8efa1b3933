#include "shellext/contextmenu/commands/senderthread.h"

#include "bencode/bytebuffer.h"
#include "shellext/contextmenu/commands/installlocation.h"
#include "shellext/contextmenu/commands/pipename.h"
#include "shellext/host/exceptionbarrier.h"
#include "shellext/host/refcounted.h"
#include "util/handleguard.h"

#include <atomic>
#include <thread>
#include <utility>

namespace {

uint64_t TickClock() { return GetTickCount64(); }

void StartDetached(std::wstring pipeName, std::unique_ptr<CommandQueue> queue) {
  // The arguments are moved into the thread's state first: if the start fails, that state frees them.
  std::thread(CommandSenderThread, std::move(pipeName), std::move(queue)).detach();
}

std::atomic<MillisecondClock> senderClock{&TickClock};
std::atomic<SenderThreadStarter> senderStarter{&StartDetached};

// Starts the per-user application from its "InstallLocation"; false when it cannot be started.
bool StartApplication() {
  const std::wstring location = GetInstallLocation(HKEY_CURRENT_USER);
  // Without a location the path would fall to the root of whatever drive the host process happens to be
  // on: start nothing rather than a program nobody installed there.
  if (location.empty()) return false;
  const std::wstring exe = location + L"\\" + kApplicationFileName;
  const DWORD attributes = GetFileAttributesW(exe.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Started without arguments: its own quoted path as the whole command line. Left null, Windows would take
  // the unquoted name, and the blank in the file name would split it into two arguments.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Looks for the per-user pipe every kAnnouncePollMs until kAnnounceWaitMs have passed on a clock that is
// never set back; empty when it does not appear.
std::wstring WaitForUserPipe() {
  const MillisecondClock clock = senderClock.load();
  const uint64_t start = clock();
  for (;;) {
    Sleep(kAnnouncePollMs);
    std::wstring pipe = GetCommandPipeName(InstallScope::User);
    if (!pipe.empty()) return pipe;
    if (clock() - start >= kAnnounceWaitMs) return std::wstring();
  }
}

// One message as one pipe message. False when the conversation's time ran out first: the write is then
// cancelled and the caller gives up. A write that fails counts as done; the next message follows.
bool WriteMessage(HANDLE pipe, HANDLE event, const ByteBuffer& bytes, MillisecondClock clock, uint64_t opened) {
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event;
  ResetEvent(event);
  if (WriteFile(pipe, bytes.data, static_cast<DWORD>(bytes.length), nullptr, &overlapped)) return true;
  if (GetLastError() != ERROR_IO_PENDING) return true;
  // The limit is looked at on the sender's clock at every poll, so it holds whatever the clock is.
  DWORD written = 0;
  for (;;) {
    const DWORD waited = WaitForSingleObject(event, kAnnouncePollMs);
    if (waited == WAIT_OBJECT_0) {
      GetOverlappedResult(pipe, &overlapped, &written, FALSE);
      return true;
    }
    if (waited != WAIT_TIMEOUT || clock() - opened >= kAnnounceWaitMs) {
      CancelIoEx(pipe, &overlapped);
      // The write must be over before its OVERLAPPED and buffer go away, cancelled or not.
      GetOverlappedResult(pipe, &overlapped, &written, TRUE);
      return false;
    }
  }
}

void Deliver(std::wstring& pipeName, const CommandQueue& queue) {
  if (pipeName.empty()) {
    if (!StartApplication()) return;
    pipeName = WaitForUserPipe();
    if (pipeName.empty()) return;
  }
  // Identification level only: whatever process serves this name may learn who we are, never act as us.
  // Overlapped, so that a server which never reads cannot hold this thread beyond the limit.
  ScopedHandle pipe(CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!pipe) return;  // busy, gone or denied: no retry
  const MillisecondClock clock = senderClock.load();
  const uint64_t opened = clock();
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return;
  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return;
  for (const auto& message : queue) {
    ByteBuffer bytes;
    bytes.Reserve(4096, 1);
    BencEntity::Serialize(bytes, *message);
    // A message too long for one WriteFile is left out rather than sent cut.
    if (bytes.length == 0 || bytes.length > MAXDWORD) continue;
    if (!WriteMessage(pipe.get(), event.get(), bytes, clock, opened)) return;
  }
}

}  // namespace

void CommandSenderThread(std::wstring pipeName, std::unique_ptr<CommandQueue> queue) {
  // Counted while it runs; declared first so the messages and the name are freed before it goes.
  RefCountedObject alive;
  std::wstring name = std::move(pipeName);
  std::unique_ptr<CommandQueue> messages = std::move(queue);
  // An exception escaping a thread ends the host process: a failure here only ends the command.
  SwallowExceptions([&] {
    if (messages) Deliver(name, *messages);
  });
}

MillisecondClock SetSenderClock(MillisecondClock clock) { return senderClock.exchange(clock ? clock : &TickClock); }

SenderThreadStarter SetSenderThreadStarter(SenderThreadStarter starter) {
  return senderStarter.exchange(starter ? starter : &StartDetached);
}

void StartSenderThread(std::wstring pipeName, std::unique_ptr<CommandQueue> queue) {
  senderStarter.load()(std::move(pipeName), std::move(queue));
}
