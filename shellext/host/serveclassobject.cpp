#include "core/stdafx.h"

#include <cstring>

#include "shellext/host/classfactory.h"
#include "shellext/host/logger.h"
#include "shellext/host/moduleglobals.h"
#include "shellext/host/onetimestep.h"
#include "util/critsec.h"

namespace {

// The first-call flag. It counts as set only once the step has completed, and callers that arrive while
// it runs wait for it: a flag set before the work would let a second thread go on with ModulePath still
// being written.
OneTimeStep FirstCall;

}  // namespace

void RunFirstCallStep() {
  FirstCall.Run([] {
    if (ModulePath.empty()) ModulePath = ReadModuleFileName(ModuleInstance);
    CriticalSectionGuard guard(&LoggerLock);
    if (LoggerInstance == nullptr) {
      Logger* logger = nullptr;
      try {
        logger = new Logger();
      } catch (...) {
        // The constructor registers itself before it can fail; a logger that never finished must not stay
        // registered. The step then counts as not done, and the next call tries again.
        LoggerInstance = nullptr;
        throw;
      }
      LoggerInstance = logger;
    }
  });
}

HRESULT ServeClassObject(const ClassRow* rows, size_t rowCount, REFCLSID rclsid, REFIID riid, void** ppv) {
  HRESULT hr = ComBarrier([&]() -> HRESULT {
    RunFirstCallStep();
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (size_t i = 0; i < rowCount; ++i) {
      if (std::memcmp(&rows[i].clsid, &rclsid, sizeof(GUID)) == 0) return rows[i].makeFactory(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  });
  if (FAILED(hr) && ppv != nullptr) *ppv = nullptr;
  return hr;
}
