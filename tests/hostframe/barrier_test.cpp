/*
 * Runs bodies that return or throw through the exception barriers and checks the status each
 * barrier gives back. One table holds both expected results per body, and each body in it is run
 * twice, once per barrier.
 */
#include "core/stdafx.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "shellext/host/exceptionbarrier.h"

namespace {

struct BarrierCase {
  const char* name;
  std::function<HRESULT()> body;
  HRESULT general;    // through ComBarrier
  HRESULT okOrFalse;  // through ComBarrierOkOrFalse
};

// A status that a body returns itself passes both barriers unchanged, E_INVALIDARG included; only
// an escaping exception is translated.
const std::vector<BarrierCase>& BarrierCases() {
  static const std::vector<BarrierCase> cases = {
      {"returns S_OK", [] { return S_OK; }, S_OK, S_OK},
      {"returns its own failure", [] { return E_INVALIDARG; }, E_INVALIDARG, E_INVALIDARG},
      {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, S_FALSE},
      {"vector beyond max_size", []() -> HRESULT {
         std::vector<int> v;
         // Throws std::length_error before allocating, so the row expects the general E_FAIL and
         // not the E_OUTOFMEMORY of bad_alloc.
         v.reserve(v.max_size() + 1);
         return S_OK;
       }, E_FAIL, S_FALSE},
      {"system_error", []() -> HRESULT { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       E_FAIL, S_FALSE},
      {"not a std::exception", []() -> HRESULT { throw 7; }, E_FAIL, S_FALSE},
  };
  return cases;
}

TEST(ExceptionBarrier, TurnsEscapingExceptionsIntoStatuses) {
  for (const BarrierCase& c : BarrierCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.general, ComBarrier(c.body));
    EXPECT_EQ(c.okOrFalse, ComBarrierOkOrFalse(c.body));
  }
}

TEST(ExceptionBarrier, SwallowExceptionsReportsWhetherOneWasCaught) {
  int ran = 0;
  EXPECT_TRUE(SwallowExceptions([&] { ++ran; }));
  EXPECT_FALSE(SwallowExceptions([&] {
    // Counted before the throw, so the 2 at the end proves that both bodies ran.
    ++ran;
    throw std::runtime_error("x");
  }));
  EXPECT_EQ(2, ran);
}

}  // namespace
