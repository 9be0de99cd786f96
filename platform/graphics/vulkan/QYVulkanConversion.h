// Conversions from the platform graphics enumerations to Vulkan values.
#pragma once

#include <volk.h>

#include <cstdint>

// By the pixel format number (low 7 bits of the word); UNDEFINED for numbers without a format.
VkFormat QYVulkanPixelFormatToVkFormat(uint32_t pixelFormat);
// Compare functions 0..8; others give NEVER.
VkCompareOp QYVulkanCompareFunctionToVkCompareOp(uint32_t compareFunction);
// Primitive types 0..5; others give TRIANGLE_LIST.
VkPrimitiveTopology QYVulkanPrimitiveTypeToTopology(uint32_t primitiveType);
// Float vectors of 2-4 and uint8 pairs and quads; anything else reports E4871 and gives UNDEFINED.
VkFormat QYVulkanVertexFormatToVkFormat(uint32_t vertexFormat);
