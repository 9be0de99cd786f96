// The invariant macro as the release build has it: this unit is compiled with NDEBUG, where the
// macro must neither evaluate its condition nor stop the program.
#include <gtest/gtest.h>

#ifndef NDEBUG
#define NDEBUG
#endif
#include "sys/GloamrunAssert.h"

namespace {

TEST(GloamrunAssertReleaseTest, TheConditionIsNotEvaluated) {
    int evaluations = 0;
    GLOAMRUN_ASSERT(++evaluations == 2, "never checked in release");
    EXPECT_EQ(evaluations, 0);
}

} // namespace
