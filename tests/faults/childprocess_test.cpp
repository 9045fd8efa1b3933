// Starting test children: a start that the loader failed before the child ran is tried again, up to three
// times; other failures are not.
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/childprocess.h"
#include "tests/common/faultinject.h"
#include "util/handleguard.h"

namespace {

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

TEST(ChildProcessTest, OnlyAStartTheLoaderFailedIsTriedAgain) {
  const struct {
    const char* name;
    Fault fault;
    bool started;
    int calls;     // starts made
    DWORD error;   // when not started
  } cases[] = {
      {"loader fails once", Fault("CreateProcessW", ERROR_INTERNAL_ERROR), true, 2, 0},
      {"loader fails twice", Fault("CreateProcessW", ERROR_INTERNAL_ERROR).Times(2), true, 3, 0},
      {"loader fails every time", Fault("CreateProcessW", ERROR_INTERNAL_ERROR).Times(Fault::kEveryCall), false, 3,
       ERROR_INTERNAL_ERROR},
      {"program missing", Fault("CreateProcessW", ERROR_FILE_NOT_FOUND), false, 1, ERROR_FILE_NOT_FOUND},
  };
  const std::wstring program = ThisProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child;
    DWORD error = 0;
    bool started;
    int calls;
    {
      ScopedFault fault(c.fault);
      ASSERT_TRUE(fault.Installed());
      // The child lists no test and ends at once.
      started = StartChildProcess(program, L"\"" + program + L"\" --gtest_filter=NoSuchTest.None", &child, &error);
      calls = fault.Calls();
    }
    EXPECT_EQ(c.started, started);
    EXPECT_EQ(c.calls, calls);
    if (started) {
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.process.get(), 30000));
    } else {
      EXPECT_EQ(c.error, error);
    }
  }
}

}  // namespace
