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

// The named rows of each table as (identifier suffix, name, word). The tables also hold the empty
// name: blending off (0) and all four channels (1).
// clang-format off
#define QY_BLEND_MODE_LIST(ENTRY) \
    ENTRY(Opaque, "Opaque", 0x200100) \
    ENTRY(Normal, "Normal", 0x852109) \
    ENTRY(Add, "Add", 0x812109) \
    ENTRY(Multiply, "Multiply", 0xC02009) \
    ENTRY(Subtract, "Subtract", 0x816009) \
    ENTRY(Screen, "Screen", 0xE12009) \
    ENTRY(Premultiplied, "Premultiplied", 0x252109) \
    ENTRY(PremultipliedAdd, "PremultipliedAdd", 0x212109) \
    ENTRY(PremultipliedSubtract, "PremultipliedSubtract", 0x216009)

// 1 (and 0) all four channels, 2 red, green and blue, 3 alpha alone, 4 none.
#define QY_COLOR_WRITE_MASK_LIST(ENTRY) \
    ENTRY(Disabled, "Disabled", 4) \
    ENTRY(Enabled, "Enabled", 1) \
    ENTRY(ColorOnly, "ColorOnly", 2) \
    ENTRY(AlphaOnly, "AlphaOnly", 3)

// Bits 0-7 the encoding type code of one index, bits 16 and up its byte size.
#define QY_INDEX_TYPE_LIST(ENTRY) \
    ENTRY(Index16, "Index16", 0x20011) \
    ENTRY(Index32, "Index32", 0x40013)

// Pixel word: bits 0-6 identifier, bit 7 alpha border (a back end's border colour is transparent
// black for these formats, opaque black for the others), bit 8 sRGB, bits 9-11 channel count,
// 12-15 compression (0 none, 1 BC, 2 ASTC), 16-19 block height, 20-23 block width, 24-31 bits
// per pixel uncompressed or bytes per block compressed.
#define QY_PIXEL_FORMAT_LIST(ENTRY) \
    ENTRY(Unspecified, "Unspecified", 0x00110000) \
    ENTRY(Private, "Private", 0x00110001) \
    ENTRY(X8, "X8", 0x08110282) \
    ENTRY(RGB8, "RGB8", 0x18110603) \
    ENTRY(BGR8, "BGR8", 0x18110604) \
    ENTRY(RGBA8, "RGBA8", 0x20110885) \
    ENTRY(BGRA8, "BGRA8", 0x20110886) \
    ENTRY(sRGB8, "sRGB8", 0x20110907) \
    ENTRY(sBGR8, "sBGR8", 0x20110908) \
    ENTRY(sRGBA8, "sRGBA8", 0x20110909) \
    ENTRY(sBGRA8, "sBGRA8", 0x2011090A) \
    ENTRY(RGBA16f, "RGBA16f", 0x4011088B) \
    ENTRY(Depth32f, "Depth32f", 0x2011020C) \
    ENTRY(BC1_UNORM, "BC1_UNORM", 0x08441610) \
    ENTRY(BC1_SRGB, "BC1_SRGB", 0x08441711) \
    ENTRY(BC2_UNORM, "BC2_UNORM", 0x10441892) \
    ENTRY(BC2_SRGB, "BC2_SRGB", 0x10441993) \
    ENTRY(BC3_UNORM, "BC3_UNORM", 0x10441894) \
    ENTRY(BC3_SRGB, "BC3_SRGB", 0x10441995) \
    ENTRY(BC4_UNORM, "BC4_UNORM", 0x08441296) \
    ENTRY(BC4_SNORM, "BC4_SNORM", 0x08441297) \
    ENTRY(BC5_UNORM, "BC5_UNORM", 0x10441418) \
    ENTRY(BC5_SNORM, "BC5_SNORM", 0x10441419) \
    ENTRY(BC6H_UFLOAT, "BC6H_UFLOAT", 0x1044189A) \
    ENTRY(BC6H_SFLOAT, "BC6H_SFLOAT", 0x1044189B) \
    ENTRY(BC7_UNORM, "BC7_UNORM", 0x1044189C) \
    ENTRY(BC7_sRGB, "BC7_sRGB", 0x1044199D)

// The ASTC block sizes (width, height) in the order of their identifiers: linear formats take
// 0x1E plus the position, sRGB ones 0x2C plus the position (QYPixelFormatASTC).
#define QY_ASTC_BLOCK_LIST(BLOCK) \
    BLOCK(4, 4, 0) BLOCK(5, 4, 1) BLOCK(5, 5, 2) BLOCK(6, 5, 3) BLOCK(6, 6, 4) BLOCK(8, 5, 5) \
    BLOCK(8, 6, 6) BLOCK(8, 8, 7) BLOCK(10, 5, 8) BLOCK(10, 6, 9) BLOCK(10, 8, 10) \
    BLOCK(10, 10, 11) BLOCK(12, 10, 12) BLOCK(12, 12, 13)

#define QY_PRIMITIVE_TYPE_LIST(ENTRY) \
    ENTRY(Points, "Points", 1) \
    ENTRY(Lines, "Lines", 2) \
    ENTRY(LineStrip, "LineStrip", 3) \
    ENTRY(Triangles, "Triangles", 4) \
    ENTRY(TriangleStrip, "TriangleStrip", 5)

// The high nibble is the kind, the low nibble a semantic index (TEXCOORD index 1 is 0x51).
#define QY_VERTEX_SEMANTIC_LIST(ENTRY) \
    ENTRY(Position, "POSITION", 0x00) \
    ENTRY(Color, "COLOR", 0x10) \
    ENTRY(Normal, "NORMAL", 0x20) \
    ENTRY(Binormal, "BINORMAL", 0x30) \
    ENTRY(Tangent, "TANGENT", 0x40) \
    ENTRY(TexCoord, "TEXCOORD", 0x50) \
    ENTRY(BlendIndex, "BLENDINDEX", 0x60) \
    ENTRY(BlendWeight, "BLENDWEIGHT", 0x70)

// Vertex word: bits 0-7 encoding type code of one component, 8-15 component count, bit 16
// normalised (integers read as 0..1), bits 24-31 the vertex semantic.
#define QY_VERTEX_FORMAT_LIST(ENTRY) \
    ENTRY(Position2f, "Position2f", 0x00000218) \
    ENTRY(Position3f, "Position3f", 0x00000318) \
    ENTRY(Position4f, "Position4f", 0x00000418) \
    ENTRY(Normal3f, "Normal3f", 0x20000318) \
    ENTRY(Binormal3f, "Binormal3f", 0x30000318) \
    ENTRY(Tangent3f, "Tangent3f", 0x40000318) \
    ENTRY(Tangent4f, "Tangent4f", 0x40000418) \
    ENTRY(TexCoord1f, "TexCoord1f", 0x50000118) \
    ENTRY(TexCoord2f, "TexCoord2f", 0x50000218) \
    ENTRY(TexCoord3f, "TexCoord3f", 0x50000318) \
    ENTRY(TexCoord4f, "TexCoord4f", 0x50000418) \
    ENTRY(Color4f, "Color4f", 0x10000418) \
    ENTRY(Color4ub, "Color4ub", 0x10010410) \
    ENTRY(BlendIndex4ub, "BlendIndex4ub", 0x60000410) \
    ENTRY(BlendWeight4f, "BlendWeight4f", 0x70000418)
// clang-format on

#define QY_GRAPHICS_WORD(prefix, identifier, name, word) prefix##identifier = word,

enum : QYBlendMode {
    QYBlendModeOff = 0,
#define QY_BLEND_MODE_WORD(identifier, name, word) QY_GRAPHICS_WORD(QYBlendMode, identifier, name, word)
    QY_BLEND_MODE_LIST(QY_BLEND_MODE_WORD)
#undef QY_BLEND_MODE_WORD
};

enum : QYColorWriteMask {
#define QY_COLOR_WRITE_MASK_WORD(identifier, name, word)                                                     \
    QY_GRAPHICS_WORD(QYColorWriteMask, identifier, name, word)
    QY_COLOR_WRITE_MASK_LIST(QY_COLOR_WRITE_MASK_WORD)
#undef QY_COLOR_WRITE_MASK_WORD
};

enum : QYIndexType {
#define QY_INDEX_TYPE_WORD(identifier, name, word) QY_GRAPHICS_WORD(QYIndexType, identifier, name, word)
    QY_INDEX_TYPE_LIST(QY_INDEX_TYPE_WORD)
#undef QY_INDEX_TYPE_WORD
};

// The ASTC word of the block size at a position of QY_ASTC_BLOCK_LIST: alpha border, 4 channels,
// compression 2, 16 bytes per block.
constexpr QYPixelFormat QYPixelFormatASTC(uint32_t width, uint32_t height, uint32_t position, bool sRGB) {
    const uint32_t identifier = (sRGB ? 0x2C : 0x1E) + position;
    return 16u << 24 | width << 20 | height << 16 | 2u << 12 | 4u << 9 | (sRGB ? 0x100u : 0u) | 0x80u |
           identifier;
}

enum : QYPixelFormat {
#define QY_PIXEL_FORMAT_WORD(identifier, name, word) QY_GRAPHICS_WORD(QYPixelFormat, identifier, name, word)
    QY_PIXEL_FORMAT_LIST(QY_PIXEL_FORMAT_WORD)
#undef QY_PIXEL_FORMAT_WORD
#define QY_ASTC_WORDS(width, height, position)                                                               \
    QYPixelFormatASTC_##width##x##height = QYPixelFormatASTC(width, height, position, false),                \
    QYPixelFormatASTC_##width##x##height##_sRGB = QYPixelFormatASTC(width, height, position, true),
        QY_ASTC_BLOCK_LIST(QY_ASTC_WORDS)
#undef QY_ASTC_WORDS
};

enum : QYPrimitiveType {
#define QY_PRIMITIVE_TYPE_WORD(identifier, name, word)                                                       \
    QY_GRAPHICS_WORD(QYPrimitiveType, identifier, name, word)
    QY_PRIMITIVE_TYPE_LIST(QY_PRIMITIVE_TYPE_WORD)
#undef QY_PRIMITIVE_TYPE_WORD
};

enum : QYVertexSemantic {
#define QY_VERTEX_SEMANTIC_WORD(identifier, name, word)                                                      \
    QY_GRAPHICS_WORD(QYVertexSemantic, identifier, name, word)
    QY_VERTEX_SEMANTIC_LIST(QY_VERTEX_SEMANTIC_WORD)
#undef QY_VERTEX_SEMANTIC_WORD
};

enum : QYVertexFormat {
#define QY_VERTEX_FORMAT_WORD(identifier, name, word) QY_GRAPHICS_WORD(QYVertexFormat, identifier, name, word)
    QY_VERTEX_FORMAT_LIST(QY_VERTEX_FORMAT_WORD)
#undef QY_VERTEX_FORMAT_WORD
};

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
