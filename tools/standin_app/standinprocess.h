// Starting, watching and ending stand-in application processes, for the tests and the benchmark.
#pragma once

#include "core/stdafx.h"

#include "tools/standin_app/standinrecord.h"
#include "util/handleguard.h"

#include <string>
#include <vector>

// One stand-in application process (standin_app.exe beside the calling program) with a record file of its
// own. The destructor ends it if it still runs, so no test leaves one behind.
class StandIn {
 public:
  // Starts it with args plus "--record=" its record file; Ok() tells whether it runs.
  explicit StandIn(const std::vector<std::wstring>& args);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool Ok() const { return process_.valid(); }
  // Waits (at most timeoutMs) until the mutex of its scope exists.
  bool WaitAnnounced(bool service, DWORD timeoutMs = 30000) const;
  // Waits (at most timeoutMs) for it to end by itself; true when it did.
  bool WaitExit(DWORD timeoutMs = 30000) const;
  StandInRecord Record() const;

 private:
  std::wstring recordPath_;
  ScopedHandle process_;
};

// The record at path, read while its writer may still run.
StandInRecord ReadStandInRecord(const std::wstring& path);
// Ends the process with that id (if it still runs) after at most waitMs of waiting for it to end itself.
void EndProcessById(DWORD processId, DWORD waitMs);
// Waits at most timeoutMs until the named mutex exists.
bool WaitForMutex(const wchar_t* name, DWORD timeoutMs);
// The stand-in program beside the calling program.
std::wstring StandInProgram();
