// Failure injection for tests: makes a chosen Win32 call fail on its n-th call with a chosen error, so that
// recovery paths Wine never reaches (a full disk, a replacement that stops half-way, an open refused for
// access) run in every build.
//
// It works by redirecting the import slots of one module (tests/common/importpatch.h). The code under test is
// linked statically into the test program, so the default module is the program itself; the libraries that
// ship are never touched. Calls made by other modules, and calls through GetProcAddress, are not seen.
//
//   // The next ReplaceFileW fails with ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
//   ScopedFault fault(Fault("ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2));
//   // The second CreateFileW whose path contains ".log" fails with ERROR_ACCESS_DENIED, and the one after it:
//   ScopedFault open(Fault("CreateFileW", ERROR_ACCESS_DENIED).OnCall(2).Times(2).OnPath(L".log"));
//   // The next WriteFile writes 3 bytes and reports success:
//   ScopedFault shortWrite(Fault::ShortWrite(3));
//   // The next WriteFile writes 7 bytes and reports success, the one after it fails with ERROR_DISK_FULL:
//   ScopedFault torn(Fault::TornWrite(7, ERROR_DISK_FULL));
//   // Leave the state Windows leaves behind, then fail: the target moved to the backup name first.
//   ScopedFault halfWay(Fault("ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2).Before([&] {
//     MoveFileW(target, backup);
//   }));
//   ...
//   EXPECT_EQ(1, fault.Failed());  // the failure was reached: a fault that never fires proves nothing
//
// Counting starts when the fault is armed and covers only the calls that match its path filter. A failing
// call does not reach the system: it sets the error (SetLastError, or the return value for the registry
// functions, which report their error that way) and returns the function's failure value. Failed() and Calls()
// tell what happened.
//
// The functions a fault may name: CreateFileW, WriteFile, ReadFile, FlushFileBuffers, SetFilePointerEx,
// GetFileInformationByHandle, GetFileAttributesW, GetFileAttributesExW, SetFileAttributesW, DeleteFileW,
// MoveFileW, MoveFileExW, CopyFileW, ReplaceFileW, CreateDirectoryW, RemoveDirectoryW, RegOpenKeyExW,
// RegQueryValueExW, CreateProcessW (its path is the application name). Another one needs a hook and a row in
// faultinject.cpp; naming one without a row ends the test program with a message.
//
// Rules: one fault per function at a time (several functions may be armed at once); arm and disarm while no
// other thread of the program makes the redirected call; the calls of the Before action and of other faults'
// actions are never counted or failed.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// What to fail. Copyable; chain the setters on a temporary.
struct Fault {
  // Fails function (by its exported name, e.g. "CreateFileW") with error.
  Fault(const char* function, DWORD error) : function(function), error(error) {}

  // A WriteFile that writes only the first bytes of its buffer and reports success with that count, as a write
  // onto a nearly full volume may.
  static Fault ShortWrite(uint32_t bytes) {
    Fault fault("WriteFile", ERROR_SUCCESS);
    fault.shortWriteBytes = static_cast<int64_t>(bytes);
    return fault;
  }
  // A line torn by a filling disk: a WriteFile that writes only the first bytes and reports success, then one
  // (the completion of the rest) that fails with error; later writes succeed.
  static Fault TornWrite(uint32_t bytes, DWORD error) {
    Fault fault = ShortWrite(bytes);
    fault.error = error;
    fault.times = 2;
    fault.shortWrites = 1;
    return fault;
  }

  // The first call that fails is the nth matching call after arming (1 = the next one).
  Fault& OnCall(int nth) {
    this->nth = nth;
    return *this;
  }
  // How many matching calls fail from then on, one after the other; kEveryCall: all of them.
  static constexpr int kEveryCall = -1;
  Fault& Times(int count) {
    times = count;
    return *this;
  }
  // Only calls whose path argument (any of them, for a two-path call such as CopyFileW) contains this text,
  // compared without regard to letter case, are counted. For the registry functions the subkey
  // (RegOpenKeyExW) or the value name (RegQueryValueExW) stands for the path. Calls without a path argument
  // (WriteFile, ReadFile, ...) never match a path filter.
  Fault& OnPath(const std::wstring& text) {
    pathContains = text;
    return *this;
  }
  // Runs just before each failing call returns: leaves the side effects a real failure of that call leaves.
  Fault& Before(std::function<void()> effect) {
    before = std::move(effect);
    return *this;
  }

  const char* function;
  DWORD error;
  int nth = 1;
  int times = 1;
  std::wstring pathContains;
  int64_t shortWriteBytes = -1;  // >= 0: WriteFile writes that many bytes instead of failing
  int shortWrites = kEveryCall;   // with shortWriteBytes: how many failing calls write short; the rest fail
  std::function<void()> before;
};

// Arms a fault for its lifetime in module's imports (null: the program itself).
class ScopedFault {
 public:
  explicit ScopedFault(const Fault& fault, HMODULE module = nullptr);
  ~ScopedFault();
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

  // Whether the module imports the function, and so whether the fault can fire at all. A program imports only
  // what the code linked into it calls.
  bool Installed() const { return installed_; }
  // Matching calls seen since arming, failed ones included.
  int Calls() const;
  // Calls that were failed.
  int Failed() const;

 private:
  int slot_;
  bool installed_ = false;
};
