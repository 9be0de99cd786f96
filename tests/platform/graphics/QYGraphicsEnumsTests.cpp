// The graphics words against the values that back ends and data files rely on: the name tables
// (built once, even when threads race for them), the ASTC rule, the name fallbacks, the pixel and
// vertex size arithmetic, the layout hash and the residency token class.
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYResidencyToken.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZEnum.h"
#include "runtime/KZHash.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Tests for the graphics enum tables, the size and name helpers, the vertex-layout hash and the
// residency-token class, all called straight from the test bodies. The three helpers below turn C
// strings into the runtime's constant strings, look names up, and print missing names as text. The
// race test must stay first in the file, because the tables are only built on their first fetch
// and a later test would find them already made. Calls whose returned strings or lists the test
// never releases are wrapped in a push/pop of an autorelease pool.
KZString* name(const char* text) {
    return KZStringGetConstantString(text, true);
}

// An unknown, wrongly cased or null name yields 0 (see the blend and format cases), so 0 doubles
// as "not found".
int64_t lookUp(KZEnum* table, const char* text) {
    return KZEnumFromString(table, name(text));
}

// Null maps to the text "(null)" so a missing name can be compared as a string, as the semantic
// cases 0x80 and 0x8A expect.
std::string text(KZString* string) {
    return string == nullptr ? std::string("(null)") : std::string(KZStringGetCStringPtr(string));
}

// Every table getter, called by four workers released together: all see one table per family.
constexpr int TableCount = 7;
// Also sets the pool's thread count and the spin barrier's target; the two must agree or the
// barrier never opens.
constexpr int WorkerCount = 4;

// Shared by every worker through the task argument: nextWorker hands out distinct rows of seen,
// and arrived counts workers that have reached the barrier.
struct TableRace {
    std::atomic<int> arrived{0};
    KZEnum* seen[WorkerCount][TableCount] = {};
    std::atomic<int> nextWorker{0};
};

// Each worker claims its own row, then spins until all four have arrived, so the first getter
// calls overlap as closely as the pool allows.
void fetchTables(void* argument) {
    auto* race = static_cast<TableRace*>(argument);
    const int worker = race->nextWorker.fetch_add(1);
    race->arrived.fetch_add(1);
    // Needs all four tasks running at once; with fewer pool threads than WorkerCount this loop
    // would spin forever.
    while (race->arrived.load() < WorkerCount) {
    }
    KZEnum* (*const getters[TableCount])() = {QYBlendModeEnum,   QYColorWriteMaskEnum, QYIndexTypeEnum,
                                              QYPixelFormatEnum, QYPrimitiveTypeEnum,  QYVertexSemanticEnum,
                                              QYVertexFormatEnum};
    // The rotation makes each worker call the getters in a different order, so every table is
    // likely to be first fetched by racing threads; e.g. worker 1 at slot 0 calls getters[1],
    // QYColorWriteMaskEnum.
    for (int table = 0; table < TableCount; ++table)
        race->seen[worker][table] = getters[(table + worker) % TableCount]();
}

// Runs first, while no table exists yet.
TEST(QYGraphicsEnums, ThreadsRacingForTheTablesShareOneOfEach) {
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    KZThreadPoolSetThreadCount(pool, WorkerCount);
    TableRace race;
    for (int worker = 0; worker < WorkerCount; ++worker)
        KZThreadPoolAddTask(pool, fetchTables, &race);
    // race lives on this stack frame, so every task must finish before seen is read or the frame
    // is left.
    KZThreadPoolWaitForAllTasks(pool);
    KZRelease(pool);

    for (int worker = 0; worker < WorkerCount; ++worker) {
        for (int table = 0; table < TableCount; ++table) {
            // Slot t of row w holds getter (t + w) % 7, and row 0 holds getter t at slot t; e.g.
            // worker 2, slot 6 fetched getter 1, which row 0 stored at seen[0][1].
            KZEnum* const expected = race.seen[0][(table + worker) % TableCount];
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(race.seen[worker][table], expected) << "worker " << worker << " table " << table;
        }
    }
    EXPECT_EQ(QYBlendModeEnum(), QYBlendModeEnum());
}

// One expected blend word plus the six fields it must split into, in decode order.
struct BlendCase {
    const char* name;
    uint32_t word;
    uint32_t sourceColor, destinationColor, colorOperation;
    uint32_t sourceAlpha, destinationAlpha, alphaOperation;
};

// The words, and the factors and operations they must decode to.
TEST(QYGraphicsEnums, BlendWordsDecodeToTheirFactors) {
    // The empty name is expected to give word 0, with every factor and operation 0.
    const BlendCase cases[] = {
        {"", 0x000000, 0, 0, 0, 0, 0, 0},
        {"Opaque", 0x200100, 1, 0, 0, 1, 0, 0},
        {"Normal", 0x852109, 4, 5, 1, 1, 1, 1},
        {"Add", 0x812109, 4, 1, 1, 1, 1, 1},
        {"Multiply", 0xC02009, 6, 0, 1, 0, 1, 1},
        {"Subtract", 0x816009, 4, 1, 3, 0, 1, 1},
        {"Screen", 0xE12009, 7, 1, 1, 0, 1, 1},
        {"Premultiplied", 0x252109, 1, 5, 1, 1, 1, 1},
        {"PremultipliedAdd", 0x212109, 1, 1, 1, 1, 1, 1},
        {"PremultipliedSubtract", 0x216009, 1, 1, 3, 0, 1, 1},
    };
    for (const BlendCase& blend : cases) {
        SCOPED_TRACE(blend.name);
        const auto word = static_cast<uint32_t>(lookUp(QYBlendModeEnum(), blend.name));
        EXPECT_EQ(word, blend.word);
        // Field layout: source colour bits 21–25, destination colour 16–20, colour operation
        // 13–15, source alpha 8–12, destination alpha 3–7, alpha operation 0–2. For Normal,
        // 0x852109: >>21 gives 4, (>>16)&31 gives 0x85&31 = 5, and the four lower fields each give
        // 1.
        EXPECT_EQ((word >> 21) & 31, blend.sourceColor);
        EXPECT_EQ((word >> 16) & 31, blend.destinationColor);
        EXPECT_EQ((word >> 13) & 7, blend.colorOperation);
        EXPECT_EQ((word >> 8) & 31, blend.sourceAlpha);
        EXPECT_EQ((word >> 3) & 31, blend.destinationAlpha);
        EXPECT_EQ(word & 7, blend.alphaOperation);
        // Only named cases are read back; the empty row's word 0 is not checked for a name.
        if (blend.name[0] != '\0') {
            EXPECT_EQ(text(KZStringFromEnum(QYBlendModeEnum(), word)), blend.name);
        }
    }
    // Lookup is case sensitive: "normal" is not "Normal". A null name also gives 0 rather than
    // failing.
    EXPECT_EQ(lookUp(QYBlendModeEnum(), "normal"), 0);
    EXPECT_EQ(KZEnumFromString(QYBlendModeEnum(), nullptr), 0);
}

// The empty ColorWriteMask name is expected to give 1, the same word as Enabled, unlike the other
// tables, where an empty or unknown name gives 0.
TEST(QYGraphicsEnums, SmallTablesByName) {
    const struct {
        KZEnum* (*table)();
        const char* name;
        int64_t word;
    } cases[] = {
        {QYColorWriteMaskEnum, "", 1},
        {QYColorWriteMaskEnum, "Enabled", 1},
        {QYColorWriteMaskEnum, "Disabled", 4},
        {QYColorWriteMaskEnum, "ColorOnly", 2},
        {QYColorWriteMaskEnum, "AlphaOnly", 3},
        {QYIndexTypeEnum, "Index16", 0x20011},
        {QYIndexTypeEnum, "Index32", 0x40013},
        {QYPrimitiveTypeEnum, "Points", 1},
        {QYPrimitiveTypeEnum, "Lines", 2},
        {QYPrimitiveTypeEnum, "LineStrip", 3},
        {QYPrimitiveTypeEnum, "Triangles", 4},
        {QYPrimitiveTypeEnum, "TriangleStrip", 5},
        {QYPrimitiveTypeEnum, "Quads", 0},
        {QYVertexSemanticEnum, "POSITION", 0x00},
        {QYVertexSemanticEnum, "COLOR", 0x10},
        {QYVertexSemanticEnum, "NORMAL", 0x20},
        {QYVertexSemanticEnum, "BINORMAL", 0x30},
        {QYVertexSemanticEnum, "TANGENT", 0x40},
        {QYVertexSemanticEnum, "TEXCOORD", 0x50},
        {QYVertexSemanticEnum, "BLENDINDEX", 0x60},
        {QYVertexSemanticEnum, "BLENDWEIGHT", 0x70},
        {QYVertexFormatEnum, "Position2f", 0x00000218},
        {QYVertexFormatEnum, "Position3f", 0x00000318},
        {QYVertexFormatEnum, "Position4f", 0x00000418},
        {QYVertexFormatEnum, "Normal3f", 0x20000318},
        {QYVertexFormatEnum, "Binormal3f", 0x30000318},
        {QYVertexFormatEnum, "Tangent3f", 0x40000318},
        {QYVertexFormatEnum, "Tangent4f", 0x40000418},
        {QYVertexFormatEnum, "TexCoord1f", 0x50000118},
        {QYVertexFormatEnum, "TexCoord2f", 0x50000218},
        {QYVertexFormatEnum, "TexCoord3f", 0x50000318},
        {QYVertexFormatEnum, "TexCoord4f", 0x50000418},
        {QYVertexFormatEnum, "Color4f", 0x10000418},
        {QYVertexFormatEnum, "Color4ub", 0x10010410},
        {QYVertexFormatEnum, "BlendIndex4ub", 0x60000410},
        {QYVertexFormatEnum, "BlendWeight4f", 0x70000418},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(lookUp(entry.table(), entry.name), entry.word) << entry.name;

    // The typed FromString wrappers must agree with the raw table lookup, including 0 for a
    // wrongly cased name and for null.
    EXPECT_EQ(QYIndexTypeFromString(name("Index32")), 0x40013u);
    EXPECT_EQ(QYPrimitiveTypeFromString(name("TriangleStrip")), 5u);
    EXPECT_EQ(QYVertexSemanticFromString(name("TEXCOORD")), 0x50u);
    EXPECT_EQ(QYVertexFormatFromString(name("Color4ub")), 0x10010410u);
    EXPECT_EQ(QYVertexFormatFromString(name("Color4UB")), 0u);
    EXPECT_EQ(QYIndexTypeFromString(nullptr), 0u);
}

TEST(QYGraphicsEnums, PixelFormatWordsByName) {
    const struct {
        const char* name;
        uint32_t word;
    } cases[] = {
        {"Unspecified", 0x00110000},
        {"Private", 0x00110001},
        {"X8", 0x08110282},
        {"RGB8", 0x18110603},
        {"BGR8", 0x18110604},
        {"RGBA8", 0x20110885},
        {"BGRA8", 0x20110886},
        {"sRGB8", 0x20110907},
        {"sBGR8", 0x20110908},
        {"sRGBA8", 0x20110909},
        {"sBGRA8", 0x2011090A},
        {"RGBA16f", 0x4011088B},
        {"Depth32f", 0x2011020C},
        {"BC1_UNORM", 0x08441610},
        {"BC1_SRGB", 0x08441711},
        {"BC2_UNORM", 0x10441892},
        {"BC2_SRGB", 0x10441993},
        {"BC3_UNORM", 0x10441894},
        {"BC3_SRGB", 0x10441995},
        {"BC4_UNORM", 0x08441296},
        {"BC4_SNORM", 0x08441297},
        {"BC5_UNORM", 0x10441418},
        {"BC5_SNORM", 0x10441419},
        {"BC6H_UFLOAT", 0x1044189A},
        {"BC6H_SFLOAT", 0x1044189B},
        {"BC7_UNORM", 0x1044189C},
        {"BC7_sRGB", 0x1044199D},
        {"ASTC_4x4", 0x1044289E},
        {"ASTC_5x4", 0x1054289F},
        {"ASTC_12x12", 0x10CC28AB},
        {"ASTC_4x4_sRGB", 0x104429AC},
        {"ASTC_12x10_sRGB", 0x10CA29B8},
        {"ASTC_12x12_sRGB", 0x10CC29B9},
        // The spellings the tables do not hold.
        {"BC1_sRGB", 0},
        {"BC7_SRGB", 0},
        {"ASTC_4x4_SRGB", 0},
        {"ASTC_7x7", 0},
        {"", 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(lookUp(QYPixelFormatEnum(), entry.name), entry.word);
        // Round trip name → word → name for every spelling the table holds; the zero rows have no
        // name to return.
        if (entry.word != 0) {
            EXPECT_EQ(text(KZStringFromEnum(QYPixelFormatEnum(), entry.word)), entry.name);
        }
    }
}

// The formats whose border colour is transparent black carry bit 7; the others must not.
TEST(QYGraphicsEnums, AlphaBorderBitMatchesTheFormatsWithAlpha) {
    const char* withBorder[] = {"X8",          "RGBA8",       "BGRA8",     "RGBA16f",   "BC2_UNORM",
                                "BC2_SRGB",    "BC3_UNORM",   "BC3_SRGB",  "BC4_UNORM", "BC4_SNORM",
                                "BC6H_UFLOAT", "BC6H_SFLOAT", "BC7_UNORM", "BC7_sRGB"};
    const char* withoutBorder[] = {"Unspecified", "Private",   "RGB8",     "BGR8",     "sRGB8",
                                   "sBGR8",       "sRGBA8",    "sBGRA8",   "Depth32f", "BC1_UNORM",
                                   "BC1_SRGB",    "BC5_UNORM", "BC5_SNORM"};
    for (const char* format : withBorder)
        EXPECT_NE(lookUp(QYPixelFormatEnum(), format) & 0x80, 0) << format;
    for (const char* format : withoutBorder)
        EXPECT_EQ(lookUp(QYPixelFormatEnum(), format) & 0x80, 0) << format;
}

// Each of the 14 block sizes, read back through its two names.
TEST(QYGraphicsEnums, AstcFormatsFollowTheirRule) {
    // Sizes in table order: position is the offset from the first ASTC code, 0x1E for linear and
    // 0x2C for sRGB. ASTC_12x12 is position 13, so 0x1E + 13 = 0x2B, which is 0xAB with bit 7
    // cleared, matching the pixel-format table.
    const uint32_t blocks[14][2] = {{4, 4}, {5, 4},  {5, 5},  {6, 5},  {6, 6},   {8, 5},   {8, 6},
                                    {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    for (uint32_t position = 0; position < 14; ++position) {
        const uint32_t width = blocks[position][0];
        const uint32_t height = blocks[position][1];
        for (const bool sRGB : {false, true}) {
            char formatName[32];
            std::snprintf(formatName, sizeof formatName, "ASTC_%ux%u%s", width, height, sRGB ? "_sRGB" : "");
            SCOPED_TRACE(formatName);
            const auto word = static_cast<uint32_t>(lookUp(QYPixelFormatEnum(), formatName));
            EXPECT_EQ(word & 0x7F, (sRGB ? 0x2Cu : 0x1Eu) + position);
            EXPECT_EQ(word & 0x80, 0x80u);
            EXPECT_EQ((word >> 8) & 1, sRGB ? 1u : 0u);
            // Bits 9–11 must be 4 and bits 12–15 must be 2 for every ASTC word; bits 12–15 are the
            // field the image-size cases call the compression kind.
            EXPECT_EQ((word >> 9) & 7, 4u);
            EXPECT_EQ((word >> 12) & 15, 2u);
            EXPECT_EQ((word >> 16) & 15, height);
            EXPECT_EQ((word >> 20) & 15, width);
            EXPECT_EQ(word >> 24, 16u);
        }
    }
    KZPushAutoreleasePool();
    // 14 sizes × 2 spellings give 28 ASTC names; the other 27 are the 13 uncompressed names and
    // the 14 BC names from the pixel-format cases.
    EXPECT_EQ(KZListGetCount(KZEnumGetNames(QYPixelFormatEnum(), 0)), 27 + 28);
    KZPopAutoreleasePool();
}

// Block formats round up to whole blocks: BC1 at 5×5 is 2×2 blocks of 8 bytes, giving 32 bytes and
// a 16-byte row. ASTC_10x10 at 11×11 is 2×2 blocks of 16 bytes, giving 64 and 32. Uncompressed
// formats get no minimum: RGBA8 at width 0 gives 0. The 65536² RGBA8 case needs 2^34 bytes, so the
// size must be computed in 64 bits.
TEST(QYGraphicsEnums, ImageSizeAndRowPitch) {
    const struct {
        QYPixelFormat format;
        uint32_t width, height;
        uint64_t imageSize;
        uint32_t rowPitch;
    } cases[] = {
        {QYPixelFormatBC1_UNORM, 1, 1, 8, 8},
        {QYPixelFormatBC1_UNORM, 0, 0, 8, 8}, // at least one block
        {QYPixelFormatBC1_UNORM, 5, 5, 32, 16},
        {QYPixelFormatASTC_10x10, 11, 11, 64, 32},
        {QYPixelFormatASTC_12x10, 13, 10, 32, 32},
        {QYPixelFormatRGB8, 3, 2, 18, 9},
        {QYPixelFormatX8, 5, 1, 5, 5},
        {QYPixelFormatBC3_UNORM, 10, 4, 48, 48},
        {QYPixelFormatRGBA16f, 2, 3, 48, 16},
        {QYPixelFormatRGBA8, 0, 7, 0, 0},
        {QYPixelFormatRGBA8, 65536, 65536, 65536ull * 65536 * 4, 65536 * 4},
        {0x08443610, 4, 4, 0, 8}, // compression kind 3: no image size
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << entry.format << std::dec << " " << entry.width << "x" << entry.height);
        EXPECT_EQ(QYPixelFormatGetImageSize(entry.format, entry.width, entry.height), entry.imageSize);
        EXPECT_EQ(QYPixelFormatGetRowPitch(entry.format, entry.width), entry.rowPitch);
    }
}

TEST(QYGraphicsEnums, VertexFormatSizes) {
    // Size is component count times component size: Position3f has 3 floats, 12 bytes. The low
    // byte 0x13 is read as uint32_t, so two of them give 8. Type 0x00, or a code past the last
    // type, gives 0.
    EXPECT_EQ(QYVertexFormatGetSize(QYVertexFormatPosition3f), 12u);
    EXPECT_EQ(QYVertexFormatGetSize(QYVertexFormatColor4ub), 4u);
    EXPECT_EQ(QYVertexFormatGetSize(QYVertexFormatTexCoord1f), 4u);
    EXPECT_EQ(QYVertexFormatGetSize(QYVertexFormatBlendWeight4f), 16u);
    EXPECT_EQ(QYVertexFormatGetSize(0x00000213), 8u); // two uint32_t
    EXPECT_EQ(QYVertexFormatGetSize(0x00000400), 0u); // no type
    EXPECT_EQ(QYVertexFormatGetSize(0x000004FF), 0u); // a code past the last type
}

// The fallbacks show the word layout. The top byte is the semantic, with the high nibble naming it
// and the low nibble an index printed only when non-zero (0x53 → TEXCOORD3). Semantic nibbles of 8
// and up have no name, so vertex formats fall back to type plus count, and index types fall back
// to type plus the byte size held in bits 16 and up.
TEST(QYGraphicsEnums, NamesAndTheirFallbacks) {
    KZPushAutoreleasePool();
    const struct {
        KZString* (*getName)(uint32_t);
        uint32_t word;
        const char* expected;
    } cases[] = {
        {QYVertexFormatGetName, 0x00000218, "Position2f"},
        {QYVertexFormatGetName, 0x10010410, "Color4ub"},
        {QYVertexFormatGetName, 0x00000118, "POSITION"},  // not a table row; semantic 0 has a name
        {QYVertexFormatGetName, 0x53000418, "TEXCOORD3"}, // the semantic with its index
        {QYVertexFormatGetName, 0x10000410, "COLOR"},     // Color4ub without the normalised bit
        {QYVertexFormatGetName, 0x90000318, "float3"},    // unknown semantic: the component type
        {QYVertexFormatGetName, 0x90000118, "float"},     // one component: the type alone
        {QYVertexFormatGetName, 0x80010410, "uint8_t4"},
        {QYVertexFormatGetName, 0xA0000290, "void2"}, // a code past the last type
        {QYVertexSemanticGetName, 0x53, "TEXCOORD3"},
        {QYVertexSemanticGetName, 0x50, "TEXCOORD"},
        {QYVertexSemanticGetName, 0x00, "POSITION"},
        {QYVertexSemanticGetName, 0x7F, "BLENDWEIGHT15"},
        {QYVertexSemanticGetName, 0x80, "(null)"},
        {QYVertexSemanticGetName, 0x8A, "(null)"},
        {QYIndexTypeGetName, 0x20011, "Index16"},
        {QYIndexTypeGetName, 0x40013, "Index32"},
        {QYIndexTypeGetName, 0x10010, "uint8_t1"}, // outside the table: type and byte size
        {QYIndexTypeGetName, 0x80017, "uint64_t8"},
        {QYIndexTypeGetName, 0x40011, "uint16_t4"},
        {QYIndexTypeGetName, 0, "void0"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(text(entry.getName(entry.word)), entry.expected) << std::hex << entry.word;
    KZPopAutoreleasePool();
}

// The memset zeroes unused slots and any padding, because the hash reads the stream bytes
// directly. The three streams interleave into 24 bytes: 12 of position at 0, 8 of coordinates at
// 12 and 4 of colour at 20.
QYVertexLayout threeStreams() {
    QYVertexLayout layout;
    std::memset(&layout, 0, sizeof layout);
    layout.streamCount = 3;
    layout.streams[0] = {QYVertexFormatPosition3f, 0, 24};
    layout.streams[1] = {QYVertexFormatTexCoord2f, 12, 24};
    layout.streams[2] = {QYVertexFormatColor4ub, 20, 24};
    return layout;
}

TEST(QYGraphicsEnums, LayoutHashAndEquality) {
    QYVertexLayout layout = threeStreams();
    // Pins the exact hash of this layout, so any change to the hashed bytes or to the hash
    // function fails here.
    EXPECT_EQ(QYVertexLayoutHash(&layout), 0xAB295EB5F8884EA0ull);

    QYVertexLayout same = threeStreams();
    // Only the first streamCount entries count, so garbage in later slots must not change equality
    // or the hash.
    same.streams[5] = {QYVertexFormatColor4f, 99, 99}; // past the count: neither compared nor hashed
    EXPECT_TRUE(QYVertexLayoutEqual(&layout, &same));
    EXPECT_EQ(QYVertexLayoutHash(&same), QYVertexLayoutHash(&layout));

    QYVertexLayout shorter = threeStreams();
    shorter.streamCount = 2;
    EXPECT_FALSE(QYVertexLayoutEqual(&layout, &shorter));
    EXPECT_FALSE(QYVertexLayoutEqual(&shorter, &layout));
    // Two streams of 12 bytes each: the hash covers exactly streamCount × 12 bytes, here 24.
    EXPECT_EQ(QYVertexLayoutHash(&shorter), KZStrHash64(layout.streams, 24)); // the count is not hashed

    QYVertexLayout moved = threeStreams();
    moved.streams[2].offset = 16;
    EXPECT_FALSE(QYVertexLayoutEqual(&layout, &moved));
    EXPECT_NE(QYVertexLayoutHash(&moved), QYVertexLayoutHash(&layout));

    QYVertexLayout empty;
    std::memset(&empty, 0, sizeof empty);
    // With a count of 0 no stream bytes are hashed, and the result is expected to be 0.
    EXPECT_EQ(QYVertexLayoutHash(&empty), 0u);
    EXPECT_TRUE(QYVertexLayoutEqual(&empty, &empty));
}

// A count past the record's room reads no further than the record.
TEST(QYGraphicsEnums, LayoutCountPastTheRecordStaysInside) {
    QYVertexLayout full = threeStreams();
    // The count is clamped to the streams array, so the hash equals that of the whole array rather
    // than reading past the record.
    full.streamCount = 1000;
    QYVertexLayout copy = full;
    EXPECT_TRUE(QYVertexLayoutEqual(&full, &copy));
    EXPECT_EQ(QYVertexLayoutHash(&full), KZStrHash64(full.streams, sizeof full.streams));
}

// The token class is expected to be a single object that cannot be subclassed, derives directly
// from the base object, and has no init or finalize hook.
TEST(QYResidencyToken, SealedClassWithSerialAndFlag) {
    KZClass* cls = QYResidencyTokenClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, QYResidencyTokenClass());
    EXPECT_EQ(text(cls->name), "QYResidencyToken");
    EXPECT_EQ(cls->superclass, KZObjectClass());
    EXPECT_EQ(cls->options, static_cast<uint32_t>(KZClassNoSubclasses));
    EXPECT_EQ(cls->init, nullptr);
    EXPECT_EQ(cls->finalize, nullptr);

    // The serial is stored as given, retired starts at 0, and a null allocation makes the init
    // return null rather than fail.
    QYResidencyToken* token = QYResidencyTokenInit(KZAlloc(cls, 0), 0x1234567890ull);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->serial, 0x1234567890ull);
    EXPECT_EQ(token->retired, 0u);
    KZRelease(token);
    EXPECT_EQ(QYResidencyTokenInit(nullptr, 5), nullptr);
}

} // namespace
