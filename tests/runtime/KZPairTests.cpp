// KZPair: init and accessors, comparison of both elements, the XOR hash, and copies that make new
// pairs (with the elements copied too when options are given).
#include "RuntimeObjects.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZPair.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

namespace {

// Wraps a freshly allocated and initialized pair in KZOwned, so the test's reference ends with the
// enclosing scope; the element counts below depend on that.
KZOwned<KZPair> newPair(void* first, void* second) {
    return own<KZPair>(KZPairInit(KZAlloc(KZPairClass(), 0), first, second));
}

KZOwned<KZString> pairNewString(const char* text) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text));
}

TEST(KZPairTest, HoldsBothElementsRetained) {
    KZOwned<KZString> a = pairNewString("a");
    KZOwned<KZString> b = pairNewString("b");
    // Baseline count word of the first element: while the pair lives it should be one higher, and
    // once the pair's scope ends at the closing brace it must be back to this value.
    const uint32_t before = countWordOf(a.get());
    {
        KZOwned<KZPair> pair = newPair(a.get(), b.get());
        EXPECT_EQ(KZPairGetFirstObject(pair.get()), a.get());
        EXPECT_EQ(KZPairGetSecondObject(pair.get()), b.get());
        EXPECT_EQ(countWordOf(a.get()), before + 1);
        EXPECT_EQ(KZStringGetCStringPtr(KZGetClassName(pair.get())), std::string("KZPair"));
    }
    EXPECT_EQ(countWordOf(a.get()), before);
    // NULL pairs give NULL from both accessors, and initializing a NULL allocation returns NULL
    // instead of crashing.
    EXPECT_EQ(KZPairGetFirstObject(nullptr), nullptr);
    EXPECT_EQ(KZPairGetSecondObject(nullptr), nullptr);
    EXPECT_EQ(KZPairInit(nullptr, a.get(), b.get()), nullptr);
    // The class is found by its name, so it is registered under "KZPair".
    EXPECT_EQ(KZClassFromCString("KZPair"), KZPairClass());
}

TEST(KZPairTest, ComparesAndHashesByBothElements) {
    KZOwned<KZString> x = pairNewString("x");
    KZOwned<KZString> otherX = pairNewString("x");
    KZOwned<KZString> y = pairNewString("y");
    // Pairs with a NULL first element and equal but distinct second strings: equality and ordering
    // look at element values, not at element addresses.
    KZOwned<KZPair> nullX = newPair(nullptr, x.get());
    KZOwned<KZPair> nullOtherX = newPair(nullptr, otherX.get());
    EXPECT_TRUE(KZEqual(nullX.get(), nullOtherX.get()));
    // A NULL element adds nothing to the hash, so a pair of NULL and x hashes exactly like x
    // alone.
    EXPECT_EQ(KZHash(nullX.get()), KZHash(x.get()));
    EXPECT_EQ(KZCompare(nullX.get(), nullOtherX.get()), 0);

    KZOwned<KZPair> xy = newPair(x.get(), y.get());
    KZOwned<KZPair> xx = newPair(x.get(), x.get());
    KZOwned<KZPair> yx = newPair(y.get(), x.get());
    // Because the hash is the XOR of the two element hashes, xy and yx hash alike; only comparison
    // and equality tell the order of the elements.
    EXPECT_EQ(KZHash(xy.get()), KZHash(x.get()) ^ KZHash(y.get()));
    EXPECT_FALSE(KZEqual(xy.get(), xx.get()));
    EXPECT_GT(KZCompare(xy.get(), xx.get()), 0); // firsts equal, seconds decide
    EXPECT_LT(KZCompare(xy.get(), yx.get()), 0); // firsts decide
    EXPECT_GT(KZCompare(yx.get(), xy.get()), 0);

    // Anything that is no pair: never equal, ordered by address.
    EXPECT_FALSE(KZEqual(xy.get(), x.get()));
    // Against an object that is no pair, the result is whatever plain pointer comparison gives for
    // the two addresses.
    EXPECT_EQ(KZCompare(xy.get(), x.get()), KZPointerCompare(xy.get(), x.get()));
}

TEST(KZPairTest, CopiesAreNewPairsAndCopiesWithOptionsCopyTheElements) {
    KZOwned<KZString> text = own<KZString>(KZStringMutableCopy(pairNewString("t").get()));
    KZOwned<KZString> second = pairNewString("s");
    KZOwned<KZPair> pair = newPair(text.get(), second.get());

    // Both copy entry points return a new pair object, yet the elements are the same objects:
    // neither call copies them.
    for (void* (*copier)(void*) : {KZCopy, KZMutableCopy}) {
        KZOwned<KZPair> copy = own<KZPair>(copier(pair.get()));
        EXPECT_NE(copy.get(), pair.get());
        EXPECT_TRUE(KZIsMemberOfClass(copy.get(), KZPairClass()));
        EXPECT_EQ(KZPairGetFirstObject(copy.get()), text.get());
        EXPECT_EQ(KZPairGetSecondObject(copy.get()), second.get());
    }

    // Bit 1 asks for mutable copies of the leaves: the elements are new, equal objects.
    KZOwned<KZPair> deep = own<KZPair>(KZCopyWithOptions(pair.get(), 2));
    // With option value 2 both elements are new objects, yet the pair still compares equal to the
    // original because equality goes by element values.
    EXPECT_NE(KZPairGetFirstObject(deep.get()), text.get());
    EXPECT_NE(KZPairGetSecondObject(deep.get()), second.get());
    EXPECT_TRUE(KZEqual(deep.get(), pair.get()));
    // The second element started as an immutable "s"; with bit 1 set its copy is a mutable string.
    EXPECT_TRUE(KZIsKindOfClass(KZPairGetSecondObject(deep.get()), KZMutableStringClass()));
    // Without options the mutable element becomes an immutable copy; NULL stays NULL.
    KZOwned<KZPair> withNull = newPair(text.get(), nullptr);
    // Options 0 still copy the elements: the mutable first element comes back as a different,
    // immutable string.
    KZOwned<KZPair> plain = own<KZPair>(KZCopyWithOptions(withNull.get(), 0));
    EXPECT_NE(KZPairGetFirstObject(plain.get()), text.get());
    EXPECT_FALSE(KZIsKindOfClass(KZPairGetFirstObject(plain.get()), KZMutableStringClass()));
    EXPECT_EQ(KZPairGetSecondObject(plain.get()), nullptr);
}

} // namespace
