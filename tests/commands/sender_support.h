// Fixtures of the sender thread's tests: queues built by hand (no selection needed), a clock that records
// when it is read, an installed application that is the stand-in, and the process's own handle count.
#pragma once

#include "core/stdafx.h"

#include "shellext/contextmenu/commands/messages.h"
#include "tests/commands/commands_support.h"
#include "tests/common/tempfiles.h"
#include "tools/standin_app/standinprocess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A queue as the menu builds it: one message per path with "action" and "path", the final one with "last" 1.
std::unique_ptr<CommandQueue> PathQueue(uint32_t action, const std::vector<std::wstring>& paths);
// The one Share message over paths.
std::unique_ptr<CommandQueue> ShareQueue(const std::vector<std::wstring>& paths);

// While it lives, the sender's clock answers start, start + step, start + 2 step ... and notes the real
// time (GetTickCount64) of every read.
class RecordingClock {
 public:
  explicit RecordingClock(uint64_t step);
  ~RecordingClock();
  RecordingClock(const RecordingClock&) = delete;
  RecordingClock& operator=(const RecordingClock&) = delete;
  // Real times of the reads so far, in order.
  std::vector<uint64_t> Reads() const;
};
// The gaps between consecutive entries of times.
std::vector<uint64_t> Gaps(const std::vector<uint64_t>& times);
uint64_t Median(std::vector<uint64_t> values);

// A per-user installation whose application is the stand-in: "Tollarin Pemrick.exe" in the folder the
// per-user "InstallLocation" names, told what to do by "standin.args" beside it, recording into one file.
// Whatever it started ends with the object.
class InstalledApplication {
 public:
  InstalledApplication();
  ~InstalledApplication();
  InstalledApplication(const InstalledApplication&) = delete;
  InstalledApplication& operator=(const InstalledApplication&) = delete;

  // Copies the stand-in in and writes its arguments; false when that fails.
  bool Install(const std::vector<std::wstring>& args);
  // The installed program's path.
  std::wstring Program() const;
  StandInRecord Record() const { return ReadStandInRecord(record_); }
  // The record once it has a process id and at least messages messages (or when timeoutMs have passed).
  StandInRecord WaitForRecord(size_t messages, DWORD timeoutMs = 30000) const;
  // Waits for the started application to end by itself (at most waitMs), then ends it, and forgets its
  // record so that the next start is seen afresh.
  void EndStarted(DWORD waitMs);

 private:
  TempTree tree_{L"installed"};
  UninstallEntry entry_{HKEY_CURRENT_USER, 0};
  std::wstring record_;
};

// How many handles this process holds now: GetProcessHandleCount, or under Wine (where that answers 0) the
// handle values that name a live handle.
size_t OwnHandleCount();
