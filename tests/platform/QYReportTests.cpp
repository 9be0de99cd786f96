// Reports: the lines the level table prints on each runtime channel without a callback (and the
// two levels that end the process), what the recording callback receives, the runtime hooks in
// both modes, and the three message selectors.
#include "platform/QYReport.h"

#include "platform/QYReportRecorder.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Only Print, Warning and Error get recording callbacks below. Fatal lines are seen only in the
// death tests.
enum class Channel { Print, Warning, Error, Fatal };

// The defaulted == lets whole vectors of lines be compared with EXPECT_EQ.
struct ChannelLine {
    Channel channel;
    std::string text;
    bool operator==(const ChannelLine&) const = default;
};

// Shared by every PrintedReports test; SetUp and each case clear it first.
std::vector<ChannelLine> channelLines;

int recordLine(Channel channel, const char* format, va_list arguments) {
    char text[512];
    // Text longer than 511 characters is truncated, but vsnprintf still returns the full length.
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    channelLines.push_back({channel, text});
    return length;
}
int recordPrint(const char* format, va_list arguments) {
    return recordLine(Channel::Print, format, arguments);
}
int reportRecordWarning(const char* format, va_list arguments) {
    return recordLine(Channel::Warning, format, arguments);
}
int reportRecordError(const char* format, va_list arguments) {
    return recordLine(Channel::Error, format, arguments);
}

// Empty prefixes and suffixes, as the engine sets them, so that a channel line is the report's
// own text; tear-down restores the runtime's defaults and the harness's recording callback.
void clearPrefixes() {
    KZSetPrintPrefixSuffix("", "");
    KZSetWarningPrefixSuffix("", "");
    KZSetErrorPrefixSuffix("", "");
    KZSetFatalErrorPrefixSuffix("", "");
}

void restoreChannels() {
    KZSetPrintCallback(nullptr);
    KZSetWarningCallback(nullptr);
    KZSetErrorCallback(nullptr);
    KZSetFatalErrorCallback(nullptr);
    KZSetPrintPrefixSuffix("", "\n");
    KZSetWarningPrefixSuffix("WARNING: ", "\n");
    KZSetErrorPrefixSuffix("ERROR: ", "\n");
    KZSetFatalErrorPrefixSuffix("FATAL ERROR: ", "\n");
    // Puts back the recording callback without echo, since PrintedReports sets the report callback
    // to null.
    QYInstallReportRecorder(false);
}

// Without a callback, with recording hooks on the runtime's channels.
class PrintedReports : public ::testing::Test {
protected:
    void SetUp() override {
        channelLines.clear();
        clearPrefixes();
        KZSetPrintCallback(recordPrint);
        KZSetWarningCallback(reportRecordWarning);
        KZSetErrorCallback(reportRecordError);
        // With no report callback, QYReport falls back to printing on the runtime channels, where
        // the recorders above catch the lines.
        QYSetReportCallback(nullptr);
    }
    void TearDown() override { restoreChannels(); }
};

TEST_F(PrintedReports, EachLevelPrintsItsLineOnItsChannel) {
    struct Case {
        uint32_t level;
        uint32_t code;
        std::vector<ChannelLine> expected;
    };
    // Level 0 prints the bare text. Levels 1 and 2 add a letter and a five-digit zero-padded code,
    // as in D12001. Levels 5 and 9 print nothing.
    const Case cases[] = {
        {0, 7, {{Channel::Print, "x"}}},
        {1, 7, {{Channel::Print, "D00007 - x"}}},
        {2, 7, {{Channel::Warning, "W00007 - x"}}},
        {1, 12001, {{Channel::Print, "D12001 - x"}}},
        {5, 7, {}},
        {9, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        channelLines.clear();
        QYReport(c.level, c.code, 0, "x");
        EXPECT_EQ(channelLines, c.expected);
    }
}

TEST_F(PrintedReports, TextIsFormattedWithObjects) {
    // %@ formats a runtime string object, and code 1006 pads to 01006.
    QYReport(2, 1006, 0, "bad %@ at %d", KZStringGetConstantString("key", true), 3);
    EXPECT_EQ(channelLines, (std::vector<ChannelLine>{{Channel::Warning, "W01006 - bad key at 3"}}));
}

TEST(PrintedReportsDeathTest, ErrorPrintsThenAborts) {
    // With no fixture and no callback, the child process prints the E line and then aborts.
    // EXPECT_EXIT matches the pattern against the child's standard error.
    EXPECT_EXIT(
        {
            QYSetReportCallback(nullptr);
            QYReport(3, 7, 0, "x");
        },
        ::testing::KilledBySignal(SIGABRT), "E00007 - x");
}

TEST(PrintedReportsDeathTest, FatalPrintsThenEnds) {
    // Level 4 also ends by SIGABRT after printing its F line.
    EXPECT_EXIT(
        {
            QYSetReportCallback(nullptr);
            QYReport(4, 7, 0, "x");
        },
        ::testing::KilledBySignal(SIGABRT), "F00007 - x");
}

// With the recording callback the harness installs.
class RecordedReports : public ::testing::Test {
protected:
    void SetUp() override {
        QYInstallReportRecorder(false);
        QYReportRecorderClear();
    }
    void TearDown() override {
        restoreChannels();
        QYReportRecorderClear();
    }
    static void expectReports(const std::vector<QYRecordedReport>& expected) {
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        // ASSERT stops the test before indexing past the shorter vector.
        ASSERT_EQ(reports.size(), expected.size());
        for (size_t i = 0; i < reports.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(reports[i].level, expected[i].level);
            EXPECT_EQ(reports[i].code, expected[i].code);
            EXPECT_EQ(reports[i].flags, expected[i].flags);
            EXPECT_EQ(reports[i].text, expected[i].text);
        }
    }
};

TEST_F(RecordedReports, ErrorAndFatalReturnToTheCaller) {
    // With a callback, levels 4 and 3 return normally. An unknown level 9 and flags 0x55 are
    // recorded unchanged.
    QYReport(4, 1008, 0, "not %@ %d", KZStringGetConstantString("here", true), 2);
    QYReport(3, 1010, 0, "state");
    QYReport(9, 1, 0x55, "any level");
    expectReports({{4, 1008, 0, "not here 2"}, {3, 1010, 0, "state"}, {9, 1, 0x55, "any level"}});
}

TEST_F(RecordedReports, EchoWritesTheTableLinesToStandardError) {
    // Echo also writes each table line to standard error. Level 9 prints nothing there but is
    // still recorded, making four reports.
    QYInstallReportRecorder(true);
    ::testing::internal::CaptureStderr();
    QYReport(0, 0, 0, "plain");
    QYReport(2, 1006, 0, "bad %d", 4);
    QYReport(3, 7, 0, "kept");
    QYReport(9, 7, 0, "silent");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(echoed, "plain\nW01006 - bad 4\nE00007 - kept\n");
    EXPECT_EQ(QYReportRecorderGetReports().size(), 4u);
}

TEST_F(RecordedReports, HooksCarryRuntimeChannelsIntoTheCallback) {
    clearPrefixes();
    KZSetPrintCallback(QYReportPrintHook);
    KZSetWarningCallback(QYReportWarningHook);
    KZSetErrorCallback(QYReportErrorHook);
    // Warning and error hooks report code 1001 at levels 2 and 3, and the print hook reports code
    // 0 at level 0. Prefixes are cleared first, so no "WARNING: " reaches the text.
    KZWarning("careful %d", 1);
    KZPrint("plain %@", KZStringGetConstantString("text", true));
    KZError("broken");
    // The debug hook turns print-channel text into level 1 with code 1001.
    KZSetPrintCallback(QYReportDebugHook);
    KZPrint("debug");
    expectReports(
        {{2, 1001, 0, "careful 1"}, {0, 0, 0, "plain text"}, {3, 1001, 0, "broken"}, {1, 1001, 0, "debug"}});
}

TEST_F(RecordedReports, HookReturnsOne) {
    KZSetPrintfCallback(QYReportPrintHook);
    // KZPrintf returns the hook's 1, not the five characters printed.
    EXPECT_EQ(KZPrintf("%d", 12345), 1);
    KZSetPrintfCallback(nullptr);
    expectReports({{0, 0, 0, "12345"}});
}

// A hook on its own channel without a callback prints the channel's line once instead of calling
// itself again through the channel.
TEST_F(RecordedReports, HookWithoutCallbackPrintsOnItsOwnChannelOnce) {
    QYSetReportCallback(nullptr);
    clearPrefixes();
    KZSetPrintCallback(QYReportPrintHook);
    KZSetWarningCallback(QYReportWarningHook);
    ::testing::internal::CaptureStdout();
    KZPrint("once");
    KZWarning("twice");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The cleared suffixes leave no newlines. The warning's table line appears once on standard
    // output, with no recursion through the hooked channel.
    EXPECT_EQ(printed, "onceW01001 - twice");
}

TEST(MessageSelectors, EachIsMadeOnceWithOneMethodAndNoParent) {
    struct Case {
        KZSelector* (*getter)();
        const char* name;
    };
    const Case cases[] = {
        {QYGamepadListener, "QYGamepadListener"}, {QYSignal, "QYSignal"}, {QYHasSignaled, "QYHasSignaled"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZSelector* selector = c.getter();
        ASSERT_NE(selector, nullptr);
        // A second call must return the same pointer, so each selector is made only once.
        EXPECT_EQ(c.getter(), selector);
        EXPECT_STREQ(KZStringGetCStringPtr(selector->name), c.name);
        EXPECT_EQ(selector->parent, nullptr);
        EXPECT_EQ(selector->methodCount, 1u);
    }
    // The two signal selectors are distinct objects.
    EXPECT_NE(QYSignal(), QYHasSignaled());
}

} // namespace
