// Times what InvokeCommand waits for: SendCommand with the application absent and with the stand-in
// application serving, beside a bare std::thread start and detach. Prints the median over several rounds of
// the mean time per call, and each figure's ratio to the bare thread start (goal: at most 1.5).
//   command_bench [--calls=N] [--rounds=N]
#include "core/stdafx.h"

#include "shellext/contextmenu/commands/installscope.h"
#include "shellext/contextmenu/commands/sendcommand.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/drophandle.h"
#include "tools/benchsupport/benchtime.h"
#include "tools/standin_app/standinprocess.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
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

// One thing to time: prepare runs before each of its rounds and tidy after it, both off the clock.
struct Side {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> call;
  std::function<void()> settle;
  std::function<void()> tidy;
  std::vector<double> means;  // microseconds per call, one per round
};

// Each call is timed alone and settle runs, untimed, after it, so no thread of an earlier call competes with
// the one being timed (a user invokes one command at a time). The sides take turns to go first.
void RunRounds(std::vector<Side>& sides, int calls, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < sides.size(); ++k) {
      Side& side = sides[(k + static_cast<size_t>(round)) % sides.size()];
      side.prepare();
      double seconds = 0;
      for (int i = 0; i < calls; ++i) {
        seconds += Timed(side.call);
        side.settle();
      }
      side.tidy();
      side.means.push_back(1e6 * seconds / calls);
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int calls = IntArgument(argc, argv, L"--calls=", 100, 1);
  const int rounds = IntArgument(argc, argv, L"--rounds=", 7, 1);
  std::printf("command_bench: %d-bit build, %d calls per round, median of %d rounds; microseconds per call and\n"
              "ratio to the bare thread start\n",
              static_cast<int>(8 * sizeof(void*)), calls, rounds);

  const uint32_t baseline = LiveObjects();
  DropHandle drop({L"C:\\Users\\me\\Pemrick\\docs\\report.txt"});
  auto send = [&] { SendCommand(1, drop.get(), CommandAction::Download); };
  auto settle = [&] { WaitForSenders(baseline); };
  auto nothing = [] {};
  uint32_t noopsStarted = 0;
  std::unique_ptr<StandIn> app;
  bool announced = true;

  std::vector<Side> sides = {
      {"bare std::thread start + detach", nothing,
       [&] {
         std::thread(Noop).detach();
         ++noopsStarted;
       },
       [&] {
         const ULONGLONG end = GetTickCount64() + 10000;
         while (noopsDone.load() != noopsStarted && GetTickCount64() < end) Sleep(0);
       },
       nothing, {}},
      // No pipe is announced, so nothing is built and no thread starts.
      {"SendCommand, application absent, scope undecided", [] { SetInstallScope(InstallScope::Unknown); }, send,
       settle, nothing, {}},
      // The thread starts and gives up: there is no application to start.
      {"SendCommand, application absent, per-user scope", [] { SetInstallScope(InstallScope::User); }, send, settle,
       nothing, {}},
      {"SendCommand, application serving",
       [&] {
         SetInstallScope(InstallScope::Unknown);
         app = std::make_unique<StandIn>(std::vector<std::wstring>{L"--lifetime-ms=120000"});
         announced = announced && app->WaitAnnounced(false);
       },
       send, settle, [&] { app.reset(); }, {}},
  };
  RunRounds(sides, calls, rounds);
  SetInstallScope(InstallScope::Unknown);
  if (!announced) {
    std::printf("the stand-in application did not announce its pipe: no figures\n");
    return 1;
  }

  const double bare = Median(sides[0].means);
  for (const Side& side : sides) {
    const double median = Median(side.means);
    std::printf("%-52s %9.1f us  ratio %.2f\n", side.name, median, median / bare);
  }
  return 0;
}
