// The seven name tables, built from the lists of QYGraphicsEnums.h under a spin flag each, and the
// name fallbacks and size arithmetic that read the words' bit fields.
#include "platform/graphics/QYGraphicsEnums.h"

#include "runtime/KZEncoding.h"
#include "runtime/KZEnum.h"
#include "runtime/KZHash.h"
#include "runtime/KZObject.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <cstring>

// Tracing the 4x4 linear word through QYPixelFormatASTC: 16<<24 is 0x10000000, 4<<20 is 0x400000,
// 4<<16 is 0x40000, 2<<12 is 0x2000, 4<<9 is 0x800, plus 0x80 and identifier 0x1E, which sum to
// 0x1044289E.
static_assert(QYPixelFormatASTC_4x4 == 0x1044289E && QYPixelFormatASTC_12x12 == 0x10CC28AB &&
                  QYPixelFormatASTC_4x4_sRGB == 0x104429AC && QYPixelFormatASTC_12x12_sRGB == 0x10CC29B9,
              "the ASTC rule gives the words of the first and last block sizes");
// Equality and hashing run memcmp and KZStrHash64 over the raw stream bytes, so a stream must be
// exactly its three words with no padding.
static_assert(sizeof(QYVertexLayoutStream) == 12, "a layout stream is three 32-bit words");

namespace {

// Each row expands to the (name, value) pair of KZEnumInitWithCStringsAndValues.
#define QY_TABLE_ROW(identifier, name, word) name, static_cast<int32_t>(word),
// Stringizes the block size into the row name, so BLOCK(6, 5, 3) becomes "ASTC_6x5" with the word
// QYPixelFormatASTC(6, 5, 3, false).
#define QY_ASTC_LINEAR_ROW(width, height, position)                                                          \
    "ASTC_" #width "x" #height, static_cast<int32_t>(QYPixelFormatASTC(width, height, position, false)),
#define QY_ASTC_SRGB_ROW(width, height, position)                                                            \
    "ASTC_" #width "x" #height "_sRGB",                                                                      \
        static_cast<int32_t>(QYPixelFormatASTC(width, height, position, true)),

// Only allocates the instance; the KZEnumInitWithCStringsAndValues call that receives it fills it
// in.
KZEnum* newEnum() {
    return static_cast<KZEnum*>(KZAlloc(KZEnumClass(), 0));
}

// Each family pairs a table pointer with the spin flag that KZCreateOnce uses to build it; both
// start zeroed as namespace-scope statics.
KZEnum* blendModeTable;
uint32_t blendModeLock;
KZEnum* colorWriteMaskTable;
uint32_t colorWriteMaskLock;
KZEnum* indexTypeTable;
uint32_t indexTypeLock;
KZEnum* pixelFormatTable;
uint32_t pixelFormatLock;
KZEnum* primitiveTypeTable;
uint32_t primitiveTypeLock;
KZEnum* vertexSemanticTable;
uint32_t vertexSemanticLock;
KZEnum* vertexFormatTable;
uint32_t vertexFormatLock;

// Formats a C-string name and an integer into a new string and autoreleases it, so callers of the
// name getters never own the result.
KZString* autoreleasedFormat(const char* format, const char* name, int32_t number) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), format, name, number)));
}

// Codes past the last type are named "void", as the encoding names every code outside its table;
// a code of 0x80 or more would otherwise reach the encoding word's matrix bit.
const char* encodingTypeName(uint32_t type) {
    return KZEncodingGetTypeName(KZEncode(type <= KZEncodingTypeDouble ? type : KZEncodingTypeVoid, 1));
}

// The sum is done in 64 bits so a value near UINT32_MAX cannot wrap; for example 10 over 4 gives
// (10 + 3) / 4 = 3. A divisor of 0 yields 0, which the callers' max(1, ...) turns into one block.
uint32_t ceilingDivide(uint32_t value, uint32_t divisor) {
    return divisor == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(value) + divisor - 1) / divisor);
}

uint32_t compressionKind(QYPixelFormat format) {
    return (format >> 12) & 0xF;
}

uint32_t pixelFormatTopByte(QYPixelFormat format) {
    return format >> 24;
}

uint32_t blockHeight(QYPixelFormat format) {
    return (format >> 16) & 0xF;
}

uint32_t blockWidth(QYPixelFormat format) {
    return (format >> 20) & 0xF;
}

// Clamps to the array's 31 entries, so memcmp and hashing never read past streams even when
// streamCount is larger.
uint32_t streamCount(const QYVertexLayout* layout) {
    return std::min(layout->streamCount, QYVertexLayoutMaxStreams);
}

} // namespace

// The empty name comes first and maps to blending off (0); because every QY_TABLE_ROW ends with a
// comma, the trailing nullptr closes the variadic list.
KZEnum* QYBlendModeEnum() {
    return KZCreateOnce(&blendModeTable, &blendModeLock, [] {
        return KZEnumInitWithCStringsAndValues(newEnum(), "", static_cast<int32_t>(QYBlendModeOff),
                                               QY_BLEND_MODE_LIST(QY_TABLE_ROW) nullptr);
    });
}

// Here the empty name maps to 1, all four channels.
KZEnum* QYColorWriteMaskEnum() {
    return KZCreateOnce(&colorWriteMaskTable, &colorWriteMaskLock, [] {
        return KZEnumInitWithCStringsAndValues(newEnum(), "", static_cast<int32_t>(QYColorWriteMaskEnabled),
                                               QY_COLOR_WRITE_MASK_LIST(QY_TABLE_ROW) nullptr);
    });
}

KZEnum* QYIndexTypeEnum() {
    return KZCreateOnce(&indexTypeTable, &indexTypeLock, [] {
        return KZEnumInitWithCStringsAndValues(newEnum(), QY_INDEX_TYPE_LIST(QY_TABLE_ROW) nullptr);
    });
}

// After the listed formats come the 14 linear ASTC rows and then the 14 sRGB rows, in
// QY_ASTC_BLOCK_LIST order.
KZEnum* QYPixelFormatEnum() {
    return KZCreateOnce(&pixelFormatTable, &pixelFormatLock, [] {
        return KZEnumInitWithCStringsAndValues(
            newEnum(), QY_PIXEL_FORMAT_LIST(QY_TABLE_ROW) QY_ASTC_BLOCK_LIST(QY_ASTC_LINEAR_ROW)
                           QY_ASTC_BLOCK_LIST(QY_ASTC_SRGB_ROW) nullptr);
    });
}

KZEnum* QYPrimitiveTypeEnum() {
    return KZCreateOnce(&primitiveTypeTable, &primitiveTypeLock, [] {
        return KZEnumInitWithCStringsAndValues(newEnum(), QY_PRIMITIVE_TYPE_LIST(QY_TABLE_ROW) nullptr);
    });
}

KZEnum* QYVertexSemanticEnum() {
    return KZCreateOnce(&vertexSemanticTable, &vertexSemanticLock, [] {
        return KZEnumInitWithCStringsAndValues(newEnum(), QY_VERTEX_SEMANTIC_LIST(QY_TABLE_ROW) nullptr);
    });
}

KZEnum* QYVertexFormatEnum() {
    return KZCreateOnce(&vertexFormatTable, &vertexFormatLock, [] {
        return KZEnumInitWithCStringsAndValues(newEnum(), QY_VERTEX_FORMAT_LIST(QY_TABLE_ROW) nullptr);
    });
}

// Each parser casts the table's int32 value back to the word type.
QYIndexType QYIndexTypeFromString(KZString* name) {
    return static_cast<QYIndexType>(KZEnumFromString(QYIndexTypeEnum(), name));
}

QYPrimitiveType QYPrimitiveTypeFromString(KZString* name) {
    return static_cast<QYPrimitiveType>(KZEnumFromString(QYPrimitiveTypeEnum(), name));
}

QYVertexSemantic QYVertexSemanticFromString(KZString* name) {
    return static_cast<QYVertexSemantic>(KZEnumFromString(QYVertexSemanticEnum(), name));
}

QYVertexFormat QYVertexFormatFromString(KZString* name) {
    return static_cast<QYVertexFormat>(KZEnumFromString(QYVertexFormatEnum(), name));
}

KZString* QYIndexTypeGetName(QYIndexType type) {
    if (KZString* name = KZStringFromEnum(QYIndexTypeEnum(), type)) return name;
    // This path is reached only when the whole word is not a table value: the low byte names the
    // encoding type and the bits from 16 up are printed as a number.
    return autoreleasedFormat("%s%d", encodingTypeName(type & 0xFF), static_cast<int32_t>(type >> 16));
}

KZString* QYVertexSemanticGetName(QYVertexSemantic semantic) {
    // The low nibble is masked off before the lookup, so 0x12 looks up 0x10 "COLOR" and, with
    // index 2, yields "COLOR2". Index 0 returns the table's borrowed string itself.
    KZString* kind = KZStringFromEnum(QYVertexSemanticEnum(), semantic & ~0xFu);
    const uint32_t index = semantic & 0xF;
    if (kind == nullptr || index == 0) return kind;
    return static_cast<KZString*>(KZAutorelease(
        KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "%@%d", kind, static_cast<int32_t>(index))));
}

KZString* QYVertexFormatGetName(QYVertexFormat format) {
    if (KZString* name = KZStringFromEnum(QYVertexFormatEnum(), format)) return name;
    // Bits 24-31 give a kind of 0x00 to 0xF0, and the table holds 0x00 to 0x70. The lines below
    // therefore run only when bits 28-31 are 8 or more; for example, the unlisted word 0x50000618
    // stops here with "TEXCOORD".
    if (KZString* name = QYVertexSemanticGetName(format >> 24)) return name;
    const uint32_t components = (format >> 8) & 0xFF;
    const char* typeName = encodingTypeName(format & 0xFF);
    if (components == 1)
        return static_cast<KZString*>(
            KZAutorelease(KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "%s", typeName)));
    return autoreleasedFormat("%s%d", typeName, static_cast<int32_t>(components));
}

uint32_t QYVertexFormatGetSize(QYVertexFormat format) {
    // The normalised bit and the semantic are ignored; for Color4ub this is the size of encoding
    // code 0x10 times 4.
    return KZEncodingTypeGetSize(format & 0xFF) * ((format >> 8) & 0xFF);
}

uint32_t QYPixelFormatGetRowPitch(QYPixelFormat format, uint32_t width) {
    // For an uncompressed format this is bits per pixel times width, divided by 8 in 64 bits and
    // then truncated: RGB8 (24 bits) at width 10 gives 240 >> 3 = 30. For a compressed one it is
    // bytes per block times block columns: BC1 (8 bytes, 4 wide) at width 10 gives 8 * 3 = 24, and
    // width 0 still counts one block.
    if (compressionKind(format) == 0)
        return static_cast<uint32_t>((static_cast<uint64_t>(width) * pixelFormatTopByte(format)) >> 3);
    return pixelFormatTopByte(format) * std::max(1u, ceilingDivide(width, blockWidth(format)));
}

uint64_t QYPixelFormatGetImageSize(QYPixelFormat format, uint32_t width, uint32_t height) {
    switch (compressionKind(format)) {
    case 0:
        // Each row is divided by 8 before the multiply by height, which matches the row pitch.
        return static_cast<uint64_t>(height) *
               ((static_cast<uint64_t>(width) * pixelFormatTopByte(format)) / 8);
    case 1:
    case 2:
        // For ASTC 12x12 (16 bytes per block) at 100x100 this is 16 * 9 * 9 = 1296.
        return static_cast<uint64_t>(pixelFormatTopByte(format)) *
               std::max(1u, ceilingDivide(height, blockHeight(format))) *
               std::max(1u, ceilingDivide(width, blockWidth(format)));
    default:
        return 0;
    }
}

bool QYVertexLayoutEqual(const QYVertexLayout* a, const QYVertexLayout* b) {
    // Both null counts as equal, and exactly one null as unequal. The raw counts must match, but
    // only the clamped streams are compared, so two layouts with count 40 differ only in their
    // first 31 streams.
    if (a == b) return true;
    if (a == nullptr || b == nullptr || a->streamCount != b->streamCount) return false;
    return std::memcmp(a->streams, b->streams, streamCount(a) * sizeof(QYVertexLayoutStream)) == 0;
}

uint64_t QYVertexLayoutHash(const QYVertexLayout* layout) {
    // Equal layouts have equal stream bytes, so they hash alike, and a null layout hashes to 0.
    if (layout == nullptr) return 0;
    return KZStrHash64(layout->streams, streamCount(layout) * sizeof(QYVertexLayoutStream));
}
