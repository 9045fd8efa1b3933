#include "core/stdafx.h"

#include "tests/common/gdipluswatch.h"

#include <objidl.h>

#include <gdiplus.h>

#include <atomic>

namespace {

std::atomic<int> startups{0};
std::atomic<int> shutdowns{0};
std::atomic<int> running{0};
std::atomic<int> mostRunning{0};
decltype(&Gdiplus::GdiplusStartup) realStartup = nullptr;
decltype(&Gdiplus::GdiplusShutdown) realShutdown = nullptr;

Gdiplus::Status WINAPI CountingStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                       Gdiplus::GdiplusStartupOutput* output) {
  ++startups;
  const int now = ++running;
  int most = mostRunning.load();
  while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
  }
  return realStartup(token, input, output);
}

VOID WINAPI CountingShutdown(ULONG_PTR token) {
  ++shutdowns;
  --running;
  realShutdown(token);
}

}  // namespace

GdiplusWatch::GdiplusWatch(HMODULE module)
    : startupHook_(module, "GdiplusStartup", &CountingStartup, &Gdiplus::GdiplusStartup),
      shutdownHook_(module, "GdiplusShutdown", &CountingShutdown, &Gdiplus::GdiplusShutdown) {
  startups = 0;
  shutdowns = 0;
  running = 0;
  mostRunning = 0;
  realStartup = startupHook_.Original<decltype(&Gdiplus::GdiplusStartup)>();
  realShutdown = shutdownHook_.Original<decltype(&Gdiplus::GdiplusShutdown)>();
}

int GdiplusWatch::Startups() const { return startups.load(); }
int GdiplusWatch::Shutdowns() const { return shutdowns.load(); }
int GdiplusWatch::Running() const { return running.load(); }
int GdiplusWatch::MostRunning() const { return mostRunning.load(); }
