// The boundary between our code and the host process. The libraries throw nothing of their own, but the
// standard library may (allocation, container limits, thread start); an exception that leaves a COM
// method or an exported function ends the host process, Explorer included. Every export and every COM
// method of both libraries whose body can throw runs it through one of these, which turn an escaping
// exception into a status and change nothing else. (Bodies that only count, compare or store a constant,
// such as AddRef, Release, LockServer and GetExtVersion, cannot throw and need none.)
#pragma once

#include "core/stdafx.h"

#include <new>
#include <utility>

// Runs body() and returns its result; onBadAlloc when it throws std::bad_alloc, onOtherFailure when it
// throws anything else.
template <typename Result, typename Body>
Result CallWithBarrier(Result onBadAlloc, Result onOtherFailure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return onBadAlloc;
  } catch (...) {
    return onOtherFailure;
  }
}

// For COM methods and exports returning an HRESULT: E_OUTOFMEMORY for std::bad_alloc, E_FAIL otherwise.
template <typename Body>
HRESULT ComBarrier(Body&& body) noexcept {
  return CallWithBarrier<HRESULT>(E_OUTOFMEMORY, E_FAIL, std::forward<Body>(body));
}

// For methods whose callers accept only S_OK or S_FALSE (IsMemberOf): S_FALSE for any exception.
template <typename Body>
HRESULT ComBarrierOkOrFalse(Body&& body) noexcept {
  return CallWithBarrier<HRESULT>(S_FALSE, S_FALSE, std::forward<Body>(body));
}

// For work with no result that must not fail its caller (destructors, DllMain, diagnostics): runs body()
// and returns false when an exception was swallowed.
template <typename Body>
bool SwallowExceptions(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    return false;
  }
}
