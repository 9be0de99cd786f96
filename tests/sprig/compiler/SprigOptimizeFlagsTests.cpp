// Reading the optimise flags from the preference text.
#include "sprig/compiler/SprigOptimizeFlags.h"

#include <gtest/gtest.h>

using namespace Sprig;

namespace {

// Each letter adds its flag and repeats add nothing. "1" and "*" set every flag and "0" clears
// what came before, so "j0s" gives OptimizeSetLocal alone. Other characters and upper case are
// skipped, and absent text means every flag.
TEST(OptimizeFlags, PreferenceText) {
    struct Case {
        const char* text;
        uint32_t flags;
    };
    const Case cases[] = {
        {nullptr, OptimizeAll},
        {"", 0},
        {"0", 0},
        {"1", OptimizeAll},
        {"*", OptimizeAll},
        {"j", OptimizeJumps},
        {"s", OptimizeSetLocal},
        {"i", OptimizeAddLocal},
        {"n", OptimizeNegatedJump},
        {"c", OptimizeConstantIndex},
        {"d", OptimizeConstantCondition},
        {"jsincd", 0x3F},
        {"jj", OptimizeJumps},
        {"j, s", OptimizeJumps | OptimizeSetLocal},
        {"J", 0},
        {"all", 0},
        {"j0s", OptimizeSetLocal},
        {"s1", OptimizeAll},
        {"*0", 0},
        {"no", OptimizeNegatedJump},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text != nullptr ? test.text : "(absent)");
        // Each case starts from "0" so no flags carry over from the case before.
        setOptimizeFlagsFromText("0");
        setOptimizeFlagsFromText(test.text);
        EXPECT_EQ(optimizeFlags(), test.flags);
    }
    // Absent text puts every flag back for whatever runs afterwards.
    setOptimizeFlagsFromText(nullptr);
}

} // namespace
