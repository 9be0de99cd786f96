// The version string before and after it is set, and the build number beside it.
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs in a fresh process, so no earlier test can have set the version.
TEST(PuxVersionDeathTest, IsZeroUntilSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool unset = std::strcmp(PuxVersionString()->cString(), "0.0.0") == 0 && PuxBuildNumber() == 0;
            std::exit(unset ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PuxVersion, SetVersionMakesTheTextAndRemembersTheBuild) {
    PuxSetVersion(1, 0, 57);
    EXPECT_STREQ(PuxVersionString()->cString(), "1.0.57");
    EXPECT_EQ(PuxBuildNumber(), 57);

    PuxSetBuildNumber(60);
    EXPECT_EQ(PuxBuildNumber(), 60);
    EXPECT_STREQ(PuxVersionString()->cString(), "1.0.57");

    PuxSetVersion(2, 13, 4096);
    EXPECT_STREQ(PuxVersionString()->cString(), "2.13.4096");
    EXPECT_EQ(PuxBuildNumber(), 4096);
    EXPECT_EQ(PuxVersionString()->retainCount(), 1u);
}

} // namespace
