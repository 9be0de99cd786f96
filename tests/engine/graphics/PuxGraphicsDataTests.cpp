// The graphics data reader as the texture decoders see it: the runtime's Buffer and Stream calls
// over engine data, a cursor kept inside the data, and writes refused.
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxObject.h"
#include "engine/graphics/PuxGraphicsData.h"
#include "runtime/KZBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZObject.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZStream.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/RecordingApp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The data is ten bytes whose values equal their offsets (0 to 9), so the bytes a read returns
// show where the cursor was. The reader wraps that data. TearDown releases the reader before the
// fixture's own reference to the data.
class GraphicsDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = PuxRetain(PuxDataWithLength(10));
        ASSERT_NE(data, nullptr);
        for (uint8_t value = 0; value < 10; value++)
            data->bytes[value] = value;
        reader = PuxGraphicsData::init(KZAlloc(PuxGraphicsDataClass(), 0), data);
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override {
        KZRelease(reader);
        PuxRelease(data);
    }

    PuxData* data = nullptr;
    PuxGraphicsData* reader = nullptr;
};

TEST_F(GraphicsDataTest, SeeksAreKeptInsideTheData) {
    const struct {
        // Origin 0 counts from the start, 1 from the cursor and 2 from the end. Each seek returns
        // 0 even when it is clamped. For example, 20 from the start stops at 10, 9 back from
        // offset 4 stops at 0, and 2 past the end stays at 10.
        int32_t start, offset, origin, position;
    } cases[] = {{0, -4, 2, 6}, {0, 20, 0, 10}, {0, -3, 0, 0}, {4, 3, 1, 7}, {4, -9, 1, 0}, {4, 2, 2, 10}};
    for (const auto& entry : cases) {
        KZSeek(reader, entry.start, 0);
        EXPECT_EQ(KZSeek(reader, entry.offset, entry.origin), 0);
        EXPECT_EQ(KZTell(reader), entry.position)
            << "from " << entry.start << ", offset " << entry.offset << " origin " << entry.origin;
    }
}

TEST_F(GraphicsDataTest, ReadsCountWholeItemsAndStopAtTheEnd) {
    KZSeek(reader, 6, 0);
    uint8_t buffer[12];
    std::memset(buffer, 0xEE, sizeof buffer);
    // From offset 6 only four bytes remain. Of three 4-byte items, one whole item is read: bytes 6
    // to 9 are copied, buffer[4] keeps 0xEE, and the cursor ends at 10.
    EXPECT_EQ(KZRead(reader, buffer, 4, 3), 1u);
    const uint8_t expected[] = {6, 7, 8, 9, 0xEE};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
    EXPECT_EQ(KZTell(reader), 10);
    // At the end of the data any read returns 0 items.
    EXPECT_EQ(KZRead(reader, buffer, 1, 4), 0u);

    KZSeek(reader, 0, 0);
    // Two 3-byte items fit from offset 0, so six bytes are read and the cursor moves to 6.
    EXPECT_EQ(KZRead(reader, buffer, 3, 2), 2u);
    EXPECT_EQ(KZTell(reader), 6);
}

TEST_F(GraphicsDataTest, AnItemSizeOfZeroReadsNothing) {
    KZSeek(reader, 2, 0);
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // A zero item size returns 0 items, leaves the cursor at 2 and writes nothing into the buffer.
    EXPECT_EQ(KZRead(reader, buffer, 0, 3), 0u);
    EXPECT_EQ(KZTell(reader), 2);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(GraphicsDataTest, TheBufferIsTheDataAndCannotBeChanged) {
    EXPECT_EQ(KZBufferGetLength(reader), 10);
    // The byte pointer points into the engine data itself, not into a copy.
    EXPECT_EQ(KZBufferGetBytePtr(reader, 3), data->bytes + 3);
    EXPECT_FALSE(KZIsMutable(reader));

    RecordingApp app;
    // Answering Handled lets each refused call report an error and return. The write, the length
    // change and the mutable pointer request each add one error, three in all.
    app.errorAnswer = PuxStatusHandled;
    const uint8_t byte = 1;
    EXPECT_EQ(KZWrite(reader, &byte, 1, 1), 0u);
    KZBufferSetLength(reader, 2);
    EXPECT_EQ(KZBufferGetMutableBytePtr(reader, 0), nullptr);
    ASSERT_EQ(app.errors.size(), 3u);
    EXPECT_NE(app.errors[0].find("KZImmutableObjectAccessError"), std::string::npos) << app.errors[0];
    EXPECT_EQ(KZBufferGetLength(reader), 10);
}

TEST_F(GraphicsDataTest, TheReaderHoldsItsDataUntilItGoes) {
    // The extra reference keeps the data alive during the count checks. The second reader then
    // adds exactly one retain, and releasing that reader removes it.
    PuxRef<PuxData> held(data);
    const uint32_t before = data->retainCount();
    PuxGraphicsData* second = PuxGraphicsData::init(KZAlloc(PuxGraphicsDataClass(), 0), data);
    EXPECT_EQ(data->retainCount(), before + 1);
    KZRelease(second);
    EXPECT_EQ(data->retainCount(), before);
}

TEST(PuxGraphicsDataClassTest, TheClassIsMadeOnceUnderItsName) {
    // Repeated calls give the same class, and the runtime finds that same class by its name.
    KZClass* cls = PuxGraphicsDataClass();
    EXPECT_EQ(PuxGraphicsDataClass(), cls);
    EXPECT_EQ(KZClassFromCString("PuxGraphicsData"), cls);
}

} // namespace
