// The facades over the current environment and shard: what they do on a thread with neither, the
// report of the missing environment, variables, the event-queue facades reaching the current
// shard's queue, and the asset facades asking the environment's sources in order.
#include "platform/QYFacades.h"

#include "platform/QYAssetSource.h"
#include "platform/QYEnvironment.h"
#include "platform/QYEvent.h"
#include "platform/QYEventQueue.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYResponder.h"
#include "platform/QYShard.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZFile.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/runtime/RuntimeObjects.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Literal overload. The std::string overload below builds a new string and hands it to the
// autorelease pool, so folder paths built at run time need no release by the caller.
KZString* facadesStr(const char* facadesText) {
    return KZStringGetConstantString(facadesText, true);
}

KZString* facadesStr(const std::string& facadesText) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), facadesText.c_str())));
}

// Prints "<null>" for a missing result, so a failed lookup makes a readable comparison failure
// instead of dereferencing null.
std::string facadesText(void* string) {
    return string != nullptr ? KZStringGetCStringPtr(static_cast<KZString*>(string)) : "<null>";
}

// Counts only general-code warnings whose text is exactly "No current environment", ignoring any
// other reports.
size_t facadesNoEnvironmentReports() {
    size_t count = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        if (report.level == QYReportLevelWarning && report.code == QYReportCodeGeneral &&
            report.text == "No current environment")
            ++count;
    return count;
}

// Accepts the first-responder status and every change of it.
KZLazyClass facadesResponderClass;

// A lazily built KZObject subclass with no extra storage. Each of its three handlers answers 1
// whatever the message carries.
KZClass* ResponderClass() {
    static const KZClassDefinition definition{
        "QYFacadesTestResponder", KZObjectClass, sizeof(KZObject), 0, nullptr, nullptr, [](KZClass* cls) {
            for (KZSelector* selector :
                 {QYAcceptsFirstResponder(), QYBecomeFirstResponder(), QYResignFirstResponder()})
                KZInstallMsgHandler(cls, selector, [](void*, KZSelector*, void*) -> intptr_t { return 1; });
        }};
    return KZGetLazyClass(&facadesResponderClass, definition);
}

class FacadesTest : public ::testing::Test {
protected:
    void SetUp() override { QYReportRecorderClear(); }
    // Clears the thread's current shard and environment, so a test that installs them cannot leave
    // them set for the next test.
    void TearDown() override {
        QYSetCurrentShard(nullptr);
        QYSetCurrentEnvironment(nullptr);
    }

    // Made fresh for each test but not made current; each test installs what it needs.
    KZOwned<QYEnvironment> environment_{
        own<QYEnvironment>(QYEnvironmentInit(KZAlloc(QYEnvironmentClass(), 0), facadesStr("test")))};
    KZOwned<QYShard> shard_{own<QYShard>(QYShardInit(KZAlloc(QYShardClass(), 0), facadesStr("test")))};
};

TEST_F(FacadesTest, WithoutACurrentShardTheShardFacadesDoNothing) {
    auto responder = own<void>(KZInit(KZAlloc(ResponderClass(), 0)));
    auto event = own<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), 0x101, 0, responder.get(), nullptr));
    auto value = own<void>(KZNewNumberWithInt32(3));

    EXPECT_EQ(QYGetCurrentEventQueue(), nullptr);
    QYPostEvent(event.get());
    QYPushEventContext(1);
    QYPopEventContext();
    QYMakeFirstResponder(responder.get());
    // With no current shard, the getters answer null or false, and every other call here is
    // dropped.
    EXPECT_EQ(QYGetFirstResponder(), nullptr);
    EXPECT_FALSE(QYIsFirstResponder(responder.get()));
    QYCaptureEvents(responder.get(), event.get());
    QYReleaseCapture(responder.get(), event.get());
    QYReleaseCapturesForResponder(responder.get());
    QYAddGamepadListener(responder.get());
    QYRemoveGamepadListener(responder.get());
    QYAddSimulatedObject(responder.get());
    QYRemoveSimulatedObject(responder.get());
    QYRemoveAllSimulatedObjects();
    QYSetShardVariable(facadesStr("x"), value.get());
    EXPECT_EQ(QYGetShardVariable(facadesStr("x")), nullptr);

    // Unlike the environment facades, the shard facades write no reports when the shard is
    // missing.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // Neither object was retained by the dropped calls; each still has only the reference its
    // creator holds.
    EXPECT_EQ(countWordOf(event.get()) & KZObjectCountMask, 1u);
    EXPECT_EQ(countWordOf(responder.get()) & KZObjectCountMask, 1u);
}

TEST_F(FacadesTest, WithoutACurrentEnvironmentTheEnvironmentFacadesReport) {
    auto value = own<void>(KZNewNumberWithInt32(3));
    EXPECT_EQ(QYGetCurrentEnvironment(), nullptr);
    // Reading the current environment itself reports once.
    EXPECT_EQ(facadesNoEnvironmentReports(), 1u);
    EXPECT_EQ(QYGetEnvironmentVariable(facadesStr("GlobalTimeScale")), nullptr);
    QYSetEnvironmentVariable(facadesStr("x"), value.get());
    EXPECT_EQ(QYLoadAsset(facadesStr("a.txt"), KZStringClass(), 0), nullptr);
    EXPECT_EQ(QYOpenAssetFile(facadesStr("a.txt"), "rb"), nullptr);
    EXPECT_EQ(QYGetAssetDependencies(facadesStr("a.txt"), KZStringClass()), nullptr);
    QYPurgeAssetCaches();
    QYClearAssetCaches();
    // One report for each of the eight calls: the getter, two variable calls, three asset lookups,
    // purge and clear.
    EXPECT_EQ(facadesNoEnvironmentReports(), 8u);
    EXPECT_EQ(QYReportRecorderGetReports().size(), 8u);
}

TEST_F(FacadesTest, VariablesReachTheCurrentEnvironmentAndShard) {
    QYSetCurrentEnvironment(environment_.get());
    QYSetCurrentShard(shard_.get());
    auto value = own<void>(KZNewNumberWithInt32(3));
    auto other = own<void>(KZNewNumberWithInt32(4));
    QYSetEnvironmentVariable(facadesStr("lives"), value.get());
    // Setting null does not remove the variable; both reads below still find the first value.
    QYSetEnvironmentVariable(facadesStr("lives"), nullptr);
    EXPECT_EQ(QYEnvironmentGetVariable(environment_.get(), facadesStr("lives")), value.get());
    EXPECT_EQ(QYGetEnvironmentVariable(facadesStr("lives")), value.get());
    QYSetShardVariable(facadesStr("lives"), other.get());
    EXPECT_EQ(QYShardGetVariable(shard_.get(), facadesStr("lives")), other.get());
    EXPECT_EQ(QYGetShardVariable(facadesStr("lives")), other.get());
}

TEST_F(FacadesTest, TheEventFacadesReachTheCurrentShardsQueue) {
    QYSetCurrentShard(shard_.get());
    QYEventQueue* queue = QYShardGetEventQueue(shard_.get());
    EXPECT_EQ(QYGetCurrentEventQueue(), queue);

    auto event = own<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), 0x101, 0, nullptr, nullptr));
    QYPostEvent(event.get());
    void* taken = QYEventQueueTakeEvents(queue, 0, false);
    // The posted event is the only item taken from the current shard's queue.
    ASSERT_EQ(KZListGetCount(taken), 1);
    EXPECT_EQ(KZListGetObjectAtIndex(taken, 0), event.get());

    auto responder = own<void>(KZInit(KZAlloc(ResponderClass(), 0)));
    QYMakeFirstResponder(responder.get());
    EXPECT_EQ(QYGetFirstResponder(), responder.get());
    EXPECT_TRUE(QYIsFirstResponder(responder.get()));
    // A null responder is never the first responder.
    EXPECT_FALSE(QYIsFirstResponder(nullptr));
    // A pushed context starts without a first responder; popping it restores the saved one.
    QYPushEventContext(0);
    EXPECT_FALSE(QYIsFirstResponder(responder.get()));
    QYPopEventContext();
    EXPECT_TRUE(QYIsFirstResponder(responder.get()));
}

// Three sources over folders A, B and C; B and C both hold "x.txt".
class AssetFacadesTest : public FacadesTest {
protected:
    void SetUp() override {
        FacadesTest::SetUp();
        // Folder A stays empty, B and C both hold x.txt, and only C holds only-c.txt.
        folder.write("B/x.txt", "from B");
        folder.write("C/x.txt", "from C");
        folder.write("C/only-c.txt", "only C");
        sources_ = own<void>(KZInit(KZAlloc(KZMutableListClass(), 0)));
        for (const char* name : {"A", "B", "C"}) {
            void* source = QYAssetSourceInit(KZAlloc(QYAssetSourceClass(), 0));
            QYAssetSourceAddSearchPath(static_cast<QYAssetSource*>(source), facadesStr(folder / name));
            KZListAppendObject(sources_.get(), source);
            // The local reference is given back right after appending.
            KZRelease(source);
        }
        // The facades find the sources through the environment variable "AssetSources", so the
        // environment is made current only after the list is in place.
        QYEnvironmentSetVariable(environment_.get(), facadesStr("AssetSources"), sources_.get());
        QYSetCurrentEnvironment(environment_.get());
    }

    TemporaryFolder folder;
    KZOwned<void> sources_;
};

TEST_F(AssetFacadesTest, TheFirstSourceThatAnswersWins) {
    // A has nothing, so B answers before C is asked.
    EXPECT_EQ(facadesText(QYLoadAsset(facadesStr("x.txt"), KZStringClass(), QYAssetLoadNoReport)), "from B");
    EXPECT_EQ(facadesText(QYLoadAsset(facadesStr("only-c.txt"), KZStringClass(), QYAssetLoadNoReport)),
              "only C");
    EXPECT_EQ(QYLoadAsset(facadesStr("nowhere.txt"), KZStringClass(), QYAssetLoadNoReport), nullptr);

    KZFile* file = QYOpenAssetFile(facadesStr("x.txt"), "rb");
    ASSERT_NE(file, nullptr);
    // Six bytes are read into a zeroed eight-byte buffer, so the text stays terminated for the
    // string comparison.
    char bytes[8] = {};
    EXPECT_EQ(KZFileRead(file, bytes, 1, 6), 6u);
    EXPECT_EQ(std::string(bytes), "from B");
    KZRelease(file);

    void* dependencies = QYGetAssetDependencies(facadesStr("only-c.txt"), KZStringClass());
    ASSERT_NE(dependencies, nullptr);
    // The first dependency listed is the asset's own name.
    EXPECT_EQ(facadesText(KZListGetObjectAtIndex(dependencies, 0)), "only-c.txt");
}

// Each load in a pool of its own, so that only the cache holds the asset afterwards.
std::string load(const char* name) {
    // The pool is popped right after the text is copied out, so later loads can only reach the
    // asset through the source caches.
    KZPushAutoreleasePool();
    std::string loaded = facadesText(QYLoadAsset(facadesStr(name), KZStringClass(), 0));
    KZPopAutoreleasePool();
    return loaded;
}

TEST_F(AssetFacadesTest, ClearingOrPurgingTheCachesLetsChangedFilesBeReadAgain) {
    EXPECT_EQ(load("x.txt"), "from B");
    folder.write("B/x.txt", "changed");
    // The cached text is returned even though the file has changed.
    EXPECT_EQ(load("x.txt"), "from B");
    QYClearAssetCaches();
    EXPECT_EQ(load("x.txt"), "changed");
    folder.write("B/x.txt", "again");
    QYPurgeAssetCaches();
    EXPECT_EQ(load("x.txt"), "again");
}

TEST_F(AssetFacadesTest, EntriesThatAreNoSourceAreSkipped) {
    auto stray = own<void>(KZNewNumberWithInt32(1));
    // A number placed at index 0 is not a source and is passed over, so B still answers.
    KZListInsertObjectAtIndex(sources_.get(), stray.get(), 0);
    EXPECT_EQ(facadesText(QYLoadAsset(facadesStr("x.txt"), KZStringClass(), QYAssetLoadNoReport)), "from B");

    QYEnvironmentSetVariable(environment_.get(), facadesStr("AssetSources"), stray.get());
    QYReportRecorderClear();
    // When the variable itself is no list, the load fails with one invalid-value report.
    EXPECT_EQ(QYLoadAsset(facadesStr("x.txt"), KZStringClass(), 0), nullptr);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, QYReportCodeInvalidValue);
}

} // namespace
