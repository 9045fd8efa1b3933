// Times what InvokeCommand waits for: SendCommand with the application absent and with the stand-in
// application serving, beside a bare std::thread start and detach. Prints the median over several rounds of
// the mean time per call, and each figure's ratio to the bare thread start.
//   command_bench [calls per round] [rounds]
#include "core/stdafx.h"

#include "shellext/contextmenu/commands/installscope.h"
#include "shellext/contextmenu/commands/sendcommand.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/drophandle.h"
#include "tools/standin_app/standinprocess.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

uint32_t LiveObjects() { return *static_cast<volatile uint32_t*>(&ObjectCount); }

// Waits until every sender thread has ended, so one round's threads do not slow the next.
void WaitForSenders(uint32_t baseline) {
  const ULONGLONG end = GetTickCount64() + 10000;
  while (LiveObjects() != baseline && GetTickCount64() < end) Sleep(0);
}

std::atomic<uint32_t> noopsDone{0};
void Noop() { ++noopsDone; }

// Median over rounds of the mean microseconds per call. Each call is timed alone and settle runs, untimed,
// after it, so no thread of an earlier call competes with the one being timed (a user invokes one command
// at a time).
double MedianMicroseconds(int calls, int rounds, const std::function<void()>& call, const std::function<void()>& settle) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> means;
  for (int round = 0; round < rounds; ++round) {
    LONGLONG ticks = 0;
    for (int i = 0; i < calls; ++i) {
      LARGE_INTEGER a, b;
      QueryPerformanceCounter(&a);
      call();
      QueryPerformanceCounter(&b);
      ticks += b.QuadPart - a.QuadPart;
      settle();
    }
    means.push_back(1e6 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart) / calls);
  }
  std::sort(means.begin(), means.end());
  return means[means.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int calls = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100;
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
  std::printf("command_bench: %d-bit build, %d calls per round, median of %d rounds\n",
              static_cast<int>(8 * sizeof(void*)), calls, rounds);

  const uint32_t baseline = LiveObjects();
  DropHandle drop({L"C:\\Users\\me\\Pemrick\\docs\\report.txt"});
  auto send = [&] { SendCommand(1, drop.get(), CommandAction::Download); };
  auto settle = [&] { WaitForSenders(baseline); };

  uint32_t noopsStarted = 0;
  const double bare = MedianMicroseconds(
      calls, rounds,
      [&] {
        std::thread(Noop).detach();
        ++noopsStarted;
      },
      [&] {
        const ULONGLONG end = GetTickCount64() + 10000;
        while (noopsDone.load() != noopsStarted && GetTickCount64() < end) Sleep(0);
      });

  // Absent, scope undecided: no pipe is announced, so nothing is built and no thread starts.
  SetInstallScope(InstallScope::Unknown);
  const double absentUnknown = MedianMicroseconds(calls, rounds, send, settle);
  // Absent, per-user installation: the thread starts and gives up (no application to start).
  SetInstallScope(InstallScope::User);
  const double absentUser = MedianMicroseconds(calls, rounds, send, settle);

  double serving = -1;
  {
    StandIn app({L"--lifetime-ms=120000"});
    if (app.WaitAnnounced(false)) {
      SetInstallScope(InstallScope::Unknown);
      serving = MedianMicroseconds(calls, rounds, send, settle);
    }
  }
  SetInstallScope(InstallScope::Unknown);

  std::printf("%-52s %9.1f us\n", "bare std::thread start + detach", bare);
  std::printf("%-52s %9.1f us  ratio %.2f\n", "SendCommand, application absent, scope undecided", absentUnknown,
              absentUnknown / bare);
  std::printf("%-52s %9.1f us  ratio %.2f\n", "SendCommand, application absent, per-user scope", absentUser,
              absentUser / bare);
  if (serving < 0) {
    std::printf("SendCommand, application serving: the stand-in did not announce\n");
    return 1;
  }
  std::printf("%-52s %9.1f us  ratio %.2f\n", "SendCommand, application serving", serving, serving / bare);
  return 0;
}
