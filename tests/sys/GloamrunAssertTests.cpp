// The invariant macro as the test and fuzz builds have it: a kept invariant costs one evaluation
// of its condition, a broken one names its place, condition and reason on stderr and aborts.
#include "sys/GloamrunAssert.h"

#include <gtest/gtest.h>

namespace {

TEST(GloamrunAssertTest, AKeptInvariantEvaluatesItsConditionOnce) {
    int evaluations = 0;
    GLOAMRUN_ASSERT(++evaluations == 1, "the condition runs once");
    EXPECT_EQ(evaluations, 1);
}

TEST(GloamrunAssertDeathTest, ABrokenInvariantReportsWhereAndWhyAndAborts) {
    const int entries = 3;
    EXPECT_DEATH(
        GLOAMRUN_ASSERT(entries == 4, "every entry is counted"),
        "GloamrunAssertTests\\.cpp:[0-9]+: invariant failed: entries == 4 \\(every entry is counted\\)");
}

} // namespace
