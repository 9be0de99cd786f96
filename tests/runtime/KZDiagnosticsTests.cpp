// The diagnostic channels: what reaches the standard streams without hooks, what the hooks
// receive instead, prefixes and suffixes, the requirement and check reports, messages that name
// their objects, and the channels that end the process.
#include "ChannelRecorder.h"

#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// One row per channel call: the call to make and the exact text it should leave on stdout and on
// stderr. The name is printed with any failing expectation so it shows which row broke.
struct StreamCase {
    const char* name;
    void (*write)();
    const char* expectedStdout;
    const char* expectedStderr;
};

// A plain TEST, not the recorder fixture, so no hooks are installed and each channel writes to its
// stream. Print adds a newline and printf does not. Warning goes to stdout with its prefix, and
// only error goes to stderr. The last row shows a warning's arguments are formatted before the
// prefix is added.
TEST(KZDiagnostics, ChannelsWithoutHooksWriteToTheirStandardStream) {
    const StreamCase cases[] = {
        {"print", [] { KZPrint("x"); }, "x\n", ""},
        {"printf", [] { KZPrintf("x"); }, "x", ""},
        {"warning", [] { KZWarning("x"); }, "WARNING: x\n", ""},
        {"error", [] { KZError("x"); }, "", "ERROR: x\n"},
        {"formatted", [] { KZWarning("%s=%d", "a", 7); }, "WARNING: a=7\n", ""},
    };
    // Both streams are captured afresh for each row, so one row's output can't leak into the next.
    for (const StreamCase& c : cases) {
        CaptureStdout();
        CaptureStderr();
        c.write();
        // stdout is buffered, so it is flushed before reading the capture; otherwise the text may
        // still sit in the buffer and the capture would read empty.
        std::fflush(stdout);
        const std::string out = GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(out, c.expectedStdout) << c.name;
        EXPECT_EQ(err, c.expectedStderr) << c.name;
    }
}

TEST(KZDiagnostics, PrintfReturnsTheCharacterCount) {
    CaptureStdout();
    // Without a hook the count is the number of characters written: "42" gives 2.
    const int count = KZPrintf("%d", 42);
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "42");
    EXPECT_EQ(count, 2);
}

using KZChannels = ChannelRecorderTest;

// The fixture's hooks take all four messages, and both captured streams stay empty. Each hook
// receives its text with the channel's prefix and suffix already in place: print's newline, the
// warning and error prefixes, and nothing added for printf.
TEST_F(KZChannels, HooksTakeEveryMessageAndNothingReachesTheStreams) {
    CaptureStdout();
    CaptureStderr();
    KZPrint("p%d", 1);
    const int printed = KZPrintf("f%d", 2);
    KZWarning("w%d", 3);
    KZError("e%d", 4);
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(printed, 2); // the hook's answer

    const std::vector<RecordedMessage> recorded = messages();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].channel, RecordedChannel::Print);
    EXPECT_EQ(recorded[0].text, "p1\n");
    EXPECT_EQ(recorded[1].channel, RecordedChannel::Printf);
    EXPECT_EQ(recorded[1].text, "f2");
    EXPECT_EQ(recorded[2].channel, RecordedChannel::Warning);
    EXPECT_EQ(recorded[2].text, "WARNING: w3\n");
    EXPECT_EQ(recorded[3].channel, RecordedChannel::Error);
    EXPECT_EQ(recorded[3].text, "ERROR: e4\n");
}

// What a hook is called with: the platform layer's report hook reads these arguments.
struct HookCall {
    std::string format;
    std::vector<std::string> arguments;
};
// Shared between rememberCall and the test below; each hook call overwrites it.
HookCall lastHookCall;

// Reads the va_list as strings only: three when the format is "%s%s%s", otherwise one. It returns
// 99 so the test can see that the hook's return value becomes KZPrintf's result.
int rememberCall(const char* format, va_list arguments) {
    lastHookCall.format = format;
    lastHookCall.arguments.clear();
    const int count = lastHookCall.format == "%s%s%s" ? 3 : 1;
    for (int i = 0; i < count; i++)
        lastHookCall.arguments.emplace_back(va_arg(arguments, const char*));
    return 99;
}

// The error hook gets the already formatted message ("code 5") between prefix and suffix as three
// separate strings. The printf hook gets "%s" with the finished text, so no hook has to format
// arguments itself.
TEST_F(KZChannels, AHookReceivesPrefixMessageAndSuffixAsThreeStrings) {
    KZSetErrorCallback(rememberCall);
    KZError("code %d", 5);
    EXPECT_EQ(lastHookCall.format, "%s%s%s");
    EXPECT_EQ(lastHookCall.arguments, (std::vector<std::string>{"ERROR: ", "code 5", "\n"}));

    KZSetPrintfCallback(rememberCall);
    EXPECT_EQ(KZPrintf("n=%d", 8), 99);
    EXPECT_EQ(lastHookCall.format, "%s");
    EXPECT_EQ(lastHookCall.arguments, (std::vector<std::string>{"n=8"}));
}

// An empty string and nullptr both leave the text bare. Print gets "[a]" with no newline, because
// the new suffix replaces the default one. The fatal prefix is set here but never used, since
// ending the process is tried only in the death tests.
TEST_F(KZChannels, PrefixesAndSuffixesAreReplaceable) {
    KZSetPrintPrefixSuffix("[", "]");
    KZSetWarningPrefixSuffix("", "");
    KZSetErrorPrefixSuffix(nullptr, nullptr);
    KZSetFatalErrorPrefixSuffix("F:", ";");
    KZPrint("a");
    KZWarning("b");
    KZError("c");
    EXPECT_EQ(texts(RecordedChannel::Print), std::vector<std::string>{"[a]"});
    EXPECT_EQ(texts(RecordedChannel::Warning), std::vector<std::string>{"b"});
    EXPECT_EQ(texts(RecordedChannel::Error), std::vector<std::string>{"c"});
}

// The format traced step by step. The string object under %@ becomes "named", %%@ becomes a
// literal "%@", and %5d with 42 becomes "   42". %% gives "%", the 1000-character %s comes through
// uncut, and nullptr under %@ prints "null". A null format prints only the suffix "\n".
TEST_F(KZChannels, MessagesNameObjectsAndKeepLongTextsWhole) {
    const std::string longText(1000, 'y');
    KZPrint("%@|%%@|%5d%%|%s|%@", KZStringGetConstantString("named", true), 42, longText.c_str(), nullptr);
    KZPrint(nullptr);
    EXPECT_EQ(texts(RecordedChannel::Print),
              (std::vector<std::string>{"named|%@|   42%|" + longText + "|null\n", "\n"}));
}

// A description that reports while it is asked for: the inner report is written with the object
// as its address, and the outer message is still made.
KZString* reportingDescription(void* object) {
    // This runs while the outer %@ is being formatted. Here the nested %@ prints the object as 16
    // uppercase hex digits instead of asking for its description again, so the nesting stops after
    // one level.
    KZError("describing %@", object);
    return KZStringGetConstantString("described", true);
}

TEST_F(KZChannels, AMessageReportedWhileAnotherIsFormattedShowsObjectsAsAddresses) {
    // An unnamed subclass of the object class whose description interface is swapped for
    // reportingDescription. The test releases its own reference to the interface once it is
    // installed.
    KZOwned<KZClass> cls = own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, nullptr));
    KZInterface* interface = KZNewInterface(KZSelector_Description());
    reinterpret_cast<KZDescriptionInterface*>(interface)->getDescription = reportingDescription;
    KZInstallInterface(cls.get(), interface);
    KZRelease(interface);
    KZOwned<void> object = own<void>(KZInit(KZAlloc(cls.get(), 0)));
    // The text the inner error is expected to show for the object: its address zero-padded to 16
    // uppercase hex digits.
    char address[32];
    std::snprintf(address, sizeof address, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object.get())));

    // One warning records two messages. The inner error comes first, because it is reported while
    // the outer warning is still being built.
    KZWarning("outer %@", object.get());
    const std::vector<RecordedMessage> recorded = messages();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].text, std::string("ERROR: describing ") + address + "\n");
    EXPECT_EQ(recorded[1].text, "WARNING: outer described\n");
}

// KZ_CHECK gives back the condition's value, so the test can see pass or fail, and it does not
// stop the function.
void checkPositive(int value, bool* passed) {
    *passed = KZ_CHECK(value > 0);
}

TEST_F(KZChannels, AFailedCheckReportsTheFunctionAndConditionAndCarriesOn) {
    bool passed = false;
    checkPositive(3, &passed);
    EXPECT_TRUE(passed);
    EXPECT_TRUE(messages().empty());
    // A failure reports the enclosing function's name and the condition's source text on the error
    // channel, and the caller keeps running.
    checkPositive(-1, &passed);
    EXPECT_FALSE(passed);
    EXPECT_EQ(texts(RecordedChannel::Error),
              std::vector<std::string>{"ERROR: checkPositive: Failed Runtime Check( value > 0 )\n"});
}

void requirePositive(int value) {
    KZ_REQUIRE(value > 0);
}

// Each EXPECT_EXIT runs its statement in a child process; the threadsafe style re-executes the
// test binary to create that child. Three paths all write to stderr and then raise SIGABRT:
// KZFatalError, KZError after KZSetAbortOnError(true), and a failed KZ_REQUIRE. Abort-on-error is
// turned on inside the child, so the parent's later calls are unaffected.
TEST(KZDiagnosticsDeathTest, FatalPathsWriteTheirMessageThenAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KZFatalError("boom %d", 7), testing::KilledBySignal(SIGABRT), "^FATAL ERROR: boom 7\n$");
    EXPECT_EXIT(
        {
            KZSetAbortOnError(true);
            KZError("stop");
        },
        testing::KilledBySignal(SIGABRT), "^ERROR: stop\n$");
    // The parentheses are escaped because the expected text is a regular expression.
    EXPECT_EXIT(requirePositive(0), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: requirePositive: Failed Runtime Requirement\\( value > 0 \\)\n$");
    // A requirement that holds returns normally in the parent.
    requirePositive(1);
}

// A fatal hook that returns 0 swallows the message, so stderr is empty, but the process still
// aborts.
TEST(KZDiagnosticsDeathTest, AFatalErrorAbortsEvenWithAHook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KZSetFatalErrorCallback([](const char*, va_list) { return 0; });
            KZFatalError("quiet");
        },
        testing::KilledBySignal(SIGABRT), "^$");
}

// Asking for an interface the class lacks, and creating a second class under a taken name, are
// both fatal, and both messages quote the names involved.
TEST(KZDiagnosticsDeathTest, FatalMessagesNameTheirClassesAndInterfaces) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* mutex = KZMutexInit(KZAlloc(KZMutexClass(), 0));
            KZGetInterface(mutex, KZSelector_Egg());
        },
        "^FATAL ERROR: KZRuntime: Interface 'Egg' is not defined for class 'KZMutex'\n$");
    // KZMutexClass() is called first so the name "KZMutex" is already registered when KZNewClass
    // tries to take it.
    EXPECT_DEATH(
        {
            KZMutexClass();
            KZNewClass(KZStringGetConstantString("KZMutex", true), KZObjectClass(), 0, 0, nullptr, nullptr);
        },
        "^FATAL ERROR: KZRuntime: A class named 'KZMutex' already exists.\n$");
}

} // namespace
