// The detached thread that delivers one command's messages to the application.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/commands/messages.h"

#include <cstdint>
#include <memory>
#include <string>

// File name of the application inside its "InstallLocation".
constexpr const wchar_t* kApplicationFileName = L"Tollarin Pemrick.exe";
// After starting the application: how often to look for its pipe and how long to keep looking. Once the
// pipe is open, the same limit bounds the whole conversation, looked at as often.
constexpr uint32_t kAnnouncePollMs = 100;
constexpr uint64_t kAnnounceWaitMs = 30000;

// The thread body. With an empty pipeName (per-user scope, application not running) it starts the
// application (no arguments: its quoted path is the command line) from the per-user "InstallLocation" and
// waits for its pipe. It then opens the pipe, sets message read mode and writes each message with one
// WriteFile; a write still pending when kAnnounceWaitMs have passed since the pipe opened is cancelled and
// the rest given up. Nothing is read back, reported or logged; the queue is freed when it ends, whatever
// happened.
void CommandSenderThread(std::wstring pipeName, std::unique_ptr<CommandQueue> queue);

// Test seams. The clock that bounds the wait for the pipe and the conversation (GetTickCount64 unless
// replaced), and the function that starts the sender thread (a detached std::thread unless replaced; a
// replacement may throw as std::thread does). Each setter returns the previous function; null restores the
// default.
using MillisecondClock = uint64_t (*)();
MillisecondClock SetSenderClock(MillisecondClock clock);
using SenderThreadStarter = void (*)(std::wstring pipeName, std::unique_ptr<CommandQueue> queue);
SenderThreadStarter SetSenderThreadStarter(SenderThreadStarter starter);
// Starts the sender thread through the current starter.
void StartSenderThread(std::wstring pipeName, std::unique_ptr<CommandQueue> queue);
