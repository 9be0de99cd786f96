// The conversion tables of the Vulkan back end, indexed by the platform enumerations' values.
#include "platform/graphics/vulkan/QYVulkanConversion.h"

#include "platform/QYReport.h"
#include "runtime/KZEncoding.h"

#include <iterator>

namespace {

// Indexed by pixel format numbers 0..12; numbers 0 and 1 give UNDEFINED, as do the unlisted
// numbers 13..15 further down.
constexpr VkFormat plainFormats[] = {
    VK_FORMAT_UNDEFINED,    VK_FORMAT_UNDEFINED,      VK_FORMAT_R8_UNORM,       VK_FORMAT_R8G8B8_UNORM,
    VK_FORMAT_B8G8R8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8_SRGB,
    VK_FORMAT_B8G8R8_SRGB,  VK_FORMAT_R8G8B8A8_SRGB,  VK_FORMAT_B8G8R8A8_SRGB,  VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_D32_SFLOAT,
};

// Block-compressed formats for numbers 16..29, one per number in the listed order.
constexpr VkFormat blockFormats[] = {
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK,
    VK_FORMAT_BC2_SRGB_BLOCK,       VK_FORMAT_BC3_UNORM_BLOCK,     VK_FORMAT_BC3_SRGB_BLOCK,
    VK_FORMAT_BC4_UNORM_BLOCK,      VK_FORMAT_BC4_SNORM_BLOCK,     VK_FORMAT_BC5_UNORM_BLOCK,
    VK_FORMAT_BC5_SNORM_BLOCK,      VK_FORMAT_BC6H_UFLOAT_BLOCK,   VK_FORMAT_BC6H_SFLOAT_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK,      VK_FORMAT_BC7_SRGB_BLOCK,
};

// ASTC block sizes in the platform's order (4x4 .. 12x12); Vulkan interleaves UNORM and SRGB.
constexpr uint32_t astcBlockCount = 14;
constexpr uint32_t firstBlockFormat = 16;
// With 14 BC entries, the ASTC UNORM numbers run 30..43 and the ASTC SRGB numbers 44..57; one more
// BC entry would shift both ranges.
constexpr uint32_t firstAstcUnorm = firstBlockFormat + std::size(blockFormats);
constexpr uint32_t firstAstcSrgb = firstAstcUnorm + astcBlockCount;

// Compare functions 0 and 1 both map to NEVER, which is also the fallback for values past 8.
constexpr VkCompareOp compareOps[] = {
    VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_NEVER,   VK_COMPARE_OP_ALWAYS,           VK_COMPARE_OP_LESS,
    VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_EQUAL,
    VK_COMPARE_OP_NOT_EQUAL,
};

// Primitive types 0 and 4 both give TRIANGLE_LIST, which is also the fallback for values past 5.
constexpr VkPrimitiveTopology topologies[] = {
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
};

// Bit 16 of the vertex format word; it chooses UNORM over UINT for the uint8 formats only, and
// float formats ignore it.
constexpr uint32_t vertexNormalised = 0x10000;

} // namespace

VkFormat QYVulkanPixelFormatToVkFormat(uint32_t pixelFormat) {
    // Only the low 7 bits select the format, so higher bits never change the result; for example,
    // 0x85 and 5 both give R8G8B8A8_UNORM.
    const uint32_t number = pixelFormat & 0x7F;
    if (number < std::size(plainFormats)) return plainFormats[number];
    // Numbers 13..15 match no range and fall through to UNDEFINED.
    if (number >= firstBlockFormat && number < firstAstcUnorm) return blockFormats[number - firstBlockFormat];
    // Vulkan lists each ASTC size as UNORM then SRGB, so the k-th size's UNORM sits 2k past 4x4
    // UNORM; number 32 is k = 2 and gives the third size.
    if (number >= firstAstcUnorm && number < firstAstcSrgb)
        return static_cast<VkFormat>(VK_FORMAT_ASTC_4x4_UNORM_BLOCK + 2 * (number - firstAstcUnorm));
    // The same interleaving from 4x4 SRGB: number 46 is k = 2, so the result is 4 past
    // ASTC_4x4_SRGB_BLOCK.
    if (number >= firstAstcSrgb && number < firstAstcSrgb + astcBlockCount)
        return static_cast<VkFormat>(VK_FORMAT_ASTC_4x4_SRGB_BLOCK + 2 * (number - firstAstcSrgb));
    return VK_FORMAT_UNDEFINED;
}

VkCompareOp QYVulkanCompareFunctionToVkCompareOp(uint32_t compareFunction) {
    return compareFunction < std::size(compareOps) ? compareOps[compareFunction] : VK_COMPARE_OP_NEVER;
}

VkPrimitiveTopology QYVulkanPrimitiveTypeToTopology(uint32_t primitiveType) {
    return primitiveType < std::size(topologies) ? topologies[primitiveType]
                                                 : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

VkFormat QYVulkanVertexFormatToVkFormat(uint32_t vertexFormat) {
    // The word packs the scalar type in bits 0..7 and the component count in bits 8..15; a
    // normalised uint8 pair is the scalar with 2 << 8 and 0x10000 set.
    const uint32_t scalar = vertexFormat & 0xFF;
    const uint32_t count = (vertexFormat >> 8) & 0xFF;
    const bool normalised = (vertexFormat & vertexNormalised) != 0;
    if (scalar == KZEncodingTypeFloat) {
        if (count == 2) return VK_FORMAT_R32G32_SFLOAT;
        if (count == 3) return VK_FORMAT_R32G32B32_SFLOAT;
        if (count == 4) return VK_FORMAT_R32G32B32A32_SFLOAT;
    } else if (scalar == KZEncodingTypeUInt8) {
        if (count == 2) return normalised ? VK_FORMAT_R8G8_UNORM : VK_FORMAT_R8G8_UINT;
        if (count == 4) return normalised ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_R8G8B8A8_UINT;
    }
    // Every other combination lands here, such as three uint8 components or a single float; the
    // type name is looked up with a count of 1.
    QYReport(QYReportLevelError, 4871, 0, "Unsupported vertex type %s[%d]",
             KZEncodingGetTypeName(KZEncode(scalar, 1)), static_cast<int>(count));
    return VK_FORMAT_UNDEFINED;
}
