// Class queries, the kind-of-class and immutable-object reports, and the lazy class and selector
// getters raced from several threads.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the runtime's class queries on a small class hierarchy, the errors reported for a wrong
// kind of class and for changing an immutable object, and the lazy class and selector getters
// under racing first calls. newClass wraps KZNewClass with only the superclass, instance size and
// options filled in, and hands ownership to KZOwned. The fixture builds three classes and one
// initialized instance of each, all released with the fixture. Error text is read back through the
// recorder base's messages() and texts(). The lazy getters keep their state in zero-initialized
// globals, and the race test counts how often the install callback runs.
KZOwned<KZClass> newClass(KZClass* superclass, uint32_t instanceSize = 0, uint32_t options = 0) {
    return own<KZClass>(KZNewClass(nullptr, superclass, instanceSize, options, nullptr, nullptr));
}

// Base -> KZObject, Sub -> Base, and an immutable class beside them.
class KZClassQueries : public ChannelRecorderTest {
protected:
    // Members initialize in declaration order, so every class exists before the class or instance
    // that uses it; putting sub above base would read base before it is constructed.
    KZOwned<KZClass> base = newClass(KZObjectClass(), 32);
    // Instance size 0, yet the table expects sub's instances to report base's 32 bytes.
    KZOwned<KZClass> sub = newClass(base.get());
    // Also size 0, with KZObjectClass as superclass; the table expects its instances to report 16
    // bytes.
    KZOwned<KZClass> frozen = newClass(KZObjectClass(), 0, KZClassImmutable);
    KZOwned<void> baseInstance = own<void>(KZInit(KZAlloc(base.get(), 0)));
    KZOwned<void> subInstance = own<void>(KZInit(KZAlloc(sub.get(), 0)));
    KZOwned<void> frozenInstance = own<void>(KZInit(KZAlloc(frozen.get(), 0)));
};

TEST_F(KZClassQueries, ObjectsAnswerForTheirClassChain) {
    struct Case {
        const char* name;
        void* object;
        KZClass* cls;
        KZClass* superclass;
        bool kindOfBase;
        bool memberOfBase;
        bool isMutable;
        size_t sizeInBytes;
    };
    // KZGetSuperclass answers for the object's class: base instance gives KZObjectClass, and a
    // class object, whose class is KZClassClass, gives nullptr rather than base.
    const Case cases[] = {
        {"NULL", nullptr, nullptr, nullptr, false, false, false, 0},
        {"base instance", baseInstance.get(), base.get(), KZObjectClass(), true, true, true, 32},
        {"subclass instance", subInstance.get(), sub.get(), base.get(), true, false, true, 32},
        {"immutable instance", frozenInstance.get(), frozen.get(), KZObjectClass(), false, false, false, 16},
        {"class object", sub.get(), KZClassClass(), nullptr, false, false, true, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KZGetClass(c.object), c.cls) << c.name;
        EXPECT_EQ(KZGetSuperclass(c.object), c.superclass) << c.name;
        // Kind-of walks the superclass chain, so the sub instance passes; member-of needs the
        // exact class, so it fails.
        EXPECT_EQ(KZIsKindOfClass(c.object, base.get()), c.kindOfBase) << c.name;
        EXPECT_EQ(KZIsMemberOfClass(c.object, base.get()), c.memberOfBase) << c.name;
        EXPECT_EQ(KZIsMutable(c.object), c.isMutable) << c.name;
        EXPECT_EQ(KZDefaultGetSizeInBytes(c.object), c.sizeInBytes) << c.name;
    }
    // A class counts as its own subclass, and nullptr on either side gives false.
    EXPECT_TRUE(KZIsSubclass(sub.get(), base.get()));
    EXPECT_TRUE(KZIsSubclass(base.get(), base.get()));
    EXPECT_FALSE(KZIsSubclass(base.get(), sub.get()));
    EXPECT_FALSE(KZIsSubclass(nullptr, base.get()));
    EXPECT_FALSE(KZIsSubclass(sub.get(), nullptr));
    EXPECT_FALSE(KZIsKindOfClass(subInstance.get(), nullptr));
}

TEST_F(KZClassQueries, AClassObjectIsNamedByItsOwnNameNotByItsClass) {
    // Names given after creation, so the classes stay out of the registry.
    base->name = KZStringGetConstantString("QueriedBase", true);
    sub->name = KZStringGetConstantString("QueriedSub", true);
    // An instance reports its class's name, while a class object reports its own name rather than
    // KZClassClass's.
    EXPECT_EQ(KZGetClassName(subInstance.get()), sub->name);
    EXPECT_EQ(KZGetClassName(sub.get()), sub->name);
    EXPECT_EQ(KZGetClassName(base.get()), base->name);
    EXPECT_EQ(KZGetClassName(KZObjectClass()), KZObjectClass()->name);
    // Names are cleared again before the fixture releases the classes.
    base->name = nullptr;
    sub->name = nullptr;
}

// KZ_CHECK_KIND_OF_CLASS reports under the enclosing function's name, which the error prefix below
// expects as checkedOperation.
bool checkedOperation(void* object, KZClass* expected) {
    return KZ_CHECK_KIND_OF_CLASS(object, expected);
}

TEST_F(KZClassQueries, AWrongKindOfClassIsReportedAndRefused) {
    EXPECT_TRUE(checkedOperation(subInstance.get(), base.get()));
    // A passing check logs nothing, so every recorded error comes from the two failing calls.
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(checkedOperation(frozenInstance.get(), base.get()));
    EXPECT_FALSE(checkedOperation(nullptr, base.get()));
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& error : errors) {
        // rfind with position 0 can only match at the start, so comparing with 0 is a starts-with
        // test.
        EXPECT_EQ(error.rfind("ERROR: checkedOperation: Expected kind of class ", 0), 0u) << error;
        EXPECT_NE(error.find(", received "), std::string::npos) << error;
    }
}

TEST_F(KZClassQueries, ChangingAnImmutableObjectIsReported) {
    // True means the object may be changed; only the immutable instance gets false, along with
    // exactly one error.
    EXPECT_TRUE(KZImmutableObjectAccessError(baseInstance.get()));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(KZImmutableObjectAccessError(frozenInstance.get()));
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(
                  "ERROR: KZImmutableObjectAccessError: Trying to modify an instance of immutable class ", 0),
              0u)
        << errors[0];
}

// A getter shaped as every class getter of the system: a definition and a zeroed state.
int interfaceInstalls = 0;
// Zeroed state that KZGetLazySelector fills on the first call and reuses on every later call in
// the process.
KZLazySelector lazyMessage{};

KZSelector* lazyMessageSelector() {
    // The parent is passed as the KZSelector_Comparison getter, and the last field becomes
    // cacheLine, as the race test checks at the end.
    return KZGetLazySelector(&lazyMessage,
                             KZSelectorDefinition{"LazyMessage", 24 + 8 * 4, KZSelector_Comparison, 5});
}

void installLazyInterfaces(KZClass* cls) {
    // Counted so the race test can confirm the callback ran only once.
    interfaceInstalls++;
    // Slow enough that racing getters find the class still unpublished.
    std::this_thread::yield();
    // Calls the lazy selector getter from inside the class getter's callback, so the selector is
    // made while the class is still being built.
    KZInterface* interface = KZNewInterface(lazyMessageSelector());
    KZInstallInterface(cls, interface);
    // Drops the local reference from KZNewInterface once the interface is installed.
    KZRelease(interface);
}

KZLazyClass lazyClass{};

KZClass* lazyClassGetter() {
    // KZObjectClass is passed as a getter; 48 is the instance size checked later, and
    // installLazyInterfaces runs while the class is built.
    return KZGetLazyClass(&lazyClass, KZClassDefinition{"LazyClass", KZObjectClass, 48, 0, nullptr, nullptr,
                                                        installLazyInterfaces});
}

TEST(KZLazyGetters, RacingGettersMakeOneClassWithItsInterfacesInstalled) {
    constexpr int threadCount = 8;
    // Every thread spins on this flag, so their first getter calls overlap as closely as possible.
    std::atomic<bool> go{false};
    std::vector<KZClass*> seen(threadCount);
    // int rather than bool: std::vector<bool> packs bits, so writes to different elements from
    // different threads would race.
    std::vector<int> complete(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++) {
        // Each thread writes only its own index of presized vectors, so no lock is needed before
        // join.
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            seen[t] = lazyClassGetter();
            KZOwned<void> instance = own<void>(KZInit(KZAlloc(seen[t], 0)));
            // Querying from every thread shows that no thread received the class before its
            // interface was installed.
            complete[t] = KZQueryInterface(instance.get(), lazyMessageSelector(), nullptr) ? 1 : 0;
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // join orders all the threads' writes before this plain read of the counter.
    EXPECT_EQ(interfaceInstalls, 1);
    for (int t = 0; t < threadCount; t++) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(complete[t], 1);
    }
    KZClass* cls = lazyClassGetter();
    EXPECT_EQ(cls->superclass, KZObjectClass());
    EXPECT_EQ(cls->instanceSize, 48u);
    EXPECT_EQ(lazyMessageSelector()->cacheLine, 5u);
    EXPECT_EQ(lazyMessageSelector()->parent, KZSelector_Comparison());
    // The comparison selector's interface answers through the child selector's one.
    KZOwned<void> instance = own<void>(KZInit(KZAlloc(cls, 0)));
    EXPECT_EQ(KZGetInterface(instance.get(), KZSelector_Comparison()),
              KZGetInterface(instance.get(), lazyMessageSelector()));
}

} // namespace
