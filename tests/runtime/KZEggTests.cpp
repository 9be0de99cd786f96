// Egg archives: the exact bytes of small archives, the archive rules (shared objects, collection
// slots, alignment), reading both byte orders, refusal of damaged headers and tables, cycles,
// deep nesting, and the round trip of every archivable class.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZArray.h"
#include "runtime/KZBoolean.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZData.h"
#include "runtime/KZEgg.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZHash.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPair.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using EggBytes = std::vector<uint8_t>;

// Reads four bytes in host byte order through memcpy, so `at` need not be aligned.
uint32_t get32(const EggBytes& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void set32(EggBytes& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Spaces are dropped and the rest is read two hex digits per byte; a lone trailing digit is
// ignored.
EggBytes fromHex(const std::string& hex) {
    EggBytes bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

KZOwned<KZString> eggNewString(const char* text) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text));
}

KZOwned<KZEggArchiver> newArchiver(void* root = nullptr) {
    return own<KZEggArchiver>(KZEggArchiverInitWithObject(KZAlloc(KZEggArchiverClass(), 0), root));
}

// The archive data is produced inside a pushed autorelease pool. Its bytes are copied into the
// vector before the pool is popped, so the result does not depend on the data object afterward.
EggBytes archivedBytes(KZEggArchiver* archiver) {
    KZPushAutoreleasePool();
    KZData* data = KZEggArchiverGetArchivedData(archiver);
    const uint8_t* begin = static_cast<const uint8_t*>(KZDataGetBytePtr(data, 0));
    EggBytes bytes(begin, begin + KZDataGetLength(data));
    KZPopAutoreleasePool();
    return bytes;
}

// An unarchiver over its own data object; members go in reverse order, so the data outlives it.
struct Reader {
    // Declared before unarchiver, so it is destroyed after it.
    KZOwned<KZData> data;
    KZOwned<KZEggUnarchiver> unarchiver;
    explicit Reader(const EggBytes& bytes)
        : data(own<KZData>(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(),
                                               static_cast<int64_t>(bytes.size())))),
          unarchiver(own<KZEggUnarchiver>(
              KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), data.get()))) {}
};

// Opens the same bytes through the stream initializer instead of the data one. The local data
// reference is dropped on return while the unarchiver is returned.
KZOwned<KZEggUnarchiver> openStream(const EggBytes& bytes) {
    KZOwned<KZData> data = own<KZData>(
        KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size())));
    return own<KZEggUnarchiver>(
        KZEggUnarchiverInitWithStream(KZAlloc(KZEggUnarchiverClass(), 0), data.get()));
}

// Where the tables and the data area start.
struct Layout {
    // The object count sits at byte 28 and the attribute count at byte 36. Every table row is 12
    // bytes, and the four fixed rows make up the first 48 bytes. The data area starts after all
    // the rows: an archive with one object and one attribute gives 12 × 6 = 72.
    uint32_t objects, attributes, dataStart;
    explicit Layout(const EggBytes& bytes)
        : objects(get32(bytes, 28)), attributes(get32(bytes, 36)),
          dataStart(12 * (objects + attributes + 4)) {}
    // Attribute rows follow the object rows. In each row, +0 holds the key's hash, +4 the encoding
    // and +8 the value.
    size_t attribute(uint32_t i) const { return 48 + 12 * (objects + i); }
};

// The archive rewritten in the other byte order: every table field, number element and index
// list swapped, and byte 22 set to another value.
EggBytes swapped(EggBytes bytes) {
    // The layout and every encoding and value are read while the table is still in host order. The
    // table itself is swapped only after the data area, by the loop at the end; doing it the other
    // way round would read swapped counts.
    const Layout layout(bytes);
    auto swapAt = [&](size_t at, size_t size) {
        std::reverse(bytes.begin() + at, bytes.begin() + at + size);
    };
    for (uint32_t i = 0; i < layout.attributes; ++i) {
        const size_t at = layout.attribute(i);
        const uint32_t encoding = get32(bytes, at + 4), value = get32(bytes, at + 8);
        const uint32_t type = (encoding >> 24) & 0x7F, count = encoding & 0xFFFFFF;
        const size_t data = layout.dataStart + value;
        if (KZEncodingIsNumber(encoding)) {
            const uint32_t size = KZEncodingGetTypeSize(encoding);
            for (uint32_t e = 0; e < count; ++e)
                swapAt(data + e * size, size);
        } else if (type == KZEncodingTypeObject && count > 1) {
            for (uint32_t e = 0; e < count; ++e)
                swapAt(data + 4 * e, 4);
        } else if (type == KZEncodingTypeKeyedObject) {
            for (uint32_t e = 0; e < 2 * count; ++e)
                swapAt(data + 4 * e, 4);
        }
    }
    // Swaps every 4-byte word from byte 24 up to the data area: the counts in the fixed rows and
    // every table row. Bytes 0–23 stay as they are.
    for (size_t at = 24; at < layout.dataStart; at += 4)
        swapAt(at, 4);
    bytes[22] = 1;
    return bytes;
}

class KZEggTest : public ChannelRecorderTest {};

TEST_F(KZEggTest, BareTextArchiveIsExactBytes) {
    KZOwned<KZEggArchiver> archiver = newArchiver();
    // The last argument of 0 leaves the text's length to the archiver.
    KZEggAddTextData(archiver.get(), "str", "hi", 0);
    const EggBytes expected =
        fromHex("4547472d56657273696f6e3a20312e300a000000 01 01 02 01 30000000 01000000 3c000000 "
                "01000000 48000000 0f000000 00000000 00000000 01000000 31be0100 03000005 0c000000 "
                "4b5a486173685461626c6500 686900");
    ASSERT_EQ(expected.size(), 87u);
    EXPECT_EQ(archivedBytes(archiver.get()), expected);

    // The same bytes through a stream, and read back from both.
    KZOwned<KZData> stream = own<KZData>(KZDataInit(KZAlloc(KZMutableDataClass(), 0)));
    // Writing to a stream returns the byte count, which matches the 87 bytes of the in-memory
    // archive.
    EXPECT_EQ(KZEggArchiverWriteToStream(archiver.get(), stream.get()), 87u);
    const EggBytes written(static_cast<const uint8_t*>(KZDataGetBytePtr(stream.get(), 0)),
                           static_cast<const uint8_t*>(KZDataGetBytePtr(stream.get(), 0)) + 87);
    EXPECT_EQ(written, expected);
    Reader reader(expected);
    ASSERT_NE(reader.unarchiver, nullptr);
    char text[8] = {};
    // The return value is the text's length without its NUL.
    EXPECT_EQ(KZEggGetTextData(reader.unarchiver.get(), "str", text), 2u);
    EXPECT_STREQ(text, "hi");
    KZOwned<KZEggUnarchiver> fromStream = openStream(expected);
    ASSERT_NE(fromStream, nullptr);
    size_t length = 0;
    EXPECT_EQ(std::string(KZEggGetTextDataPtr(fromStream.get(), "str", &length), 2), "hi");
    EXPECT_EQ(length, 2u);
}

TEST_F(KZEggTest, RootNumberAndStringArchives) {
    KZOwned<KZNumber> seven = own<KZNumber>(KZNewNumberWithInt32(7));
    const EggBytes number = archivedBytes(newArchiver(seven.get()).get());
    // 88 bytes = data area at 72 plus a value offset of 12 plus the 4-byte int32. Byte 60 is
    // attribute 0's key hash (48 + 12 × 1 object), and byte 72 is where the class name "KZNumber"
    // begins.
    ASSERT_EQ(number.size(), 88u);
    EXPECT_EQ(number[23], 0);
    EXPECT_EQ(get32(number, 44), 16u);
    EXPECT_EQ(get32(number, 60), 0x06AC9171u);
    EXPECT_EQ(KZCStrHash32("value"), 0x06AC9171u);
    EXPECT_EQ(get32(number, 64), 0x0B000001u);
    EXPECT_EQ(get32(number, 68), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&number[72])), "KZNumber");
    Reader numberReader(number);
    KZNumber* back = static_cast<KZNumber*>(KZEggGetRootObject(numberReader.unarchiver.get()));
    EXPECT_EQ(KZNumberGetInt32(back), 7);
    EXPECT_TRUE(KZEqual(back, seven.get()));

    KZOwned<KZString> hi = eggNewString("hi");
    const EggBytes text = archivedBytes(newArchiver(hi.get()).get());
    ASSERT_EQ(text.size(), 84u);
    EXPECT_EQ(get32(text, 68), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&text[72 + 9])), "hi");
    Reader textReader(text);
    EXPECT_TRUE(KZEqual(KZEggGetRootObject(textReader.unarchiver.get()), hi.get()));
}

// The shared string is stored once. That makes two objects, the top level and the string, and both
// keys' value fields hold index 1.
TEST_F(KZEggTest, OneObjectUnderTwoKeysIsStoredOnce) {
    KZOwned<KZString> shared = eggNewString("shared");
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddObject(archiver.get(), "a", shared.get());
    KZEggAddObject(archiver.get(), "b", shared.get());
    const EggBytes bytes = archivedBytes(archiver.get());
    const Layout layout(bytes);
    EXPECT_EQ(layout.objects, 2u);
    EXPECT_EQ(get32(bytes, layout.attribute(0) + 8), 1u);
    EXPECT_EQ(get32(bytes, layout.attribute(1) + 8), 1u);
    Reader reader(bytes);
    void* a = KZEggGetObject(reader.unarchiver.get(), "a");
    EXPECT_TRUE(KZEqual(a, shared.get()));
    // Reading gives back one instance for both keys, not two equal copies.
    EXPECT_EQ(a, KZEggGetObject(reader.unarchiver.get(), "b"));
}

TEST_F(KZEggTest, CollectionSlotsKeepTheirPositions) {
    KZOwned<KZString> a = eggNewString("a");
    KZOwned<KZString> b = eggNewString("b");
    // Object indices start at 1; index 0 stands for a null element. So a, the null and b become 1,
    // 0 and 2.
    void* withNull[] = {a.get(), nullptr, b.get()};
    KZOwned<KZArray> three = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), withNull, 3));
    KZOwned<KZArray> one = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), withNull, 1));
    KZOwned<KZArray> none = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), nullptr, 0));
    KZOwned<KZHashTable> emptyTable = own<KZHashTable>(KZInit(KZAlloc(KZHashTableClass(), 0)));
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddCollection(archiver.get(), "one", one.get());
    KZEggAddCollection(archiver.get(), "three", three.get());
    KZEggAddCollection(archiver.get(), "none", none.get());
    KZEggAddKeyedCollection(archiver.get(), "keyed", emptyTable.get());
    const EggBytes bytes = archivedBytes(archiver.get());
    const Layout layout(bytes);
    // Object 0's own attributes come first.
    ASSERT_EQ(get32(bytes, 48 + 8), 3u);
    // One element: its index in the attribute itself.
    EXPECT_EQ(get32(bytes, layout.attribute(0) + 4), KZEncode(KZEncodingTypeObject, 1));
    EXPECT_EQ(get32(bytes, layout.attribute(0) + 8), 1u);
    // Three: a, 0 for the null element in its own slot, then b.
    EXPECT_EQ(get32(bytes, layout.attribute(1) + 4), KZEncode(KZEncodingTypeObject, 3));
    const size_t list = layout.dataStart + get32(bytes, layout.attribute(1) + 8);
    EXPECT_EQ(get32(bytes, list), 1u);
    EXPECT_EQ(get32(bytes, list + 4), 0u);
    EXPECT_EQ(get32(bytes, list + 8), 2u);
    // The empty list adds nothing; the empty keyed collection a count of 0.
    EXPECT_EQ(get32(bytes, layout.attribute(2) + 4), KZEncode(KZEncodingTypeKeyedObject, 0));

    Reader reader(bytes);
    EXPECT_EQ(KZEggGetEncoding(reader.unarchiver.get(), "none"), 0u);
    std::vector<void*> elements;
    // The callback receives each element in order, null included.
    KZEggGetCollection(
        reader.unarchiver.get(), "three",
        [](void* object, void* context) {
            static_cast<std::vector<void*>*>(context)->push_back(object);
            return 0;
        },
        &elements);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], KZEggGetObject(reader.unarchiver.get(), "one"));
    EXPECT_TRUE(KZEqual(elements[0], a.get()));
    EXPECT_EQ(elements[1], nullptr);
    EXPECT_TRUE(KZEqual(elements[2], b.get()));

    // The array itself as root comes back with the null in the middle.
    Reader arrayReader(archivedBytes(newArchiver(three.get()).get()));
    KZArray* back = static_cast<KZArray*>(KZEggGetRootObject(arrayReader.unarchiver.get()));
    ASSERT_EQ(KZArrayGetCount(back), 3);
    EXPECT_EQ(KZArrayGetObjectAtIndex(back, 1), nullptr);
    EXPECT_TRUE(KZEqual(KZArrayGetObjectAtIndex(back, 2), b.get()));
}

TEST_F(KZEggTest, NumbersSitAtMultiplesOfTheirSize) {
    KZOwned<KZEggArchiver> archiver = newArchiver();
    // The odd-length text shifts everything after it, so the archiver must pad before the numbers.
    KZEggAddTextData(archiver.get(), "t", "odd", 0);
    const double values[] = {1.5, -2.25};
    KZEggAddNumberData(archiver.get(), "d", KZEncode(KZEncodingTypeDouble, 2), values);
    const int16_t shorts[] = {3, 4, 5};
    KZEggAddNumberData(archiver.get(), "s", KZEncode(KZEncodingTypeInt16, 3), shorts);
    const EggBytes bytes = archivedBytes(archiver.get());
    const Layout layout(bytes);
    // Value offsets count from the start of the data area: doubles at multiples of 8, int16s at
    // multiples of 2.
    EXPECT_EQ(get32(bytes, layout.attribute(1) + 8) % 8, 0u);
    EXPECT_EQ(get32(bytes, layout.attribute(2) + 8) % 2, 0u);
    Reader reader(bytes);
    double back[2] = {};
    EXPECT_EQ(KZEggGetNumberData(reader.unarchiver.get(), "d", back), 2u);
    EXPECT_EQ(back[1], -2.25);
}

KZOwned<KZHashTable> richDictionary() {
    KZOwned<KZHashTable> table = own<KZHashTable>(KZInit(KZAlloc(KZMutableHashTableClass(), 0)));
    KZOwned<KZString> word = eggNewString("word");
    KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithDouble(2.5));
    const float vector[] = {1, 2, 3};
    KZOwned<KZNumber> vec =
        own<KZNumber>(KZNumberInit(KZAlloc(KZNumberClass(), 0), vector, KZEncode(KZEncodingTypeFloat, 3)));
    const int32_t ints[] = {1, -2, 3};
    KZOwned<KZData> data = own<KZData>(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), ints, sizeof(ints)));
    KZDataSetEncoding(data.get(), KZEncodingTypeInt32);
    KZOwned<KZData> raw = own<KZData>(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), "\x01\x00\x02", 3));
    KZOwned<KZPair> pair = own<KZPair>(KZPairInit(KZAlloc(KZPairClass(), 0), word.get(), number.get()));
    const int64_t point[] = {10, 20};
    KZOwned<KZString> semantic = eggNewString("Point");
    KZOwned<KZStruct> value =
        own<KZStruct>(KZStructInit(KZAlloc(KZStructClass(), 0), semantic.get(), point, sizeof(point)));
    // KZFalse is used twice (here and under "no"), so the archive has to share a singleton between
    // two containers.
    void* items[] = {word.get(), number.get(), KZFalse()};
    KZOwned<KZArray> array = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), items, 3));
    // keys and objects are parallel arrays; key i maps to object i.
    const char* keys[] = {"array", "string", "number", "vector", "data",
                          "raw",   "yes",    "no",     "pair",   "struct"};
    void* objects[] = {array.get(), word.get(), number.get(), vec.get(),  data.get(),
                       raw.get(),   KZTrue(),   KZFalse(),    pair.get(), value.get()};
    for (size_t i = 0; i < std::size(keys); ++i)
        KZHashTableInsertObject(table.get(), eggNewString(keys[i]).get(), objects[i], KZInsertAlways);
    return table;
}

TEST_F(KZEggTest, EveryArchivableClassComesBackEqual) {
    KZOwned<KZHashTable> table = richDictionary();
    const EggBytes bytes = archivedBytes(newArchiver(table.get()).get());
    // The same checks run on the native archive and on its byte-swapped copy. clearMessages keeps
    // one pass's recorded messages out of the next.
    for (const EggBytes& archive : {bytes, swapped(bytes)}) {
        Reader reader(archive);
        ASSERT_NE(reader.unarchiver, nullptr);
        void* back = KZEggGetRootObject(reader.unarchiver.get());
        EXPECT_TRUE(KZEqual(back, table.get()));
        KZOwned<KZString> yes = eggNewString("yes");
        EXPECT_EQ(KZHashTableGetObject(static_cast<KZHashTable*>(back), yes.get()), KZTrue());
        KZOwned<KZString> dataKey = eggNewString("data");
        // Typed data keeps its element encoding through the round trip, in both byte orders.
        EXPECT_EQ(KZDataGetEncoding(static_cast<KZData*>(
                      KZHashTableGetObject(static_cast<KZHashTable*>(back), dataKey.get()))),
                  uint32_t{KZEncodingTypeInt32});
        clearMessages();
    }
    KZOwned<KZEggUnarchiver> fromStream = openStream(swapped(bytes));
    ASSERT_NE(fromStream, nullptr);
    EXPECT_TRUE(KZEqual(KZEggGetRootObject(fromStream.get()), table.get()));
}

TEST_F(KZEggTest, TrueComesBackAsTheSingleton) {
    Reader reader(archivedBytes(newArchiver(KZTrue()).get()));
    EXPECT_EQ(KZEggGetRootObject(reader.unarchiver.get()), KZTrue());
}

TEST_F(KZEggTest, TypedDataWithAPartialElementKeepsEveryByte) {
    // 10 bytes read as int32 are two whole elements plus 2 leftover bytes. All 10 must come back
    // unchanged.
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    KZOwned<KZData> data = own<KZData>(KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), ten, 10));
    KZDataSetEncoding(data.get(), KZEncodingTypeInt32);
    Reader reader(archivedBytes(newArchiver(data.get()).get()));
    KZData* back = static_cast<KZData*>(KZEggGetRootObject(reader.unarchiver.get()));
    ASSERT_EQ(KZDataGetLength(back), 10);
    EXPECT_EQ(std::memcmp(KZDataGetBytePtr(back, 0), ten, 10), 0);
}

TEST_F(KZEggTest, BinaryDataOfAnotherLengthCopiesNothing) {
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddBinaryData(archiver.get(), "b", "abcd", 4);
    Reader reader(archivedBytes(archiver.get()));
    char buffer[8] = {};
    // A requested length that differs from the stored 4 returns 0 and leaves the buffer untouched.
    EXPECT_EQ(KZEggGetBinaryData(reader.unarchiver.get(), "b", buffer, 3), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(KZEggGetBinaryData(reader.unarchiver.get(), "b", buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer), "abcd");
}

TEST_F(KZEggTest, ACycleMeetsTheAllocatedInstance) {
    KZOwned<KZArray> outer = own<KZArray>(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    KZOwned<KZArray> inner = own<KZArray>(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    // outer holds inner and inner holds outer, a reference cycle.
    KZArrayAppendObject(outer.get(), inner.get());
    KZArrayAppendObject(inner.get(), outer.get());
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddObject(archiver.get(), "outer", outer.get());
    const EggBytes bytes = archivedBytes(archiver.get());
    // Emptying inner breaks the cycle so both arrays can be released. The archiver is dropped
    // before reading, so the read does not go through its references.
    KZListRemoveAllObjects(inner.get());
    archiver.reset();

    Reader reader(bytes);
    KZArray* back = static_cast<KZArray*>(KZEggGetObject(reader.unarchiver.get(), "outer"));
    ASSERT_EQ(KZArrayGetCount(back), 1);
    KZArray* backInner = static_cast<KZArray*>(KZArrayGetObjectAtIndex(back, 0));
    ASSERT_EQ(KZArrayGetCount(backInner), 1);
    // Inner's element is the very instance being read as outer, not a second copy. Emptying
    // backInner then breaks the cycle rebuilt by the read.
    EXPECT_EQ(KZArrayGetObjectAtIndex(backInner, 0), back);
    KZListRemoveAllObjects(backInner);
}

TEST_F(KZEggTest, DamagedHeadersGiveNull) {
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddTextData(archiver.get(), "str", "hi", 0);
    const EggBytes good = archivedBytes(archiver.get());
    std::vector<EggBytes> bad;
    // Changes each of the first 18 bytes in turn, then sets bytes 20 and 21 to 2.
    for (size_t at = 0; at < 18; ++at) {
        bad.push_back(good);
        bad.back()[at] ^= 0x20;
    }
    for (size_t at : {20, 21}) {
        bad.push_back(good);
        bad.back()[at] = 2;
    }
    // One byte short of the full archive, and then 47 bytes, one short of the 48 fixed bytes.
    bad.emplace_back(good.begin(), good.end() - 1);
    bad.emplace_back(good.begin(), good.begin() + 47);
    // Counts whose tables pass the bytes, even where 12 × (objects + attributes + 4) wraps in 32
    // bits; a data size past the end; a class name without its NUL inside the data area.
    for (auto [at, value] :
         {std::pair{28, 0x15555555u}, {36, 0xFFFFFFFCu}, {44, 0xFFFFFFF0u}, {48, 0x100u}}) {
        bad.push_back(good);
        set32(bad.back(), at, value);
    }
    bad.push_back(good);
    // Writing 'x' through the last byte leaves no NUL before the end of the archive.
    for (size_t at = 72; at < 87; ++at)
        bad.back()[at] = 'x';
    // Each damaged copy must be refused by both the data and the stream initializer.
    for (const EggBytes& bytes : bad) {
        Reader reader(bytes);
        EXPECT_EQ(reader.unarchiver, nullptr);
        EXPECT_EQ(openStream(bytes), nullptr);
    }
}

TEST_F(KZEggTest, AttributesOutsideTheDataAreaReadAsAbsent) {
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddTextData(archiver.get(), "str", "hi", 0);
    EggBytes bytes = archivedBytes(archiver.get());
    // A text-only archive has one object and one attribute, so byte 68 is attribute 0's value.
    // Pointing it far past the data area still lets the archive open, but reading it gives null
    // and a length of 0.
    set32(bytes, 68, 0xFFFFFFFEu);
    Reader reader(bytes);
    ASSERT_NE(reader.unarchiver, nullptr);
    size_t length = 7;
    EXPECT_EQ(KZEggGetTextDataPtr(reader.unarchiver.get(), "str", &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(KZEggGetObject(reader.unarchiver.get(), "missing"), nullptr);
}

TEST_F(KZEggTest, NestingDeeperThanTheLimitReadsAsNull) {
    KZOwned<KZArray> current = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), nullptr, 0));
    // 601 arrays in all: the empty one plus 600 one-element wrappers.
    for (int depth = 0; depth < 600; ++depth) {
        void* element = current.get();
        current = own<KZArray>(KZArrayInitWithCArray(KZAlloc(KZArrayClass(), 0), &element, 1));
    }
    KZOwned<KZEggArchiver> archiver = newArchiver();
    KZEggAddObject(archiver.get(), "deep", current.get());
    Reader reader(archivedBytes(archiver.get()));
    KZArray* back = static_cast<KZArray*>(KZEggGetObject(reader.unarchiver.get(), "deep"));
    int levels = 0;
    // Counts descents through one-element arrays until a null or the empty array. Reading cuts off
    // at 512 levels, so the deeper part comes back as null.
    while (back != nullptr && KZArrayGetCount(back) == 1) {
        back = static_cast<KZArray*>(KZArrayGetObjectAtIndex(back, 0));
        ++levels;
    }
    EXPECT_EQ(levels, 512);
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("KZEggUnarchiver: Objects are nested deeper than 512 levels."),
              std::string::npos);
}

TEST_F(KZEggTest, ArchiverMessages) {
    KZOwned<KZEggArchiver> archiver = newArchiver();
    // Each call below is refused with its own error. Length 2 covers "ab" with no NUL inside it.
    // 0x1000000 = 16777216 bytes is over the limit. An archiver is not archivable.
    KZEggAddTextData(archiver.get(), "t", "abc", 2);
    KZEggAddBinaryData(archiver.get(), "b", "", 0x1000000);
    KZOwned<KZEggArchiver> unwilling = newArchiver();
    KZEggAddObject(unwilling.get(), "archiver", archiver.get());
    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("KZEggArchiver: the text string is not terminated by a null byte."),
              std::string::npos);
    EXPECT_NE(errors[1].find("KZEggArchiver: 16777216 exceeds the maximum encoded data size (15M)"),
              std::string::npos);
    EXPECT_NE(errors[2].find("KZEggArchiver: KZEggArchiver does not implement .egg file archiving."),
              std::string::npos);
    // None of the refused calls added an attribute.
    EXPECT_EQ(Layout(archivedBytes(archiver.get())).attributes, 0u);
}

} // namespace
