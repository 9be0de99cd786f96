// The two sorts against std::sort over every kind of element (the integer widths, odd sizes and
// large ones), with duplicates, and their comparison counts on ordered input.
#include "runtime/KZSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Context for compareBytes: the width of one element and a count of comparisons made, so a test
// can check that none happened.
struct ByteCompare {
    size_t size;
    uint64_t calls;
};

// The bytes are only 0 to 3, so memcmp orders them exactly as std::string does. std::sort on the
// strings therefore gives the reference order.
int compareBytes(const void* a, const void* b, void* context) {
    ByteCompare* compare = static_cast<ByteCompare*>(context);
    compare->calls++;
    return std::memcmp(a, b, compare->size);
}

TEST(KZSort, AgreesWithStdSortForEveryElementSize) {
    std::mt19937 random(7);
    // The sizes cover the 1-, 2-, 4- and 8-byte integer widths, the odd sizes 3 and 12, and a
    // large 200-byte element. The counts include 0, 1 and 2 as edge cases.
    for (size_t size : {1, 2, 3, 4, 8, 12, 200}) {
        for (size_t count : {0, 1, 2, 10, 11, 12, 100, 1000}) {
            // Few distinct first bytes, so many elements compare equal or share a prefix.
            std::vector<std::string> elements(count);
            for (std::string& element : elements) {
                element.resize(size);
                for (char& byte : element)
                    byte = static_cast<char>(random() % 4);
            }
            // The same elements are laid end to end in one buffer of count × size bytes, which is
            // the layout KZSort works on.
            std::vector<char> packed;
            for (const std::string& element : elements)
                packed.insert(packed.end(), element.begin(), element.end());

            ByteCompare compare{size, 0};
            KZSort(packed.data(), count, size, compareBytes, &compare);
            std::sort(elements.begin(), elements.end());
            std::string expected;
            for (const std::string& element : elements)
                expected += element;
            EXPECT_EQ(std::string(packed.begin(), packed.end()), expected) << size << " x " << count;
            // Zero or one element is already ordered, so the sort must not call the comparison at
            // all.
            if (count < 2) {
                EXPECT_EQ(compare.calls, 0u);
            }
        }
    }
}

// The context is a plain uint64_t counter of calls.
int compareInts(const void* a, const void* b, void* context) {
    ++*static_cast<uint64_t*>(context);
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

TEST(KZSort, OrderedAndEqualInputTakeAboutNLogNComparisons) {
    const int n = 1000;
    // For n = 1000, log2 n is about 9.97, so nLogN is about 9966 and the limit checked below is
    // about 19932 comparisons.
    const double nLogN = n * std::log2(n);
    std::vector<int> ascending(n);
    std::vector<int> descending(n);
    const std::vector<int> equal(n, 5);
    for (int i = 0; i < n; i++) {
        ascending[i] = i;
        descending[i] = n - i;
    }
    // Each vector is taken by value, so the sort works on a copy and the source vectors stay
    // unchanged.
    for (std::vector<int> values : {ascending, descending, equal}) {
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        uint64_t comparisons = 0;
        KZSort(values.data(), values.size(), sizeof(int), compareInts, &comparisons);
        EXPECT_EQ(values, expected);
        // A quadratic sort would need on the order of n²/2 = 500000 comparisons here, far past the
        // bound.
        EXPECT_LT(static_cast<double>(comparisons), 2 * nLogN);
    }
}

// KZSortPointers hands the comparison the stored pointer values themselves, so this compares the
// strings directly without dereferencing.
int32_t sortCompareStrings(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

// KZSort passes the address of each element, so with pointer-sized elements the strings are
// reached through one dereference.
int compareStringPointers(const void* a, const void* b, void*) {
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

TEST(KZSort, PointersAreComparedByTheirValues) {
    char a[] = "a";
    char b[] = "b";
    char c[] = "c";
    void* values[] = {c, a, b};
    KZSortPointers(values, 3, sortCompareStrings);
    EXPECT_EQ(values[0], a);
    EXPECT_EQ(values[1], b);
    EXPECT_EQ(values[2], c);

    void* again[] = {c, a, b};
    KZSort(again, 3, sizeof(void*), compareStringPointers, nullptr);
    // Sorting the same pointers with KZSort and a matching comparison must give the same order.
    EXPECT_EQ(std::vector<void*>(again, again + 3), std::vector<void*>(values, values + 3));

    std::vector<std::string> words;
    std::mt19937 random(3);
    // 500 words drawn from only 100 values ensure many duplicates.
    for (int i = 0; i < 500; i++)
        words.push_back(std::to_string(random() % 100));
    std::vector<void*> pointers;
    // The words vector is not resized after this, so the data() pointers stay valid through the
    // sort.
    for (std::string& word : words)
        pointers.push_back(word.data());
    KZSortPointers(pointers.data(), pointers.size(), sortCompareStrings);
    EXPECT_TRUE(std::is_sorted(pointers.begin(), pointers.end(), [](void* x, void* y) {
        return std::strcmp(static_cast<const char*>(x), static_cast<const char*>(y)) < 0;
    }));
}

} // namespace
