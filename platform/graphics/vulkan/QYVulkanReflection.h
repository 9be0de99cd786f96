// What the Vulkan shader reads of a SPIR-V program: stage inputs, uniform blocks with their
// members, separate images and samplers. The reflection runs through SPIRV-Cross's C API; this
// adapter checks the module header first and turns every failure into one error report (E4951).
#pragma once

#include <cstddef>
#include <cstdint>

// Base types of a reflected type.
enum : uint32_t {
    QYVulkanReflectedUnknown = 0,
    QYVulkanReflectedBool = 1,
    QYVulkanReflectedInt = 2, // signed integer of any width
    QYVulkanReflectedUInt = 3,
    QYVulkanReflectedFloat = 4,
    QYVulkanReflectedStruct = 5,
    QYVulkanReflectedImage = 6,
    QYVulkanReflectedSampler = 7,
};

// The adapter's own type flags: what kind of value a type holds, one bit each.
enum : uint32_t {
    QYVulkanReflectedFlagScalar = 0x1,
    QYVulkanReflectedFlagVector = 0x2,
    QYVulkanReflectedFlagMatrix = 0x4,
    QYVulkanReflectedFlagArray = 0x8,
    QYVulkanReflectedFlagStruct = 0x10,
    QYVulkanReflectedFlagExternalImage = 0x20,
    QYVulkanReflectedFlagExternalSampler = 0x40,
    QYVulkanReflectedFlagExternalBlock = 0x80,
};

// One reflected type. `field` is the program's type id; `name` a readable name for messages
// ("float", "vec3", "mat2x3", "int64", "struct Light", ...).
struct QYVulkanReflectedType {
    const char* name;
    uint32_t baseType;
    uint32_t width;          // bits of one component; 0 for structs, images and samplers
    uint32_t vectorSize;     // components of one column
    uint32_t columns;        // 1 unless a matrix
    uint32_t arrayDimension; // the outermost array dimension; 0 when not an array
    uint32_t arrayStride;    // bytes between array elements inside a block, else 0
    uint32_t matrixStride;   // bytes between matrix columns inside a block, else 0
    uint32_t flags;
    uint32_t field;
};

struct QYVulkanReflectedInput {
    const char* name;
    uint32_t location; // the Location decoration
    uint32_t format;   // VkFormat of 32-bit integer and float inputs, else VK_FORMAT_UNDEFINED
    QYVulkanReflectedType type;
};

// A block member. `size` reaches to the next member's offset, or to the block's (or enclosing
// struct's) end for the last one. Struct members list their own members.
struct QYVulkanReflectedMember {
    const char* name;
    uint32_t offset; // from the start of the block
    uint32_t size;
    QYVulkanReflectedType type;
    const QYVulkanReflectedMember* members;
    uint32_t memberCount;
};

struct QYVulkanReflectedBlock {
    const char* name; // the block's type name when the variable has none
    uint32_t set;
    uint32_t binding;
    uint32_t size; // declared size
    QYVulkanReflectedType type;
    const QYVulkanReflectedMember* members;
    uint32_t memberCount;
};

// A separate image or sampler.
struct QYVulkanReflectedResource {
    const char* name;
    uint32_t set;
    uint32_t binding;
    QYVulkanReflectedType type;
};

struct QYVulkanReflection;

// Smallest module SPIR-V allows: the five header words.
constexpr size_t QYVulkanSPIRVHeaderBytes = 20;
constexpr uint32_t QYVulkanSPIRVMagic = 0x07230203;

// Error codes in the E4951 report of a program this adapter refuses before SPIRV-Cross sees it;
// SPIRV-Cross's own failures report its (negative) result codes.
enum : int32_t {
    QYVulkanReflectionBadHeader = 1, // too short, not whole words, or a wrong magic number
    QYVulkanReflectionBadModule = 2, // instructions SPIRV-Cross cannot parse safely (QYVulkanSPIRVCheck.h)
};

// Reflects one program (stage 1 vertex, 2 fragment; inputs are read for the vertex stage only).
// The reflection, or none after the E4951 report "Failed to create SPIR-V reflection for a
// shader. (error %d)". The bytes need no alignment and may go once this returns.
QYVulkanReflection* QYVulkanReflectionCreate(const void* bytes, size_t length, uint32_t stage);
void QYVulkanReflectionDestroy(QYVulkanReflection* reflection);

// Everything below requires a reflection; the lists keep SPIRV-Cross's order, and the records
// live as long as the reflection.
uint32_t QYVulkanReflectionGetInputCount(const QYVulkanReflection* reflection);
const QYVulkanReflectedInput* QYVulkanReflectionGetInput(const QYVulkanReflection* reflection,
                                                         uint32_t index);
uint32_t QYVulkanReflectionGetBlockCount(const QYVulkanReflection* reflection);
const QYVulkanReflectedBlock* QYVulkanReflectionGetBlock(const QYVulkanReflection* reflection,
                                                         uint32_t index);
uint32_t QYVulkanReflectionGetImageCount(const QYVulkanReflection* reflection);
const QYVulkanReflectedResource* QYVulkanReflectionGetImage(const QYVulkanReflection* reflection,
                                                            uint32_t index);
uint32_t QYVulkanReflectionGetSamplerCount(const QYVulkanReflection* reflection);
const QYVulkanReflectedResource* QYVulkanReflectionGetSampler(const QYVulkanReflection* reflection,
                                                              uint32_t index);
