#include "core/stdafx.h"

#include <gtest/gtest.h>

TEST(FatalAssertTest, PrintsSourceLineAndVersionThenEndsProcess) {
  // 0x2060003 is 33947651; the message goes to stderr and the process ends without unwinding.
  EXPECT_EXIT(FatalAssert("core\\stdafx", 459), ::testing::ExitedWithCode(3),
              "\nassert failed core\\\\stdafx:459 \\(33947651\\)\n");
}

TEST(FatalAssertTest, MacroFiresOnlyOnFalseCondition) {
  PEMRICK_ASSERT(1 + 1 == 2, "util\\utilexternal", 315);
  EXPECT_EXIT(PEMRICK_ASSERT(1 + 1 == 3, "util\\utilexternal", 315), ::testing::ExitedWithCode(3),
              "assert failed util\\\\utilexternal:315");
}
