// The class and selector registries after start-up: the names of the static and standard records,
// lookups by name, removal by the finalizers, the fatal end of a duplicate name, and the class
// queries on strings.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies exactly the string's byte length instead of reading up to a terminator.
std::string registryTextOf(KZString* string) {
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

// Each standard class is found both from a C string and from a KZString, and both name routes give
// its name back. An unknown name and null input each return null.
TEST(KZRegistry, EveryStandardClassIsFoundByItsName) {
    struct Case {
        const char* name;
        KZClass* cls;
    };
    const Case cases[] = {
        {"KZRootClass", KZRootClass()},
        {"KZClass", KZClassClass()},
        {"KZSelector", KZSelectorClass()},
        {"KZInterface", KZInterfaceClass()},
        {"KZMsgHandler", KZMsgHandlerClass()},
        {"KZObject", KZObjectClass()},
        {"KZMetadata", KZMetadataClass()},
        {"KZZombie", KZZombieClass()},
        {"KZString", KZStringClass()},
        {"KZConstantString", KZConstantStringClass()},
        {"KZMutableString", KZMutableStringClass()},
        {"KZMutex", KZMutexClass()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KZClassFromCString(c.name), c.cls) << c.name;
        EXPECT_EQ(KZClassFromString(KZStringGetConstantString(c.name, true)), c.cls) << c.name;
        EXPECT_EQ(registryTextOf(KZGetClassName(c.cls)), c.name);
        EXPECT_EQ(registryTextOf(KZStringFromClass(c.cls)), c.name);
    }
    EXPECT_EQ(KZClassFromCString("NoClassBearsThisName"), nullptr);
    EXPECT_EQ(KZClassFromCString(nullptr), nullptr);
    EXPECT_EQ(KZClassFromString(nullptr), nullptr);
}

// A class object answers its own name, "KZString", and an instance answers its concrete class. A
// null object, class or selector each give "null", but the Locking selector exists with no name,
// so its lookup returns null instead.
TEST(KZRegistry, NamesAnswerForObjectsClassesAndNull) {
    KZOwned<KZString> mutableString =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "text"));
    EXPECT_EQ(registryTextOf(KZGetClassName(KZStringClass())), "KZString");
    EXPECT_EQ(registryTextOf(KZGetClassName(mutableString.get())), "KZMutableString");
    EXPECT_EQ(registryTextOf(KZGetClassName(KZStringGetConstantString("c", true))), "KZConstantString");
    EXPECT_EQ(registryTextOf(KZGetClassName(nullptr)), "null");
    EXPECT_EQ(registryTextOf(KZStringFromClass(nullptr)), "null");
    EXPECT_EQ(registryTextOf(KZStringFromSelector(nullptr)), "null");
    EXPECT_EQ(KZStringFromSelector(KZSelector_Locking()), nullptr);
}

// Eight standard selectors are registered under their names and round-trip. Locking has no name
// and is not found by "Locking".
TEST(KZRegistry, StandardSelectorsButLockingAreFoundByTheirNames) {
    struct Case {
        const char* name;
        KZSelector* selector;
    };
    const Case cases[] = {
        {"Allocation", KZSelector_Allocation()},   {"Comparison", KZSelector_Comparison()},
        {"Copying", KZSelector_Copying()},         {"Conversion", KZSelector_Conversion()},
        {"Description", KZSelector_Description()}, {"Buffer", KZSelector_Buffer()},
        {"Stream", KZSelector_Stream()},           {"Egg", KZSelector_Egg()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KZSelectorFromString(KZStringGetConstantString(c.name, true)), c.selector) << c.name;
        EXPECT_EQ(registryTextOf(KZStringFromSelector(c.selector)), c.name);
    }
    EXPECT_EQ(KZSelectorFromString(KZStringGetConstantString("Locking", true)), nullptr);
    EXPECT_EQ(KZSelectorFromString(nullptr), nullptr);
}

// The class keeps its own copy of the name and registers it at creation, so appending "!" to the
// mutable original leaves "Passing" found. Releasing the class removes the entry, and the name can
// be used again. A named selector is registered and removed the same way.
TEST(KZRegistry, ARecordMadeWithANameIsRegisteredUntilItsFinalizer) {
    // A mutable name: the class keeps its own immutable copy, and the lookup hashes the text.
    KZOwned<KZString> name =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "Passing"));
    KZClass* cls = KZNewClass(name.get(), KZObjectClass(), 0, 0, nullptr, nullptr);
    EXPECT_NE(cls->name, name.get());
    EXPECT_EQ(KZClassFromCString("Passing"), cls);
    KZStringAppendCString(name.get(), "!");
    EXPECT_EQ(KZClassFromCString("Passing"), cls);
    KZRelease(cls);
    EXPECT_EQ(KZClassFromCString("Passing"), nullptr);
    // The name is free again.
    KZOwned<KZClass> again = own<KZClass>(
        KZNewClass(KZStringGetConstantString("Passing", true), KZObjectClass(), 0, 0, nullptr, nullptr));
    EXPECT_EQ(KZClassFromCString("Passing"), again.get());

    KZString* selectorName = KZStringGetConstantString("PassingSelector", true);
    KZSelector* selector = KZAllocSelector(selectorName, 24 + 8, nullptr);
    EXPECT_EQ(KZSelectorFromString(selectorName), selector);
    KZRelease(selector);
    EXPECT_EQ(KZSelectorFromString(selectorName), nullptr);
}

// Three rounds of unnamed classes and selectors are made with no duplicate-name failure, and each
// keeps a null name.
TEST(KZRegistry, UnnamedClassesAndSelectorsAreNeverRegistered) {
    for (int i = 0; i < 3; i++) {
        KZOwned<KZClass> cls = own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, nullptr));
        KZOwned<KZSelector> selector = own<KZSelector>(KZAllocSelector(nullptr, 24, nullptr));
        EXPECT_EQ(cls->name, nullptr);
        EXPECT_EQ(selector->name, nullptr);
    }
}

// A mutable string is a kind of KZString but not a member of it. A constant string has KZString as
// its superclass and is not mutable. KZIdentity returns its argument, including null.
TEST(KZRegistry, StringClassesAnswerTheClassQueries) {
    KZOwned<KZString> mutableString =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "text"));
    KZString* constant = KZStringGetConstantString("text", true);
    EXPECT_TRUE(KZIsKindOfClass(mutableString.get(), KZStringClass()));
    EXPECT_FALSE(KZIsMemberOfClass(mutableString.get(), KZStringClass()));
    EXPECT_TRUE(KZIsKindOfClass(constant, KZStringClass()));
    EXPECT_FALSE(KZIsMutable(constant));
    EXPECT_TRUE(KZIsMutable(mutableString.get()));
    EXPECT_FALSE(KZIsMutable(nullptr));
    EXPECT_EQ(KZGetSuperclass(constant), KZStringClass());
    EXPECT_EQ(KZIdentity(constant), constant);
    EXPECT_EQ(KZIdentity(nullptr), nullptr);
}

TEST(KZRegistryDeathTest, ASecondRecordWithARegisteredNameEndsTheProcess) {
    // The threadsafe style runs each death statement in a freshly started child, so a class
    // registered inside one statement does not carry over to the next.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A second class with the standard name "KZString", a name made twice in one statement, and a
    // selector named like the standard "Comparison" each end the process with a fatal error.
    EXPECT_DEATH(
        KZNewClass(KZStringGetConstantString("KZString", true), KZObjectClass(), 0, 0, nullptr, nullptr),
        "FATAL ERROR: KZRuntime: A class named '.*' already exists\\.");
    EXPECT_DEATH(
        {
            KZString* name = KZStringGetConstantString("TwiceMade", true);
            KZNewClass(name, KZObjectClass(), 0, 0, nullptr, nullptr);
            KZNewClass(name, KZObjectClass(), 0, 0, nullptr, nullptr);
        },
        "FATAL ERROR: KZRuntime: A class named '.*' already exists\\.");
    EXPECT_DEATH(KZAllocSelector(KZStringGetConstantString("Comparison", true), 24, nullptr),
                 "FATAL ERROR: KZRuntime: A selector named '.*' already exists\\.");
}

} // namespace
