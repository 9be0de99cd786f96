// The machine's facts, the run identifier, and the requests that reach the application.
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxMachine.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <unistd.h>

namespace {

// The processor count is compared with the online processors. Memory is pages times page size,
// e.g. 1048576 pages of 4096 bytes give 4 GiB.
TEST(PuxMachine, ProcessorsAndMemoryComeFromTheSystem) {
    EXPECT_GE(PuxProcessorCount(), 1);
    EXPECT_EQ(PuxProcessorCount(), int32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(PuxInstalledMemory(), uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)));
    EXPECT_GT(PuxInstalledMemory(), 0u);
}

TEST(PuxMachine, OperatingSystemIsUnknownAndTimeIsCalendarSeconds) {
    // Collects the strings PuxOSName makes on each call below.
    PuxAutoreleaseScope scope;
    EXPECT_STREQ(PuxOSName()->cString(), "Unknown OS");
    EXPECT_NE(PuxOSName(), PuxOSName()) << "a new string each time";
    int32_t major = -1, minor = -1, build = -1;
    PuxOSVersion(&major, &minor, &build);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 0);
    // Null out-pointers are accepted and nothing is written.
    PuxOSVersion(nullptr, nullptr, nullptr);

    // Reading the clock before and after brackets PuxTimeNow, so the test holds even if a second
    // ticks over.
    const int64_t before = int64_t(std::time(nullptr));
    const int64_t now = PuxTimeNow();
    EXPECT_GE(now, before);
    EXPECT_LE(now, int64_t(std::time(nullptr)));
}

TEST(PuxInstallId, TwentyCapitalsStartingWithWKeptForTheRun) {
    PuxString* identifier = PuxInstallId();
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(identifier->length, 20);
    EXPECT_EQ(identifier->text[0], 'W');
    for (int32_t index = 0; index < identifier->length; ++index)
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(identifier->text[index]))) << identifier->text;
    // A second call returns the same object, so one identifier lasts for the whole run.
    EXPECT_EQ(PuxInstallId(), identifier);

    PuxString* replacement = PuxNewKept<PuxString>("WFIXEDIDENTIFIER0001");
    PuxSetInstallId(replacement);
    EXPECT_EQ(PuxInstallId(), replacement);
    // One reference is held by the test and one by the installed identifier.
    EXPECT_EQ(replacement->retainCount(), 2u);
    PuxSetInstallId(replacement);
    EXPECT_EQ(replacement->retainCount(), 2u) << "setting the same identifier again keeps one reference";
    // Drops the test's reference, leaving the installed identifier with one.
    PuxRelease(replacement);
}

class FrameClockApp : public RecordingApp {
public:
    // Counts calls so the test can check that PuxResetFrameClock reaches the application.
    void resetFrameClock() override { ++resets; }
    int resets = 0;
};

TEST(PuxMachine, FrameClockResetAndAchievementLogReachTheApplication) {
    FrameClockApp app;
    PuxResetFrameClock();
    EXPECT_EQ(app.resets, 1);

    PuxAutoreleaseScope scope;
    // The message is built from the name and the two counts, and it arrives through the warning
    // hook.
    PuxLogAchievementUnlocked(PuxNew<PuxString>("Lantern"), 3, 10);
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "Achievement Lantern unlocked 3 out of 10.");
}

} // namespace
