// Generic arrays: growth steps, the core replace edit, index errors, external storage, reverse
// and shuffle over every swap width, and the three sorts.
#include "ChannelRecorder.h"

#include "runtime/KZGenericArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Treats length as a byte count, so it holds only for arrays of one-byte elements.
std::string genericArrayContents(const KZGenericArray& array) {
    return std::string(static_cast<const char*>(array.data), static_cast<size_t>(array.length));
}

// An array of one-byte letters.
struct LetterArray {
    KZGenericArray array;
    explicit LetterArray(const char* letters) {
        KZGenericArrayInit(&array, 1);
        KZGenericArrayAppendElements(&array, letters, static_cast<int64_t>(std::strlen(letters)));
    }
    ~LetterArray() { KZGenericArrayFinalize(&array); }
};

// The first append reserves 32 elements. Each later growth adds a quarter, rounded down: 32, 40,
// 50, then 62 from 62.5, 77 from 77.5, and 96 from 96.25.
TEST(KZGenericArray, SingleAppendsGrowByAQuarterFromThirtyTwo) {
    KZGenericArray array;
    KZGenericArrayInit(&array, sizeof(int64_t));
    std::vector<int64_t> capacities;
    for (int64_t i = 0; i < 96; i++) {
        KZGenericArrayAppendElements(&array, &i, 1);
        if (capacities.empty() || capacities.back() != array.capacity) capacities.push_back(array.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int64_t>{32, 40, 50, 62, 77, 96}));
    for (int64_t i = 0; i < 96; i++) {
        EXPECT_EQ(*static_cast<int64_t*>(KZGenericArrayGetPointerToElementAtIndex(&array, i)), i);
    }
    // Finalize frees the data and zeroes the capacity but keeps elementSize, so the same struct is
    // used again below without a new Init.
    KZGenericArrayFinalize(&array);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.elementSize, static_cast<int64_t>(sizeof(int64_t)));

    // Reserving less than 32 still gives 32.
    KZGenericArrayReserve(&array, 10);
    EXPECT_EQ(array.capacity, 32);
    EXPECT_EQ(array.length, 0);
    // SetLength grows the capacity to exactly the length asked for, not by a quarter-sized step.
    // Shrinking the length keeps the capacity.
    KZGenericArraySetLength(&array, 40);
    EXPECT_EQ(array.capacity, 40);
    EXPECT_EQ(array.length, 40);
    KZGenericArraySetLength(&array, 3);
    EXPECT_EQ(array.capacity, 40);
    KZGenericArrayFinalize(&array);
}

// The range's elements are removed and count new ones go in their place. An empty range is a pure
// insert, and a null source inserts zero bytes.
TEST(KZGenericArray, ReplaceEditsTheRange) {
    struct Case {
        const char* before;
        KZRange range;
        const char* inserted; // NULL: zeros
        int64_t count;
        std::string after;
    };
    const Case cases[] = {
        {"abcd", {2, 1}, "xyz", 3, "abxyzd"}, {"abcd", {1, 2}, "", 0, "ad"},
        {"abcd", {0, 0}, "xy", 2, "xyabcd"},  {"abcd", {4, 0}, "e", 1, "abcde"},
        {"abcd", {0, 4}, "z", 1, "z"},        {"abcd", {1, 1}, nullptr, 2, std::string("a\0\0cd", 5)},
        {"abcd", {2, 0}, "", 0, "abcd"},
    };
    for (const Case& c : cases) {
        LetterArray letters(c.before);
        KZGenericArrayReplaceElements(&letters.array, c.range, c.inserted, c.count);
        EXPECT_EQ(genericArrayContents(letters.array), c.after)
            << c.before << " " << c.range.location << "," << c.range.length;
    }
}

TEST(KZGenericArray, AppendingItsOwnElementWhileGrowingReadsItBeforeTheOldStorageGoes) {
    KZGenericArray array;
    KZGenericArrayInit(&array, sizeof(int32_t));
    for (int32_t i = 0; i < 32; i++)
        KZGenericArrayAppendElements(&array, &i, 1);
    // The array is full at 32, so this append grows it while the source points into the old
    // storage. The element must be copied before that storage is freed.
    KZGenericArrayAppendElements(&array, KZGenericArrayGetPointerToElementAtIndex(&array, 5), 1);
    EXPECT_EQ(array.capacity, 40);
    EXPECT_EQ(*static_cast<int32_t*>(KZGenericArrayGetPointerToElementAtIndex(&array, 32)), 5);
    KZGenericArrayFinalize(&array);
}

using KZGenericArrayMessages = ChannelRecorderTest;

TEST_F(KZGenericArrayMessages, IndexesOutsideTheArrayGiveNullAndAnError) {
    LetterArray letters("abcd");
    EXPECT_EQ(KZGenericArrayGetPointerToElementAtIndex(&letters.array, -1), nullptr);
    EXPECT_EQ(KZGenericArrayGetPointerToElementAtIndex(&letters.array, 4), nullptr);
    EXPECT_EQ(*static_cast<char*>(KZGenericArrayGetPointerToElementAtIndex(&letters.array, 3)), 'd');
    // The error gives the bad index followed by the array's start and length.
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: KZGenericArrayGetPointerToElementAtIndex: Index -1 is outside 0,4\n",
                  "ERROR: KZGenericArrayGetPointerToElementAtIndex: Index 4 is outside 0,4\n"}));
}

TEST(KZGenericArray, ExternalStorageIsCopiedBeforeItChangesAndNeverFreed) {
    char buffer[] = "abcdef";
    KZGenericArray array;
    // The array points into the caller's buffer until its first change. That change copies the
    // elements into storage of its own, so the buffer stays as it was.
    KZGenericArrayInitWithExternalStorage(&array, buffer, 1, 6);
    EXPECT_TRUE(KZGenericArrayHasExternalStorage(&array));
    KZGenericArrayAppendElements(&array, "g", 1);
    EXPECT_FALSE(KZGenericArrayHasExternalStorage(&array));
    EXPECT_EQ(genericArrayContents(array), "abcdefg");
    EXPECT_STREQ(buffer, "abcdef");
    KZGenericArrayFinalize(&array);

    // Reserving less than it holds still takes every element along.
    std::vector<int64_t> many(100);
    std::iota(many.begin(), many.end(), 0);
    KZGenericArrayInitWithExternalStorage(&array, many.data(), sizeof(int64_t), 100);
    // The copy holds all 100 elements, so the capacity is 100, not 10 or 32.
    KZGenericArrayReserve(&array, 10);
    EXPECT_EQ(array.capacity, 100);
    EXPECT_EQ(std::memcmp(array.data, many.data(), 100 * sizeof(int64_t)), 0);
    EXPECT_NE(array.data, many.data());
    KZGenericArrayFinalize(&array);

    KZGenericArrayInitWithExternalStorage(&array, buffer, 1, 6);
    KZGenericArrayFinalize(&array); // does not free the caller's buffer
    EXPECT_STREQ(buffer, "abcdef");
}

// Elements whose bytes all carry their index, so any misplaced byte shows.
std::vector<uint8_t> indexedElements(int64_t count, int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count * size));
    for (int64_t i = 0; i < count; i++)
        std::memset(bytes.data() + i * size, static_cast<int>(i), size);
    return bytes;
}

TEST(KZGenericArray, ReverseSwapsEveryWidth) {
    // Widths from 1 to 200 bytes run every swap width. Counts 0 and 1 leave nothing to swap, 4 has
    // no middle element, and 7 leaves its middle one in place.
    for (int64_t size : {1, 2, 3, 4, 8, 12, 200}) {
        for (int64_t count : {0, 1, 4, 7}) {
            std::vector<uint8_t> bytes = indexedElements(count, size);
            KZGenericArray array;
            KZGenericArrayInit(&array, size);
            KZGenericArrayAppendElements(&array, bytes.data(), count);
            KZGenericArrayReverse(&array);
            const std::vector<uint8_t> reversed = indexedElements(count, size);
            for (int64_t i = 0; i < count; i++) {
                EXPECT_EQ(std::memcmp(KZGenericArrayGetPointerToElementAtIndex(&array, i),
                                      reversed.data() + (count - 1 - i) * size, size),
                          0)
                    << size << " x " << count << " at " << i;
            }
            KZGenericArrayFinalize(&array);
        }
    }
}

TEST(KZGenericArray, ShuffleKeepsTheElementsAndMovesEveryOneIncludingTheLast) {
    std::srand(11);
    for (int64_t size : {2, 3, 8, 200}) {
        const int64_t count = 5;
        std::vector<bool> lastReached(count, false);
        for (int round = 0; round < 200; round++) {
            std::vector<uint8_t> bytes = indexedElements(count, size);
            KZGenericArray array;
            KZGenericArrayInit(&array, size);
            KZGenericArrayAppendElements(&array, bytes.data(), count);
            KZGenericArrayShuffle(&array);
            std::vector<int> seen(count, 0);
            for (int64_t i = 0; i < count; i++) {
                const uint8_t* element =
                    static_cast<uint8_t*>(KZGenericArrayGetPointerToElementAtIndex(&array, i));
                ASSERT_LT(element[0], count);
                // Equal first and last bytes show each element moved whole. seen shows the result
                // is a permutation.
                EXPECT_EQ(element[size - 1], element[0]);
                seen[element[0]]++;
                if (element[0] == count - 1) lastReached[i] = true;
            }
            EXPECT_EQ(seen, std::vector<int>(count, 1));
            KZGenericArrayFinalize(&array);
        }
        // Over 200 rounds, the last element must have landed at every position.
        EXPECT_EQ(lastReached, std::vector<bool>(count, true)) << size;
    }

    LetterArray pair("ab");
    bool swapped = false;
    for (int round = 0; round < 50 && !swapped; round++) {
        KZGenericArrayShuffle(&pair.array);
        swapped = genericArrayContents(pair.array) == "ba";
    }
    EXPECT_TRUE(swapped);
    LetterArray single("a");
    KZGenericArrayShuffle(&single.array);
    EXPECT_EQ(genericArrayContents(single.array), "a");
}

int compareChars(const void* a, const void* b) {
    return *static_cast<const char*>(a) - *static_cast<const char*>(b);
}
// Swaps the arguments to sort in reverse and ignores the context.
int compareCharsDescending(const void* a, const void* b, void*) {
    return compareChars(b, a);
}
// Hands a and b straight to strcmp, so KZGenericArraySortPointers must pass the stored pointers,
// not the addresses of the elements.
int32_t compareStrings(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

TEST(KZGenericArray, SortsThroughTheThreeRoutines) {
    LetterArray letters("dbeacfhg");
    KZGenericArraySort(&letters.array, compareChars);
    EXPECT_EQ(genericArrayContents(letters.array), "abcdefgh");
    KZGenericArraySortWithContext(&letters.array, compareCharsDescending, nullptr);
    EXPECT_EQ(genericArrayContents(letters.array), "hgfedcba");

    const char* words[] = {"pear", "apple", "fig"};
    KZGenericArray pointers;
    KZGenericArrayInit(&pointers, sizeof(void*));
    // Each element is one char pointer, so the array holds the three pointers, not the text.
    KZGenericArrayAppendElements(&pointers, words, 3);
    KZGenericArraySortPointers(&pointers, compareStrings);
    const char* const* sorted = static_cast<const char* const*>(pointers.data);
    EXPECT_STREQ(sorted[0], "apple");
    EXPECT_STREQ(sorted[1], "fig");
    EXPECT_STREQ(sorted[2], "pear");
    KZGenericArrayFinalize(&pointers);
}

} // namespace
