// The real exits, each in a process of its own: quit ends with status 0, the fatal path and the
// refusal of an older system with status 1, so that a launcher can tell a crash from a quit.
#include "PuxAppTestFixture.h"

namespace {

class PuxAppExitTest : public PuxAppTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        PuxAppTest::SetUp();
        // The process's own exit, not the recording one.
        PuxSetAppExitFunction(nullptr);
    }
};

TEST_F(PuxAppExitTest, QuitEndsTheProcessWithZero) {
    EXPECT_EXIT(app->quit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PuxAppExitTest, AFatalErrorEndsTheProcessWithOne) {
    EXPECT_EXIT(PuxLogFatal("boom"), ::testing::ExitedWithCode(1), "Critical Error!: boom");
}

TEST_F(PuxAppExitTest, AnOlderSystemEndsTheProcessWithOne) {
    Win32SetReportOlderSystem(TRUE);
    EXPECT_EXIT(app->checkOSVersion(), ::testing::ExitedWithCode(1), "Windows Version Not Supported");
}

} // namespace
