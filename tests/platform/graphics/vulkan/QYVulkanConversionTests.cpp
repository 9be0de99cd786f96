// The conversion tables from the platform enumerations to Vulkan values.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/vulkan/QYVulkanConversion.h"

#include <gtest/gtest.h>

namespace {

// Checks the conversions from platform values to Vulkan enumerations: each table pairs an input
// with the expected Vulkan value, and every failure prints its input. Pixel formats outside the
// table map to VK_FORMAT_UNDEFINED, compare functions and primitive types are checked by index,
// and vertex formats are checked both for supported words and for one unsupported word that yields
// VK_FORMAT_UNDEFINED plus a report.
TEST(VulkanConversionTest, PixelFormats) {
    // The 0x80 bit set alongside 5 still yields R8G8B8A8_UNORM; 0, 13 and 58 are inputs the table
    // does not map.
    const std::pair<uint32_t, VkFormat> cases[] = {
        {2, VK_FORMAT_R8_UNORM},
        {3, VK_FORMAT_R8G8B8_UNORM},
        {6, VK_FORMAT_B8G8R8A8_UNORM},
        {0x80 | 5, VK_FORMAT_R8G8B8A8_UNORM},
        {10, VK_FORMAT_B8G8R8A8_SRGB},
        {11, VK_FORMAT_R16G16B16A16_SFLOAT},
        {12, VK_FORMAT_D32_SFLOAT},
        {16, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {23, VK_FORMAT_BC4_SNORM_BLOCK},
        {29, VK_FORMAT_BC7_SRGB_BLOCK},
        {30, VK_FORMAT_ASTC_4x4_UNORM_BLOCK},
        {43, VK_FORMAT_ASTC_12x12_UNORM_BLOCK},
        {44, VK_FORMAT_ASTC_4x4_SRGB_BLOCK},
        {57, VK_FORMAT_ASTC_12x12_SRGB_BLOCK},
        {0, VK_FORMAT_UNDEFINED},
        {13, VK_FORMAT_UNDEFINED},
        {58, VK_FORMAT_UNDEFINED},
    };
    for (const auto& [pixelFormat, expected] : cases)
        EXPECT_EQ(QYVulkanPixelFormatToVkFormat(pixelFormat), expected) << pixelFormat;
}

TEST(VulkanConversionTest, CompareFunctionsAndTopologies) {
    // Indexed by the compare function value, 0 to 8; values 0 and 1 both give NEVER.
    const VkCompareOp ops[] = {VK_COMPARE_OP_NEVER,
                               VK_COMPARE_OP_NEVER,
                               VK_COMPARE_OP_ALWAYS,
                               VK_COMPARE_OP_LESS,
                               VK_COMPARE_OP_LESS_OR_EQUAL,
                               VK_COMPARE_OP_GREATER,
                               VK_COMPARE_OP_GREATER_OR_EQUAL,
                               VK_COMPARE_OP_EQUAL,
                               VK_COMPARE_OP_NOT_EQUAL};
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_EQ(QYVulkanCompareFunctionToVkCompareOp(i), ops[i]) << i;
    // Values 0 and 4 both give a triangle list.
    const VkPrimitiveTopology topologies[] = {
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
        VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(QYVulkanPrimitiveTypeToTopology(i), topologies[i]) << i;
}

TEST(VulkanConversionTest, VertexFormats) {
    // This flag picks UNORM over UINT for the 8-bit cases below; the float cases never set it.
    constexpr uint32_t normalised = 0x10000;
    // The second byte holds the component count, 2 to 4 in these cases, as the paired formats
    // show.
    const std::pair<uint32_t, VkFormat> cases[] = {
        {24 | 2 << 8, VK_FORMAT_R32G32_SFLOAT},
        {24 | 3 << 8, VK_FORMAT_R32G32B32_SFLOAT},
        {24 | 4 << 8, VK_FORMAT_R32G32B32A32_SFLOAT},
        {16 | 2 << 8 | normalised, VK_FORMAT_R8G8_UNORM},
        {16 | 4 << 8 | normalised, VK_FORMAT_R8G8B8A8_UNORM},
        {16 | 2 << 8, VK_FORMAT_R8G8_UINT},
        {16 | 4 << 8, VK_FORMAT_R8G8B8A8_UINT},
    };
    for (const auto& [vertexFormat, expected] : cases)
        EXPECT_EQ(QYVulkanVertexFormatToVkFormat(vertexFormat), expected) << vertexFormat;

    // Cleared so the single report counted below comes from this call: three 8-bit components have
    // no mapping, so the result is VK_FORMAT_UNDEFINED and the report names the type.
    QYReportRecorderClear();
    EXPECT_EQ(QYVulkanVertexFormatToVkFormat(16 | 3 << 8), VK_FORMAT_UNDEFINED);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4871u);
    EXPECT_EQ(reports[0].text, "Unsupported vertex type uint8_t[3]");
}

} // namespace
