// Environments: the global time scale every new one starts with, variables by key path and the
// null value that changes nothing, the per-thread current environment with its report when there
// is none, and readers and writers on several threads at once.
#include "platform/QYEnvironment.h"

#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/runtime/RuntimeObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Every key and name in these tests is built through this helper, so a test's reads and writes use
// strings made the same way.
KZString* environmentStr(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The environment is held by an owner, so resetting or leaving scope drops the test's reference;
// the current-thread test relies on that reset.
KZOwned<QYEnvironment> newEnvironment(const char* name) {
    return own<QYEnvironment>(QYEnvironmentInit(KZAlloc(QYEnvironmentClass(), 0), environmentStr(name)));
}

KZOwned<KZNumber> environmentNumber(double value) {
    return own<KZNumber>(KZNewNumberWithDouble(value));
}

// Counts only warnings with the general code and this exact text, so other reports do not change
// the count; SetUp clears the recorder, so the count covers one test.
size_t noEnvironmentReports() {
    size_t count = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        if (report.level == QYReportLevelWarning && report.code == QYReportCodeGeneral &&
            report.text == "No current environment")
            ++count;
    return count;
}

// Runs the body on a new thread with a thread context of its own, as every runtime thread has.
template <typename Body>
void onOtherThread(Body body) {
    // The lambda captures body by reference, which stays valid because the thread is joined before
    // onOtherThread returns.
    std::thread thread([&] {
        // The new context is installed before body runs and removed and freed after it, so body
        // sees a thread with no current environment of its own.
        KZThreadContext* context = KZAllocThreadContext();
        KZSetCurrentThreadContext(context);
        body();
        KZSetCurrentThreadContext(nullptr);
        KZFreeThreadContext(context);
    });
    thread.join();
}

class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { QYReportRecorderClear(); }
    // Clearing the current environment keeps one test's environment from staying current for the
    // next test on this thread.
    void TearDown() override { QYSetCurrentEnvironment(nullptr); }
};

TEST_F(EnvironmentTest, ANewEnvironmentHasItsNameAndATimeScaleOfOne) {
    auto environment = newEnvironment("world");
    EXPECT_STREQ(KZStringGetCStringPtr(QYEnvironmentGetName(environment.get())), "world");
    // GlobalTimeScale is present as soon as the environment is initialised, and holds 1.0.
    void* scale = QYEnvironmentGetVariable(environment.get(), environmentStr("GlobalTimeScale"));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(KZGetDouble(scale), 1.0);
}

TEST_F(EnvironmentTest, VariablesAreReadAndWrittenByKeyPath) {
    auto environment = newEnvironment("world");
    auto volume = environmentNumber(0.25);
    auto settings = own<void>(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    QYEnvironmentSetVariable(environment.get(), environmentStr("Settings"), settings.get());
    QYEnvironmentSetVariable(environment.get(), environmentStr("Settings.volume"), volume.get());
    EXPECT_EQ(KZDictionaryGetObject(settings.get(), environmentStr("volume")), volume.get());
    EXPECT_EQ(QYEnvironmentGetVariable(environment.get(), environmentStr("Settings.volume")), volume.get());
    // An unknown key reads as null.
    EXPECT_EQ(QYEnvironmentGetVariable(environment.get(), environmentStr("missing")), nullptr);
}

TEST_F(EnvironmentTest, SettingAVariableToNullKeepsTheOldValue) {
    auto environment = newEnvironment("world");
    auto half = environmentNumber(0.5);
    QYEnvironmentSetVariable(environment.get(), environmentStr("GlobalTimeScale"), half.get());
    // A null value is not a removal: the earlier 0.5 stays in place.
    QYEnvironmentSetVariable(environment.get(), environmentStr("GlobalTimeScale"), nullptr);
    EXPECT_EQ(QYEnvironmentGetVariable(environment.get(), environmentStr("GlobalTimeScale")), half.get());
}

TEST_F(EnvironmentTest, ANullEnvironmentDoesNothing) {
    auto value = environmentNumber(2.0);
    EXPECT_EQ(QYEnvironmentGetName(nullptr), nullptr);
    EXPECT_EQ(QYEnvironmentGetVariable(nullptr, environmentStr("GlobalTimeScale")), nullptr);
    // Unlike the current-environment getter, a null environment makes no report for getting or
    // setting.
    QYEnvironmentSetVariable(nullptr, environmentStr("GlobalTimeScale"), value.get());
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(EnvironmentTest, WithoutACurrentEnvironmentTheGetterReportsOnce) {
    // With no current environment the getter returns null and records exactly one report, and no
    // other report.
    EXPECT_EQ(QYGetCurrentEnvironment(), nullptr);
    EXPECT_EQ(noEnvironmentReports(), 1u);
    EXPECT_EQ(QYReportRecorderGetReports().size(), 1u);
}

TEST_F(EnvironmentTest, TheCurrentEnvironmentBelongsToTheCallingThread) {
    auto environment = newEnvironment("world");
    QYSetCurrentEnvironment(environment.get());
    EXPECT_EQ(QYGetCurrentEnvironment(), environment.get());
    // The current environment is kept in the thread dictionary under this key, which is why it is
    // per thread.
    EXPECT_EQ(KZDictionaryGetObject(KZGetCurrentThreadDictionary(), environmentStr("__qy_current_env")),
              environment.get());

    void* seenElsewhere = environment.get();
    // The other thread has a fresh context, so it sees no environment; its report still reaches
    // the recorder, which is why the count becomes one.
    onOtherThread([&] { seenElsewhere = QYGetCurrentEnvironment(); });
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(noEnvironmentReports(), 1u);

    // The thread's dictionary holds a reference while the environment is current.
    QYEnvironment* raw = environment.get();
    // After the owner lets go, only the thread dictionary's reference keeps the environment alive,
    // so its name is still readable.
    environment.reset();
    EXPECT_EQ(QYGetCurrentEnvironment(), raw);
    EXPECT_STREQ(KZStringGetCStringPtr(QYEnvironmentGetName(raw)), "world");
    // Clearing the current environment drops the dictionary's reference.
    QYSetCurrentEnvironment(nullptr);
    EXPECT_EQ(QYGetCurrentEnvironment(), nullptr);
}

TEST_F(EnvironmentTest, ObjectsThatAreNoEnvironmentAreRefused) {
    auto notEnvironment = environmentNumber(1.0);
    QYSetCurrentEnvironment(reinterpret_cast<QYEnvironment*>(notEnvironment.get()));
    // Whatever the refused set reported is discarded; the test only checks that the number never
    // became current.
    QYReportRecorderClear();
    EXPECT_EQ(QYGetCurrentEnvironment(), nullptr);
    EXPECT_EQ(
        QYEnvironmentGetVariable(reinterpret_cast<QYEnvironment*>(notEnvironment.get()), environmentStr("x")),
        nullptr);
}

TEST_F(EnvironmentTest, ReadersAndWritersOnSeveralThreadsSeeWholeValues) {
    auto environment = newEnvironment("shared");
    // Threads 0 and 2 write 1.0 and 3.0, and threads 1 and 3 read. A read before any write finds
    // the key missing, and the test expects KZGetDouble to give 0.0 for it. Any other value would
    // mean a torn or foreign read.
    constexpr int rounds = 2000;
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([&, index] {
            KZThreadContext* context = KZAllocThreadContext();
            KZSetCurrentThreadContext(context);
            for (int round = 0; round < rounds; ++round) {
                // Each round has its own pool, so objects autoreleased during a round are freed at
                // the end of that round rather than piling up until the thread ends.
                KZPushAutoreleasePool();
                if (index % 2 == 0) {
                    KZNumber* value = KZNewNumberWithDouble(index + 1.0);
                    QYEnvironmentSetVariable(environment.get(), environmentStr("value"), value);
                    // The writer drops its reference right after setting, so a reader can only get
                    // a valid number if the environment holds its own reference.
                    KZRelease(value);
                } else {
                    const double read =
                        KZGetDouble(QYEnvironmentGetVariable(environment.get(), environmentStr("value")));
                    EXPECT_TRUE(read == 0.0 || read == 1.0 || read == 3.0) << read;
                }
                KZPopAutoreleasePool();
            }
            KZSetCurrentThreadContext(nullptr);
            KZFreeThreadContext(context);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
