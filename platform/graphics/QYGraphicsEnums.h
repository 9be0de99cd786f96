// The words of the graphics vocabulary: blend states, colour write masks, index types, pixel
// formats, primitive types, vertex semantics and vertex formats, each a packed 32-bit word that the
// back ends decode field by field, with a name table per family and the size arithmetic.
#pragma once

#include <cstdint>

struct KZEnum;
struct KZString;

typedef uint32_t QYBlendMode;
typedef uint32_t QYColorWriteMask;
typedef uint32_t QYIndexType;
typedef uint32_t QYPixelFormat;
typedef uint32_t QYPrimitiveType;
typedef uint32_t QYVertexSemantic;
typedef uint32_t QYVertexFormat;

// Blend word: bits 0-2 alpha operation (0 is taken as add), 3-7 destination alpha factor, 8-12
// source alpha factor, 13-15 colour operation (0: blending off), 16-20 destination colour factor,
// 21-25 source colour factor.
enum : uint32_t {
    QYBlendFactorZero = 0,
    QYBlendFactorOne = 1,
    QYBlendFactorSourceColor = 2,
    QYBlendFactorOneMinusSourceColor = 3,
    QYBlendFactorSourceAlpha = 4,
    QYBlendFactorOneMinusSourceAlpha = 5,
    QYBlendFactorDestinationColor = 6,
    QYBlendFactorOneMinusDestinationColor = 7,
    QYBlendFactorDestinationAlpha = 8,
    QYBlendFactorOneMinusDestinationAlpha = 9,
    QYBlendFactorSourceAlphaSaturated = 10,
    QYBlendFactorBlendColor = 11,
    QYBlendFactorOneMinusBlendColor = 12,
    QYBlendFactorBlendAlpha = 13,
    QYBlendFactorOneMinusBlendAlpha = 14,
    QYBlendFactorSecondSourceColor = 15,
    QYBlendFactorOneMinusSecondSourceColor = 16,
    QYBlendFactorSecondSourceAlpha = 17,
    QYBlendFactorOneMinusSecondSourceAlpha = 18,
};

enum : uint32_t {
    QYBlendOperationAdd = 1,
    QYBlendOperationSubtract = 2, // source minus destination
    QYBlendOperationReverseSubtract = 3,
    QYBlendOperationMinimum = 4,
    QYBlendOperationMaximum = 5,
};

// The named rows of each table as (identifier, name, word). The tables also hold the empty
// name: blending off (0) and all four channels (1).
// clang-format off
#define QY_BLEND_MODE_LIST(ENTRY) \
    ENTRY(QYBlendModeOpaque, "Opaque", 0x200100) \
    ENTRY(QYBlendModeNormal, "Normal", 0x852109) \
    ENTRY(QYBlendModeAdd, "Add", 0x812109) \
    ENTRY(QYBlendModeMultiply, "Multiply", 0xC02009) \
    ENTRY(QYBlendModeSubtract, "Subtract", 0x816009) \
    ENTRY(QYBlendModeScreen, "Screen", 0xE12009) \
    ENTRY(QYBlendModePremultiplied, "Premultiplied", 0x252109) \
    ENTRY(QYBlendModePremultipliedAdd, "PremultipliedAdd", 0x212109) \
    ENTRY(QYBlendModePremultipliedSubtract, "PremultipliedSubtract", 0x216009)

// 1 (and 0) all four channels, 2 red, green and blue, 3 alpha alone, 4 none.
#define QY_COLOR_WRITE_MASK_LIST(ENTRY) \
    ENTRY(QYColorWriteMaskDisabled, "Disabled", 4) \
    ENTRY(QYColorWriteMaskEnabled, "Enabled", 1) \
    ENTRY(QYColorWriteMaskColorOnly, "ColorOnly", 2) \
    ENTRY(QYColorWriteMaskAlphaOnly, "AlphaOnly", 3)

// Bits 0-7 the encoding type code of one index, bits 16 and up its byte size.
#define QY_INDEX_TYPE_LIST(ENTRY) \
    ENTRY(QYIndexTypeIndex16, "Index16", 0x20011) \
    ENTRY(QYIndexTypeIndex32, "Index32", 0x40013)

// Pixel word: bits 0-6 identifier, bit 7 alpha border (a back end's border colour is transparent
// black for these formats, opaque black for the others), bit 8 sRGB, bits 9-11 channel count,
// 12-15 compression (0 none, 1 BC, 2 ASTC), 16-19 block height, 20-23 block width, 24-31 bits
// per pixel uncompressed or bytes per block compressed.
#define QY_PIXEL_FORMAT_LIST(ENTRY) \
    ENTRY(QYPixelFormatUnspecified, "Unspecified", 0x00110000) \
    ENTRY(QYPixelFormatPrivate, "Private", 0x00110001) \
    ENTRY(QYPixelFormatX8, "X8", 0x08110282) \
    ENTRY(QYPixelFormatRGB8, "RGB8", 0x18110603) \
    ENTRY(QYPixelFormatBGR8, "BGR8", 0x18110604) \
    ENTRY(QYPixelFormatRGBA8, "RGBA8", 0x20110885) \
    ENTRY(QYPixelFormatBGRA8, "BGRA8", 0x20110886) \
    ENTRY(QYPixelFormatsRGB8, "sRGB8", 0x20110907) \
    ENTRY(QYPixelFormatsBGR8, "sBGR8", 0x20110908) \
    ENTRY(QYPixelFormatsRGBA8, "sRGBA8", 0x20110909) \
    ENTRY(QYPixelFormatsBGRA8, "sBGRA8", 0x2011090A) \
    ENTRY(QYPixelFormatRGBA16f, "RGBA16f", 0x4011088B) \
    ENTRY(QYPixelFormatDepth32f, "Depth32f", 0x2011020C) \
    ENTRY(QYPixelFormatBC1_UNORM, "BC1_UNORM", 0x08441610) \
    ENTRY(QYPixelFormatBC1_SRGB, "BC1_SRGB", 0x08441711) \
    ENTRY(QYPixelFormatBC2_UNORM, "BC2_UNORM", 0x10441892) \
    ENTRY(QYPixelFormatBC2_SRGB, "BC2_SRGB", 0x10441993) \
    ENTRY(QYPixelFormatBC3_UNORM, "BC3_UNORM", 0x10441894) \
    ENTRY(QYPixelFormatBC3_SRGB, "BC3_SRGB", 0x10441995) \
    ENTRY(QYPixelFormatBC4_UNORM, "BC4_UNORM", 0x08441296) \
    ENTRY(QYPixelFormatBC4_SNORM, "BC4_SNORM", 0x08441297) \
    ENTRY(QYPixelFormatBC5_UNORM, "BC5_UNORM", 0x10441418) \
    ENTRY(QYPixelFormatBC5_SNORM, "BC5_SNORM", 0x10441419) \
    ENTRY(QYPixelFormatBC6H_UFLOAT, "BC6H_UFLOAT", 0x1044189A) \
    ENTRY(QYPixelFormatBC6H_SFLOAT, "BC6H_SFLOAT", 0x1044189B) \
    ENTRY(QYPixelFormatBC7_UNORM, "BC7_UNORM", 0x1044189C) \
    ENTRY(QYPixelFormatBC7_sRGB, "BC7_sRGB", 0x1044199D)

// The ASTC block sizes (width, height) in the order of their identifiers: linear formats take
// 0x1E plus the position, sRGB ones 0x2C plus the position (QYPixelFormatASTC).
#define QY_ASTC_BLOCK_LIST(BLOCK) \
    BLOCK(4, 4, 0) BLOCK(5, 4, 1) BLOCK(5, 5, 2) BLOCK(6, 5, 3) BLOCK(6, 6, 4) BLOCK(8, 5, 5) \
    BLOCK(8, 6, 6) BLOCK(8, 8, 7) BLOCK(10, 5, 8) BLOCK(10, 6, 9) BLOCK(10, 8, 10) \
    BLOCK(10, 10, 11) BLOCK(12, 10, 12) BLOCK(12, 12, 13)

#define QY_PRIMITIVE_TYPE_LIST(ENTRY) \
    ENTRY(QYPrimitiveTypePoints, "Points", 1) \
    ENTRY(QYPrimitiveTypeLines, "Lines", 2) \
    ENTRY(QYPrimitiveTypeLineStrip, "LineStrip", 3) \
    ENTRY(QYPrimitiveTypeTriangles, "Triangles", 4) \
    ENTRY(QYPrimitiveTypeTriangleStrip, "TriangleStrip", 5)

// The high nibble is the kind, the low nibble a semantic index (TEXCOORD index 1 is 0x51).
#define QY_VERTEX_SEMANTIC_LIST(ENTRY) \
    ENTRY(QYVertexSemanticPosition, "POSITION", 0x00) \
    ENTRY(QYVertexSemanticColor, "COLOR", 0x10) \
    ENTRY(QYVertexSemanticNormal, "NORMAL", 0x20) \
    ENTRY(QYVertexSemanticBinormal, "BINORMAL", 0x30) \
    ENTRY(QYVertexSemanticTangent, "TANGENT", 0x40) \
    ENTRY(QYVertexSemanticTexCoord, "TEXCOORD", 0x50) \
    ENTRY(QYVertexSemanticBlendIndex, "BLENDINDEX", 0x60) \
    ENTRY(QYVertexSemanticBlendWeight, "BLENDWEIGHT", 0x70)

// Vertex word: bits 0-7 encoding type code of one component, 8-15 component count, bit 16
// normalised (integers read as 0..1), bits 24-31 the vertex semantic.
#define QY_VERTEX_FORMAT_LIST(ENTRY) \
    ENTRY(QYVertexFormatPosition2f, "Position2f", 0x00000218) \
    ENTRY(QYVertexFormatPosition3f, "Position3f", 0x00000318) \
    ENTRY(QYVertexFormatPosition4f, "Position4f", 0x00000418) \
    ENTRY(QYVertexFormatNormal3f, "Normal3f", 0x20000318) \
    ENTRY(QYVertexFormatBinormal3f, "Binormal3f", 0x30000318) \
    ENTRY(QYVertexFormatTangent3f, "Tangent3f", 0x40000318) \
    ENTRY(QYVertexFormatTangent4f, "Tangent4f", 0x40000418) \
    ENTRY(QYVertexFormatTexCoord1f, "TexCoord1f", 0x50000118) \
    ENTRY(QYVertexFormatTexCoord2f, "TexCoord2f", 0x50000218) \
    ENTRY(QYVertexFormatTexCoord3f, "TexCoord3f", 0x50000318) \
    ENTRY(QYVertexFormatTexCoord4f, "TexCoord4f", 0x50000418) \
    ENTRY(QYVertexFormatColor4f, "Color4f", 0x10000418) \
    ENTRY(QYVertexFormatColor4ub, "Color4ub", 0x10010410) \
    ENTRY(QYVertexFormatBlendIndex4ub, "BlendIndex4ub", 0x60000410) \
    ENTRY(QYVertexFormatBlendWeight4f, "BlendWeight4f", 0x70000418)
// clang-format on

// Each row expands to one enumerator.
#define QY_GRAPHICS_WORD(identifier, name, word) identifier = word,

enum : QYBlendMode { QYBlendModeOff = 0, QY_BLEND_MODE_LIST(QY_GRAPHICS_WORD) };
enum : QYColorWriteMask { QY_COLOR_WRITE_MASK_LIST(QY_GRAPHICS_WORD) };
enum : QYIndexType { QY_INDEX_TYPE_LIST(QY_GRAPHICS_WORD) };
enum : QYPrimitiveType { QY_PRIMITIVE_TYPE_LIST(QY_GRAPHICS_WORD) };
enum : QYVertexSemantic { QY_VERTEX_SEMANTIC_LIST(QY_GRAPHICS_WORD) };
enum : QYVertexFormat { QY_VERTEX_FORMAT_LIST(QY_GRAPHICS_WORD) };

// The ASTC word of the block size at a position of QY_ASTC_BLOCK_LIST: alpha border, 4 channels,
// compression 2, 16 bytes per block.
constexpr QYPixelFormat QYPixelFormatASTC(uint32_t width, uint32_t height, uint32_t position, bool sRGB) {
    const uint32_t identifier = (sRGB ? 0x2C : 0x1E) + position;
    return 16u << 24 | width << 20 | height << 16 | 2u << 12 | 4u << 9 | (sRGB ? 0x100u : 0u) | 0x80u |
           identifier;
}

#define QY_ASTC_WORDS(width, height, position)                                                               \
    QYPixelFormatASTC_##width##x##height = QYPixelFormatASTC(width, height, position, false),                \
    QYPixelFormatASTC_##width##x##height##_sRGB = QYPixelFormatASTC(width, height, position, true),

enum : QYPixelFormat { QY_PIXEL_FORMAT_LIST(QY_GRAPHICS_WORD) QY_ASTC_BLOCK_LIST(QY_ASTC_WORDS) };

#undef QY_ASTC_WORDS
#undef QY_GRAPHICS_WORD

// The name tables: each made once, on first call from any thread, and kept for the process.
KZEnum* QYBlendModeEnum();
KZEnum* QYColorWriteMaskEnum();
KZEnum* QYIndexTypeEnum();
KZEnum* QYPixelFormatEnum();
KZEnum* QYPrimitiveTypeEnum();
KZEnum* QYVertexSemanticEnum();
KZEnum* QYVertexFormatEnum();

// The word of a name; 0 for a name that is not in the table (and for NULL).
QYIndexType QYIndexTypeFromString(KZString* name);
QYPrimitiveType QYPrimitiveTypeFromString(KZString* name);
QYVertexSemantic QYVertexSemanticFromString(KZString* name);
QYVertexFormat QYVertexFormatFromString(KZString* name);

// The table's name (borrowed); outside the table an autoreleased "%s%d" of the encoding type's
// name and the byte size in bits 16 and up ("uint8_t1").
KZString* QYIndexTypeGetName(QYIndexType type);
// The kind's name, with the index appended when the low nibble is not 0 ("TEXCOORD3",
// autoreleased); NULL when the kind is not in the table.
KZString* QYVertexSemanticGetName(QYVertexSemantic semantic);
// The table's name; else the name of the semantic in bits 24-31; else the encoding type's name,
// followed by the component count when it is not 1 ("float3").
KZString* QYVertexFormatGetName(QYVertexFormat format);

// Bytes of one vertex element: component size times component count.
uint32_t QYVertexFormatGetSize(QYVertexFormat format);
// Bytes of one row of pixels, or of one row of blocks for a compressed format.
uint32_t QYPixelFormatGetRowPitch(QYPixelFormat format, uint32_t width);
// Bytes of one image; 0 for a compression kind other than none, BC and ASTC.
uint64_t QYPixelFormatGetImageSize(QYPixelFormat format, uint32_t width, uint32_t height);

// One stream of a vertex layout as the GPU sees it.
struct QYVertexLayoutStream {
    QYVertexFormat format;
    uint32_t offset; // of the stream inside one interleaved vertex
    uint32_t stride; // bytes of one interleaved vertex
};

constexpr uint32_t QYVertexLayoutMaxStreams = 31;

// The record that QYVertexBufferGetLayout fills: the stream count, then that many streams.
struct QYVertexLayout {
    uint32_t streamCount;
    QYVertexLayoutStream streams[QYVertexLayoutMaxStreams];
};

// Equal counts and every stream equal word by word.
bool QYVertexLayoutEqual(const QYVertexLayout* a, const QYVertexLayout* b);
// KZStrHash64 of the streams' bytes; the count itself is not hashed.
uint64_t QYVertexLayoutHash(const QYVertexLayout* layout);
