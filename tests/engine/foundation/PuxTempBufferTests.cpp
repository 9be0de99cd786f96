// The ring of 32 scratch buffers: reuse, growth and shrinking, and freeing by pointer or null.
// Buffers are written across their promised size so that the sanitizer checks every claim.
#include "engine/foundation/PuxTempBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class TempBufferTest : public ::testing::Test {
protected:
    void SetUp() override { PuxTempBufferFreeAll(); }
    void TearDown() override { PuxTempBufferFreeAll(); }

    // Runs the ring forward by count requests of a small size.
    static void advance(int count) {
        for (int i = 0; i < count; i++)
            ASSERT_NE(PuxTempBuffer(8), nullptr);
    }
};

TEST_F(TempBufferTest, NonPositiveSizesGiveNull) {
    EXPECT_EQ(PuxTempBuffer(0), nullptr);
    EXPECT_EQ(PuxTempBuffer(-4), nullptr);
    // A refused request does not use up a slot.
    char* first = PuxTempBuffer(8);
    advance(PuxTempBufferSlotCount - 1);
    EXPECT_EQ(PuxTempBuffer(8), first);
}

TEST_F(TempBufferTest, AFreshSlotGetsHalfAgainTheRequest) {
    char* buffer = PuxTempBuffer(100);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', 150);
    advance(PuxTempBufferSlotCount - 1);
    // Back at the same slot: a request that fits reuses the buffer as it is.
    EXPECT_EQ(PuxTempBuffer(150), buffer);
    EXPECT_EQ(buffer[149], 'x');
}

TEST_F(TempBufferTest, SlotsGrowAndShrink) {
    char* buffer = PuxTempBuffer(1000);
    ASSERT_NE(buffer, nullptr);
    advance(PuxTempBufferSlotCount - 1);
    // 4 x 100 is below 1500: the slot is halved to 750 bytes, which still holds the request.
    char* shrunk = PuxTempBuffer(100);
    ASSERT_NE(shrunk, nullptr);
    std::memset(shrunk, 'y', 750);
    advance(PuxTempBufferSlotCount - 1);
    char* grown = PuxTempBuffer(2000);
    ASSERT_NE(grown, nullptr);
    std::memset(grown, 'z', 3000);
}

TEST_F(TempBufferTest, FreeingNullGivesBackThePreviousSlot) {
    advance(3);
    char* previous = PuxTempBuffer(64);
    char* other = PuxTempBuffer(64);
    PuxTempBufferFree(nullptr);
    // The slot of `other` is cleared and used next; `previous` stays valid.
    std::memset(previous, 'p', 64);
    char* again = PuxTempBuffer(16);
    ASSERT_NE(again, nullptr);
    std::memset(again, 'a', 24);
    (void)other;
}

TEST_F(TempBufferTest, FreeingAKnownBufferClearsOnlyItsSlot) {
    char* first = PuxTempBuffer(32);
    char* second = PuxTempBuffer(32);
    PuxTempBufferFree(first);
    std::memset(second, 's', 48);
    // The ring index did not move: the next request takes the third slot.
    char* third = PuxTempBuffer(32);
    EXPECT_NE(third, second);
    std::memset(third, 't', 48);
}

TEST_F(TempBufferTest, FreeingAnUnknownPointerChangesNothing) {
    char* held = PuxTempBuffer(32);
    char outside[16];
    PuxTempBufferFree(outside);
    std::memset(held, 'h', 48);
    advance(PuxTempBufferSlotCount - 1);
    EXPECT_EQ(PuxTempBuffer(32), held);
}

TEST_F(TempBufferTest, DetachHandsTheBufferToTheCaller) {
    char* kept = PuxTempBuffer(40);
    PuxTempBufferDetach(kept);
    PuxTempBufferFreeAll();
    std::memset(kept, 'k', 60);
    std::free(kept);
    char outside[4];
    PuxTempBufferDetach(outside);
}

TEST_F(TempBufferTest, ResizeWorksOnRingBuffersOnly) {
    char* buffer = PuxTempBuffer(10);
    std::strcpy(buffer, "scratch");
    char* resized = PuxTempBufferResize(buffer, 5000);
    ASSERT_NE(resized, nullptr);
    EXPECT_STREQ(resized, "scratch");
    std::memset(resized, 'r', 5000);
    // The slot now records the new buffer: freeing it by pointer works.
    PuxTempBufferFree(resized);

    char outside[8];
    EXPECT_EQ(PuxTempBufferResize(outside, 100), nullptr);
    EXPECT_EQ(PuxTempBufferResize(nullptr, 100), nullptr);
}

} // namespace
