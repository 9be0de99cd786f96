// Start-up as a process sees it: the runtime refuses its classes before KZRuntimeInit, the
// start-up flags decide the pools and zombie mode, and start-up names and registers the first
// classes and selectors. Each case runs in a death test's own process, since this one never
// starts the runtime.
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZObject.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

TEST(KZRuntimeStartUpDeathTest, ClassesNeedAStartedRuntime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_FALSE(KZRuntimeIsInitialized());
    EXPECT_EXIT(
        KZObjectClass(), testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZObjectClass: Failed Runtime Requirement\\( KZRuntimeIsInitialized\\(\\) \\)\n$");
    EXPECT_EXIT(
        KZNewClass(nullptr, nullptr, 0, 0, nullptr, nullptr), testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZClassClass: Failed Runtime Requirement\\( KZRuntimeIsInitialized\\(\\) \\)\n$");
}

uint32_t poolIndexOf(const void* object) {
    return (static_cast<const KZObject*>(object)->countWord & KZObjectPoolIndexMask) >>
           KZObjectPoolIndexShift;
}

// Exits with 0 when the check holds, so that the parent reads the child's verdict.
void exitWith(bool passed) {
    std::exit(passed ? 0 : 1);
}

TEST(KZRuntimeStartUpDeathTest, WithoutThePoolFlagEveryObjectComesFromTheAllocator) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KZRuntimeInit(0);
            KZClass* cls = KZNewClass(nullptr, KZObjectClass(), 24, 0, nullptr, nullptr);
            void* object = KZAlloc(cls, 8);
            const bool fromAllocator = poolIndexOf(object) == 0;
            KZRelease(object);
            KZRelease(cls);
            exitWith(fromAllocator);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KZRuntimeStartUpDeathTest, InZombieModeAReleasedObjectBecomesAZombieThatNamesItsClass) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KZRuntimeInit(3);
            KZClass* roomy = KZNewClass(nullptr, KZObjectClass(), 24, 0, nullptr, nullptr);
            KZClass* bare = KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, nullptr);
            KZObject* withRoom = static_cast<KZObject*>(KZAlloc(roomy, 0));
            KZObject* withoutRoom = static_cast<KZObject*>(KZAlloc(bare, 0));
            KZRelease(withRoom);
            KZRelease(withoutRoom);
            KZClass* kept;
            std::memcpy(&kept, withRoom + 1, sizeof kept);
            // The zombie with room still holds its old class; the other gave its class back.
            exitWith(withRoom->cls == KZZombieClass() && withoutRoom->cls == KZZombieClass() &&
                     kept == roomy && (roomy->header.countWord & KZObjectCountMask) == 2 &&
                     (bare->header.countWord & KZObjectCountMask) == 1);
        },
        testing::ExitedWithCode(0), "");
}

// Every record start-up names is found by that name, and Locking stays unnamed.
bool startUpNamedItsRecords() {
    const char* classNames[] = {"KZRootClass", "KZClass",    "KZSelector", "KZInterface", "KZMsgHandler",
                                "KZObject",    "KZMetadata", "KZZombie",   "KZString",    "KZConstantString"};
    for (const char* name : classNames) {
        KZClass* cls = KZClassFromCString(name);
        if (cls == nullptr || std::strcmp(KZStringGetCStringPtr(KZGetClassName(cls)), name) != 0)
            return false;
    }
    return KZClassFromCString("KZString") == KZStringClass() &&
           KZSelectorFromString(KZStringGetConstantString("Stream", true)) == KZSelector_Stream() &&
           KZSelector_Locking()->name == nullptr;
}

TEST(KZRuntimeStartUpDeathTest, StartUpNamesAndRegistersTheRootClassesSelectorsAndStringClasses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KZRuntimeInit(0);
            exitWith(startUpNamedItsRecords());
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
