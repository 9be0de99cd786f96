// Selectors and interfaces: method counts and cache lines, slot inheritance, child selectors that
// serve their ancestors, interfaces installed on a superclass after its subclasses, evictions on
// a shared cache line, the runtime's default interfaces, class interfaces, the fatal lookups and
// lookups racing with installs on other classes.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

// Creates a subclass of the given class with every other argument zero or null, so these classes
// differ only by their place in the hierarchy.
KZOwned<KZClass> interfaceNewClass(KZClass* superclass) {
    return own<KZClass>(KZNewClass(nullptr, superclass, 0, 0, nullptr, nullptr));
}

// The interface struct size is 24 bytes plus 8 per method slot, which the method counts test below
// confirms; a non-null parent makes this a child selector.
KZOwned<KZSelector> newSelector(uint32_t methodCount, KZSelector* parent = nullptr) {
    return own<KZSelector>(KZAllocSelector(nullptr, 24 + 8 * methodCount, parent));
}

// Returns an owned, initialized instance with no extra bytes, which is where instance interface
// lookups start.
KZOwned<void> interfaceNewInstance(KZClass* cls) {
    return own<void>(KZInit(KZAlloc(cls, 0)));
}

// Installs a fresh interface whose slots the caller fills, and hands it back borrowed (the class
// holds it).
template <typename Record, typename Fill>
Record* interfaceInstall(KZClass* cls, KZSelector* selector, Fill fill) {
    KZInterface* interface = KZNewInterface(selector);
    // The cast is valid because every Record used here begins with a KZInterface followed by its
    // method slots.
    Record* record = reinterpret_cast<Record*>(interface);
    // Slots are filled before installation, because installation is where slots still holding the
    // trap take the superclass interface's methods.
    fill(record);
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    return record;
}

// A one-method interface; its slot holds a function that answers the interface's tag.
struct TaggedInterface {
    // The base must come first so that a TaggedInterface pointer and its KZInterface pointer
    // coincide.
    KZInterface base;
    // This is the single method slot; left unfilled it holds the runtime's trap, which aborts when
    // called.
    int (*tag)();
};

// Each tag value instantiates a separate function, so comparing slot pointers shows which
// interface's method was kept.
template <int value>
int answer() {
    return value;
}

// These fixed-answer functions exist so that slot pointers can be compared by identity.
bool equalA(const void*, const void*) {
    return true;
}
int32_t compareA(const void*, const void*) {
    return 5;
}
uint64_t hashA(const void*) {
    return 11;
}
bool equalB(const void*, const void*) {
    return false;
}
int32_t compareB(const void*, const void*) {
    return -5;
}

// The method count is (size - 24) / 8, so 32 bytes gives 1 and 24 bytes gives 0.
TEST(KZSelector, MethodCountsAndCacheLines) {
    EXPECT_EQ(newSelector(1)->methodCount, 1u);
    EXPECT_EQ(own<KZSelector>(KZAllocSelector(nullptr, 32, nullptr))->methodCount, 1u);
    EXPECT_EQ(own<KZSelector>(KZAllocSelector(nullptr, 24, nullptr))->methodCount, 0u);

    // Seventeen fresh selectors take lines from a counter over 16..31: the formula maps 16 to 17
    // and 30 to 31, and sends 31 back to 16, so the 17th selector repeats the first. This holds
    // only if nothing else allocates selectors between these calls.
    std::vector<KZOwned<KZSelector>> selectors;
    for (int i = 0; i < 17; i++)
        selectors.push_back(newSelector(1));
    for (int i = 0; i < 16; i++) {
        EXPECT_GE(selectors[i]->cacheLine, 16u);
        EXPECT_LE(selectors[i]->cacheLine, 31u);
        EXPECT_EQ(selectors[i + 1]->cacheLine, 16 + (selectors[i]->cacheLine - 15) % 16);
    }
    EXPECT_EQ(selectors[16]->cacheLine, selectors[0]->cacheLine);

    // An explicit line overrides the counter; lines below 16 are accepted, and 32 is refused in
    // the death test below.
    KZOwned<KZSelector> fixed = newSelector(1);
    KZSelectorSetCacheLine(fixed.get(), 4);
    EXPECT_EQ(fixed->cacheLine, 4u);
}

// The runtime's own selectors have fixed lines and method counts, have no parent, and are objects
// of the selector class.
TEST(KZSelector, StandardSelectorsSitOnFixedLines) {
    struct Case {
        KZSelector* selector;
        uint32_t cacheLine;
        uint32_t methodCount;
    };
    const Case cases[] = {
        {KZSelector_Allocation(), 1, 2}, {KZSelector_Comparison(), 2, 3},   {KZSelector_Copying(), 1, 3},
        {KZSelector_Locking(), 3, 2},    {KZSelector_Description(), 31, 2}, {KZSelector_Buffer(), 9, 4},
        {KZSelector_Stream(), 10, 7},    {KZSelector_Conversion(), 11, 6},  {KZSelector_Egg(), 30, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.selector->cacheLine, c.cacheLine);
        EXPECT_EQ(c.selector->methodCount, c.methodCount);
        EXPECT_EQ(c.selector->parent, nullptr);
        EXPECT_EQ(c.selector->header.cls, KZSelectorClass());
    }
}

// Every slot of a new interface holds KZUninitializedMethodTrap until it is filled; a null
// selector yields no interface.
TEST(KZInterface, NewInterfacesStartWithEveryMethodTheTrap) {
    KZOwned<KZSelector> selector = newSelector(3);
    KZOwned<KZInterface> interface = own<KZInterface>(KZNewInterface(selector.get()));
    EXPECT_EQ(interface->sel, selector.get());
    EXPECT_EQ(interface->header.cls, KZInterfaceClass());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(KZInterfaceGetMethods(interface.get())[i], KZUninitializedMethodTrap);
    EXPECT_EQ(KZNewInterface(nullptr), nullptr);
}

TEST(KZInterface, UnsetSlotsInheritFromTheSuperclassInterface) {
    KZOwned<KZClass> base = interfaceNewClass(KZObjectClass());
    interfaceInstall<KZComparisonInterface>(base.get(), KZSelector_Comparison(),
                                            [](KZComparisonInterface* comparison) {
                                                comparison->equal = equalA;
                                                comparison->compare = compareA;
                                                comparison->hash = hashA;
                                            });
    // The subclass fills equal and compare but leaves hash, so installation copies hashA down from
    // the base class's interface into the subclass's record.
    KZOwned<KZClass> sub = interfaceNewClass(base.get());
    KZComparisonInterface* subComparison = interfaceInstall<KZComparisonInterface>(
        sub.get(), KZSelector_Comparison(), [](KZComparisonInterface* comparison) {
            comparison->equal = equalB;
            comparison->compare = compareB;
        });
    KZOwned<void> instance = interfaceNewInstance(sub.get());
    auto* found =
        reinterpret_cast<KZComparisonInterface*>(KZGetInterface(instance.get(), KZSelector_Comparison()));
    // The lookup returns the subclass's own record with the inherited slot written into it, not a
    // separate merged copy.
    EXPECT_EQ(found, subComparison);
    EXPECT_EQ(found->equal, equalB);
    EXPECT_EQ(found->compare, compareB);
    EXPECT_EQ(found->hash, hashA);
}

TEST(KZInterface, AnInterfaceForAChildSelectorServesItsAncestors) {
    // a has one method, b has two with parent a, and c has three with parent b.
    KZOwned<KZSelector> a = newSelector(1);
    KZOwned<KZSelector> b = newSelector(2, a.get());
    KZOwned<KZSelector> c = newSelector(3, b.get());
    KZOwned<KZClass> base = interfaceNewClass(KZObjectClass());
    KZOwned<KZClass> sub = interfaceNewClass(base.get());
    interfaceInstall<TaggedInterface>(base.get(), a.get(), [](TaggedInterface* i) { i->tag = answer<1>; });
    // The child's interface leaves slot 0 to the parent selector's interface on the superclass.
    KZInterface* forC = &interfaceInstall<TaggedInterface>(sub.get(), c.get(), [](TaggedInterface*) {})->base;
    EXPECT_EQ(reinterpret_cast<TaggedInterface*>(forC)->tag, answer<1>);

    // The single interface installed for c answers lookups for c, b and a alike, through both the
    // aborting and the querying lookup.
    KZOwned<void> instance = interfaceNewInstance(sub.get());
    for (KZSelector* selector : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(KZGetInterface(instance.get(), selector), forC);
        KZInterface* out = nullptr;
        EXPECT_TRUE(KZQueryInterface(instance.get(), selector, &out));
        EXPECT_EQ(out, forC);
    }
    // Only a is installed on the base class, so querying b fails; out is preset to a non-null
    // value to show that a failed query writes nullptr.
    KZOwned<void> baseInstance = interfaceNewInstance(base.get());
    KZInterface* out = forC;
    EXPECT_FALSE(KZQueryInterface(baseInstance.get(), b.get(), &out));
    EXPECT_EQ(out, nullptr);
}

TEST(KZInterface, AnInterfaceInstalledOnASuperclassLaterIsFoundAndCopiedDown) {
    KZOwned<KZClass> base = interfaceNewClass(KZObjectClass());
    KZOwned<KZClass> middle = interfaceNewClass(base.get());
    KZOwned<KZClass> sub = interfaceNewClass(middle.get());
    KZOwned<void> instance = interfaceNewInstance(sub.get());
    KZOwned<KZSelector> selector = newSelector(1);
    // The query fails before installation, and passing nullptr as out shows that the out pointer
    // is optional.
    EXPECT_FALSE(KZQueryInterface(instance.get(), selector.get(), nullptr));

    TaggedInterface* late = interfaceInstall<TaggedInterface>(base.get(), selector.get(),
                                                              [](TaggedInterface* i) { i->tag = answer<7>; });
    // The grandchild's instance finds an interface installed on its grandparent after the instance
    // was created.
    EXPECT_EQ(KZGetInterface(instance.get(), selector.get()), &late->base);

    // The rows of the tables on the way now hold it themselves.
    struct Row {
        // The probe mimics a table row, a selector followed by its interface; the found row's
        // interface differs from the probe's null one, so the match goes by selector alone.
        const void* selector;
        KZInterface* interface;
    };
    const Row probe{selector.get(), nullptr};
    // Both the middle class and the subclass must hold a row, which shows the lookup copied the
    // entry into every level it passed through, not only into the class it looked up.
    for (KZClass* cls : {middle.get(), sub.get()}) {
        const Row* row =
            static_cast<const Row*>(KZGenericHashTableFind(&cls->instanceInterfaces.rows, &probe));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->interface, &late->base);
    }
}

TEST(KZInterface, SelectorsOnOneCacheLineEvictEachOtherButBothResolve) {
    KZOwned<KZSelector> first = newSelector(1);
    KZOwned<KZSelector> second = newSelector(1);
    // Putting second on first's line makes each lookup evict the other's cache entry.
    KZSelectorSetCacheLine(second.get(), first->cacheLine);
    KZOwned<KZClass> cls = interfaceNewClass(KZObjectClass());
    TaggedInterface* forFirst = interfaceInstall<TaggedInterface>(
        cls.get(), first.get(), [](TaggedInterface* i) { i->tag = answer<1>; });
    TaggedInterface* forSecond = interfaceInstall<TaggedInterface>(
        cls.get(), second.get(), [](TaggedInterface* i) { i->tag = answer<2>; });
    KZOwned<void> instance = interfaceNewInstance(cls.get());
    // Alternating over three rounds means every lookup after the first follows an eviction, so
    // each one must fall back to the class tables and still return the right interface.
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(KZGetInterface(instance.get(), first.get()), &forFirst->base);
        EXPECT_EQ(KZGetInterface(instance.get(), second.get()), &forSecond->base);
    }
}

TEST(KZInterface, EveryClassStartsWithTheRuntimeDefaults) {
    // 40 is the instance size, which the default description later reports as the object's size.
    KZOwned<KZClass> cls = own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 40, 0, nullptr, nullptr));
    KZOwned<void> instance = interfaceNewInstance(cls.get());
    // Allocation is a class interface and is looked up on the class; the other three are instance
    // interfaces.
    EXPECT_EQ(KZGetClassInterface(cls.get(), KZSelector_Allocation()), KZDefaultAllocation());
    EXPECT_EQ(KZGetInterface(instance.get(), KZSelector_Comparison()), KZDefaultComparison());
    EXPECT_EQ(KZGetInterface(instance.get(), KZSelector_Copying()), KZDefaultCopying());
    EXPECT_EQ(KZGetInterface(instance.get(), KZSelector_Description()), KZDefaultDescription());

    auto* comparison = reinterpret_cast<KZComparisonInterface*>(KZDefaultComparison());
    EXPECT_EQ(comparison->equal, KZPointerEqual);
    EXPECT_EQ(comparison->compare, KZPointerCompare);
    EXPECT_EQ(comparison->hash, KZPointerHash);
    auto* description = reinterpret_cast<KZDescriptionInterface*>(KZDefaultDescription());
    EXPECT_EQ(description->getSizeInBytes(instance.get()), 40u);

    // Copying by retain: the copy is the object with one more reference.
    KZOwned<void> copy = own<void>(KZCopy(instance.get()));
    EXPECT_EQ(copy.get(), instance.get());
    // Masked with KZObjectCountMask, the count word reads 2: the original reference plus the
    // copy's.
    EXPECT_EQ(countWordOf(instance.get()) & KZObjectCountMask, 2u);
    // Options passed to the default copy change nothing here; it also returns the same object.
    KZOwned<void> optionsCopy = own<void>(KZDefaultCopyWithOptions(instance.get(), 2));
    EXPECT_EQ(optionsCopy.get(), instance.get());
    // Copying null yields null rather than aborting.
    EXPECT_EQ(KZCopy(nullptr), nullptr);
}

TEST(KZInterface, SelectorsCompareByAddressAndInterfacesBySelector) {
    KZOwned<KZSelector> selector = newSelector(1);
    KZOwned<KZSelector> other = newSelector(1);
    KZOwned<KZInterface> one = own<KZInterface>(KZNewInterface(selector.get()));
    KZOwned<KZInterface> two = own<KZInterface>(KZNewInterface(selector.get()));
    KZOwned<KZInterface> three = own<KZInterface>(KZNewInterface(other.get()));
    auto* interfaces =
        reinterpret_cast<KZComparisonInterface*>(KZGetInterface(one.get(), KZSelector_Comparison()));
    // Two distinct interface objects with the same selector compare equal, and an interface hashes
    // to the pointer hash of its selector, so comparison looks through to sel.
    EXPECT_TRUE(interfaces->equal(one.get(), two.get()));
    EXPECT_FALSE(interfaces->equal(one.get(), three.get()));
    EXPECT_EQ(interfaces->compare(one.get(), three.get()), KZPointerCompare(selector.get(), other.get()));
    EXPECT_EQ(interfaces->hash(one.get()), KZPointerHash(selector.get()));

    auto* selectors =
        reinterpret_cast<KZComparisonInterface*>(KZGetInterface(selector.get(), KZSelector_Comparison()));
    // Selectors themselves compare by address, so two selectors with equal method counts still
    // differ.
    EXPECT_FALSE(selectors->equal(selector.get(), other.get()));
    EXPECT_EQ(selectors->hash(selector.get()), KZPointerHash(selector.get()));
}

// Counts calls through the custom allocator; it is reset just before the allocations it measures.
int allocations = 0;
void* countingAlloc(KZClass* cls, size_t extraBytes) {
    allocations++;
    // Delegates to the runtime's object allocator, so only the counter distinguishes this from
    // default allocation.
    return KZAllocObject(cls, extraBytes);
}

TEST(KZInterface, ClassInterfacesServeTheClassAndItsSubclasses) {
    KZOwned<KZClass> base = interfaceNewClass(KZObjectClass());
    // Built by hand instead of with interfaceInstall because a class interface is installed with
    // KZInstallClassInterface.
    KZInterface* allocation = KZNewInterface(KZSelector_Allocation());
    auto* record = reinterpret_cast<KZAllocationInterface*>(allocation);
    record->alloc = countingAlloc;
    record->dealloc = KZDeallocObject;
    KZInstallClassInterface(base.get(), allocation);
    KZRelease(allocation);
    // The subclass is created after the class interface is installed and still uses it, as the
    // count of two below shows.
    KZOwned<KZClass> sub = interfaceNewClass(base.get());

    allocations = 0;
    KZRelease(KZAlloc(base.get(), 0));
    KZRelease(KZAlloc(sub.get(), 0));
    EXPECT_EQ(allocations, 2);
    EXPECT_EQ(KZGetClassInterface(sub.get(), KZSelector_Allocation()), allocation);

    // Comparison is not a class interface of this class, so the query fails and clears out.
    KZInterface* out = allocation;
    EXPECT_FALSE(KZQueryClassInterface(base.get(), KZSelector_Comparison(), &out));
    EXPECT_EQ(out, nullptr);
}

TEST(KZInterfaceDeathTest, MissingInterfacesTrapsAndShortInterfacesEndTheProcess) {
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KZOwned<KZClass> cls = interfaceNewClass(KZObjectClass());
    KZOwned<void> instance = interfaceNewInstance(cls.get());
    KZOwned<KZSelector> selector = newSelector(2);
    // A selector never installed anywhere has no runtime default, so the instance lookup aborts
    // instead of returning null; the anchored patterns require exactly this message and nothing
    // more.
    EXPECT_EXIT(KZGetInterface(instance.get(), selector.get()), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZRuntime: Interface '.*' is not defined for class '.*'\n$");
    EXPECT_EXIT(KZGetInterface(nullptr, selector.get()), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZGetInterface: Failed Runtime Requirement\\( object != NULL \\)\n$");
    // The class lookup likewise aborts when a class interface is missing.
    EXPECT_EXIT(KZGetClassInterface(cls.get(), selector.get()), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZRuntime: Class interface '.*' is not defined for class '.*'\n$");

    TaggedInterface* unfilled =
        interfaceInstall<TaggedInterface>(cls.get(), selector.get(), [](TaggedInterface*) {});
    // The slot was left unfilled, and no superclass interface exists for this selector, so it
    // keeps the trap and calling it aborts.
    EXPECT_EXIT(unfilled->tag(), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZRuntime: Calling an uninitialized interface method\n$");

    // shorter has one method, but its parent, with two methods, is already installed on cls, so
    // copying the parent's methods into it breaks the size requirement and aborts.
    KZOwned<KZSelector> shorter = newSelector(1, selector.get());
    EXPECT_EXIT(KZInstallInterface(cls.get(), own<KZInterface>(KZNewInterface(shorter.get())).get()),
                testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZInterfaceInheritMethods: Failed Runtime Requirement\\( "
                "dstInterface->sel->methodCount >= fromSelector->methodCount \\)\n$");
}

TEST(KZSelectorDeathTest, ImpossibleSizesAndLinesAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 16 bytes is smaller than sizeof(KZInterface), so no selector can describe an interface of
    // that size.
    EXPECT_EXIT(KZAllocSelector(nullptr, 16, nullptr), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZAllocSelector: Failed Runtime Requirement\\( interfaceStructSize >= "
                "sizeof\\(KZInterface\\) \\)\n$");
    KZOwned<KZSelector> selector = newSelector(1);
    // 32 is the first line outside the cache, which KZInterfaceCacheSize bounds.
    EXPECT_EXIT(KZSelectorSetCacheLine(selector.get(), 32), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZSelectorSetCacheLine: Failed Runtime Requirement\\( cacheLine < "
                "KZInterfaceCacheSize \\)\n$");
}

// More selectors than the counter's sixteen lines, so lookups keep evicting each other from the
// cache and go to the rows under the tables' flags. Half of them are installed on the base class
// only after the looked-up classes exist, so lookups also copy them down concurrently.
TEST(KZInterfaceConcurrency, LookupsFindTheRightInterfaceWhileOtherClassesInstall) {
    constexpr int selectorCount = 40;
    constexpr int lookupClassCount = 4;
    constexpr int lookupThreads = 8;
    constexpr int rounds = 1000;
    constexpr int installerThreads = 2;
    constexpr int installedClasses = 40;

    std::vector<KZOwned<KZSelector>> selectors;
    for (int i = 0; i < selectorCount; i++)
        selectors.push_back(newSelector(1));
    KZOwned<KZClass> base = interfaceNewClass(KZObjectClass());
    std::vector<KZOwned<KZClass>> classes;
    std::vector<KZOwned<void>> instances;
    // expected[c][s] records what each lookup must return: the class's own interface for even s,
    // and the base's interface for odd s.
    std::vector<std::vector<KZInterface*>> expected(lookupClassCount,
                                                    std::vector<KZInterface*>(selectorCount));
    for (int c = 0; c < lookupClassCount; c++) {
        classes.push_back(interfaceNewClass(base.get()));
        instances.push_back(interfaceNewInstance(classes.back().get()));
        for (int s = 0; s < selectorCount; s += 2) {
            expected[c][s] =
                &interfaceInstall<TaggedInterface>(classes.back().get(), selectors[s].get(),
                                                   [](TaggedInterface* i) { i->tag = answer<1>; })
                     ->base;
        }
    }
    // Odd selectors are installed on base only after every lookup instance exists, so their rows
    // have to be copied down during the concurrent lookups.
    for (int s = 1; s < selectorCount; s += 2) {
        KZInterface* onBase =
            &interfaceInstall<TaggedInterface>(base.get(), selectors[s].get(), [](TaggedInterface* i) {
                 i->tag = answer<2>;
             })->base;
        for (int c = 0; c < lookupClassCount; c++)
            expected[c][s] = onBase;
    }

    // Mismatches are counted atomically instead of asserted inside the threads, and the count is
    // checked once after every thread has joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < lookupThreads; t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; round++) {
                for (int c = 0; c < lookupClassCount; c++) {
                    for (int s = 0; s < selectorCount; s++) {
                        // 7 and 40 share no factor, so as s runs from 0 to 39 every selector is
                        // visited once, starting from a point that shifts with thread and round so
                        // the threads contend on different lines.
                        const int selector = (s * 7 + t + round) % selectorCount;
                        if (KZGetInterface(instances[c].get(), selectors[selector].get()) !=
                            expected[c][selector])
                            wrong++;
                    }
                }
            }
        });
    }
    // Meanwhile the installer threads create fresh subclasses of base, so the runtime changes
    // shared structures while lookups run on other classes.
    for (int t = 0; t < installerThreads; t++) {
        threads.emplace_back([&] {
            for (int n = 0; n < installedClasses; n++) {
                KZOwned<KZClass> cls = interfaceNewClass(base.get());
                std::vector<KZOwned<KZSelector>> children;
                for (int s = 0; s < 8; s++) {
                    // Each child selector has one method and has one of the first eight shared
                    // selectors as its parent.
                    children.push_back(newSelector(1, selectors[s].get()));
                    interfaceInstall<TaggedInterface>(cls.get(), children.back().get(),
                                                      [](TaggedInterface* i) { i->tag = answer<3>; });
                }
                KZOwned<void> instance = interfaceNewInstance(cls.get());
                // selectors[1] is odd, so base holds an interface for it, yet the new class's
                // child interface must win, because an interface for a child selector serves its
                // ancestors on its own class.
                if (KZGetInterface(instance.get(), selectors[1].get())->sel != children[1].get()) wrong++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
