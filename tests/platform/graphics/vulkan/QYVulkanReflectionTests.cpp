// The SPIR-V reflection adapter on the suite's GLSL test programs, read from the Resources folder
// beside the test program as the engine reads its programs: inputs by Location, blocks with member
// offsets, sizes, arrays, matrices and nested structs, separate images and samplers, and the
// E4951 answer to modules that fail the header check or SPIRV-Cross's parse.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/vulkan/QYVulkanReflection.h"

#include <gtest/gtest.h>

#include <spirv_cross_c.h>
#include <volk.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Finds the Resources folder next to the running executable by reading the /proc/self/exe link.
// readlink writes no terminating NUL, so the string is built from the returned length, and one
// byte of the buffer is held back. If the link cannot be read, the result is empty and loadProgram
// then looks for the program under the root folder.
std::string resourcesFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return {};
    const std::string executable(path, static_cast<size_t>(length));
    return executable.substr(0, executable.rfind('/')) + "/Resources";
}

// Reads the whole .spv file as raw bytes. When the file cannot be opened, both stream iterators
// compare equal at once and the vector comes back empty. Tests catch this either with
// ASSERT_FALSE(empty) or through QYVulkanReflectionCreate refusing the empty input.
std::vector<uint8_t> loadProgram(const char* name) {
    std::ifstream stream(resourcesFolder() + "/" + name + ".spv", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Lets unique_ptr hand the reflection to QYVulkanReflectionDestroy. Because of this, a test that
// stops early on a failed ASSERT still frees its reflection.
struct ReflectionDeleter {
    void operator()(QYVulkanReflection* reflection) const { QYVulkanReflectionDestroy(reflection); }
};
using Reflection = std::unique_ptr<QYVulkanReflection, ReflectionDeleter>;

// Wraps QYVulkanReflectionCreate so the result is owned. A failed creation gives an empty
// Reflection, which the tests compare with nullptr. These tests pass 1 as the stage for vertex
// programs and 2 for fragment programs.
Reflection reflect(const std::vector<uint8_t>& bytes, uint32_t stage) {
    return Reflection(QYVulkanReflectionCreate(bytes.data(), bytes.size(), stage));
}

// Searches the inputs by name, because SPIRV-Cross chooses the order. A miss returns nullptr so
// the caller's ASSERT_NE stops before any field is read.
const QYVulkanReflectedInput* findInput(const QYVulkanReflection* reflection, const char* name) {
    for (uint32_t i = 0; i < QYVulkanReflectionGetInputCount(reflection); i++) {
        const QYVulkanReflectedInput* input = QYVulkanReflectionGetInput(reflection, i);
        if (std::strcmp(input->name, name) == 0) return input;
    }
    return nullptr;
}

// Returns the first block whose binding matches, whatever its set. A block in another set with the
// same binding would be found first if it came earlier in the list.
const QYVulkanReflectedBlock* findBlock(const QYVulkanReflection* reflection, uint32_t binding) {
    for (uint32_t i = 0; i < QYVulkanReflectionGetBlockCount(reflection); i++) {
        const QYVulkanReflectedBlock* block = QYVulkanReflectionGetBlock(reflection, i);
        if (block->binding == binding) return block;
    }
    return nullptr;
}

// Clears the report recorder before each test, so every check on reports sees only what that test
// produced.
class VulkanReflectionTest : public ::testing::Test {
protected:
    void SetUp() override { QYReportRecorderClear(); }
};

TEST_F(VulkanReflectionTest, TexturedVertexProgramGivesInputsByLocationAndItsBlock) {
    const std::vector<uint8_t> bytes = loadProgram("TestTextureColorVertex");
    // Printing the folder shows where the program was looked for when the Resources copy is
    // missing.
    ASSERT_FALSE(bytes.empty()) << "no program in " << resourcesFolder();
    Reflection reflection = reflect(bytes, 1);
    ASSERT_NE(reflection, nullptr);

    // SPIRV-Cross lists inputs in an order of its own; each carries its Location.
    ASSERT_EQ(QYVulkanReflectionGetInputCount(reflection.get()), 3u);
    // Expected values per input, matched by name and not by index.
    const struct {
        const char* name;
        uint32_t location;
        uint32_t vectorSize;
        uint32_t format;
        const char* typeName;
    } inputs[] = {
        {"position", 0, 3, VK_FORMAT_R32G32B32_SFLOAT, "vec3"},
        {"texcoord", 1, 2, VK_FORMAT_R32G32_SFLOAT, "vec2"},
        {"color", 2, 4, VK_FORMAT_R32G32B32A32_SFLOAT, "vec4"},
    };
    for (const auto& expected : inputs) {
        SCOPED_TRACE(expected.name);
        const QYVulkanReflectedInput* input = findInput(reflection.get(), expected.name);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->location, expected.location);
        EXPECT_EQ(input->format, expected.format);
        EXPECT_EQ(input->type.baseType, QYVulkanReflectedFloat);
        EXPECT_EQ(input->type.width, 32u);
        EXPECT_EQ(input->type.vectorSize, expected.vectorSize);
        EXPECT_EQ(input->type.columns, 1u);
        // An exact comparison, so no flag other than the vector flag may be set on these inputs.
        EXPECT_EQ(input->type.flags, uint32_t{QYVulkanReflectedFlagVector});
        EXPECT_STREQ(input->type.name, expected.typeName);
    }

    ASSERT_EQ(QYVulkanReflectionGetBlockCount(reflection.get()), 1u);
    const QYVulkanReflectedBlock* block = QYVulkanReflectionGetBlock(reflection.get(), 0);
    EXPECT_STREQ(block->name, "VertexConstants");
    EXPECT_EQ(block->set, 0u);
    EXPECT_EQ(block->binding, 0u);
    // The two members fill 80 bytes: a mat4 of 64 bytes followed by a vec4 of 16.
    EXPECT_EQ(block->size, 80u);
    // This is a mask test because the block's type may carry other flags beside ExternalBlock.
    EXPECT_NE(block->type.flags & QYVulkanReflectedFlagExternalBlock, 0u);
    ASSERT_EQ(block->memberCount, 2u);
    const QYVulkanReflectedMember& matrix = block->members[0];
    EXPECT_STREQ(matrix.name, "modelViewMatrix");
    EXPECT_EQ(matrix.offset, 0u);
    EXPECT_EQ(matrix.size, 64u);
    EXPECT_EQ(matrix.type.columns, 4u);
    EXPECT_EQ(matrix.type.vectorSize, 4u);
    // Each mat4 column is a vec4 of four 32-bit floats, so the columns lie 16 bytes apart.
    EXPECT_EQ(matrix.type.matrixStride, 16u);
    EXPECT_NE(matrix.type.flags & QYVulkanReflectedFlagMatrix, 0u);
    EXPECT_STREQ(matrix.type.name, "mat4");
    const QYVulkanReflectedMember& tint = block->members[1];
    EXPECT_STREQ(tint.name, "tint");
    EXPECT_EQ(tint.offset, 64u);
    EXPECT_EQ(tint.size, 16u);
    EXPECT_EQ(tint.type.vectorSize, 4u);
    EXPECT_EQ(tint.type.arrayDimension, 0u);

    EXPECT_EQ(QYVulkanReflectionGetImageCount(reflection.get()), 0u);
    EXPECT_EQ(QYVulkanReflectionGetSamplerCount(reflection.get()), 0u);
    // A clean reflection files no report at all.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanReflectionTest, FragmentProgramsGiveSeparateImagesSamplersAndBlocksInSetOne) {
    // This fragment program has separate texture and sampler variables rather than a combined
    // sampler. They are expected as one image and one sampler in set 1.
    Reflection textured = reflect(loadProgram("TestTextureColorFragment"), 2);
    ASSERT_NE(textured, nullptr);
    // Fragment inputs are not the vertex streams: they are not read.
    EXPECT_EQ(QYVulkanReflectionGetInputCount(textured.get()), 0u);
    EXPECT_EQ(QYVulkanReflectionGetBlockCount(textured.get()), 0u);
    ASSERT_EQ(QYVulkanReflectionGetImageCount(textured.get()), 1u);
    const QYVulkanReflectedResource* image = QYVulkanReflectionGetImage(textured.get(), 0);
    EXPECT_STREQ(image->name, "diffuse");
    EXPECT_EQ(image->set, 1u);
    EXPECT_EQ(image->binding, 0u);
    EXPECT_EQ(image->type.baseType, QYVulkanReflectedImage);
    // Exact equality, so the image carries ExternalImage and no other flag.
    EXPECT_EQ(image->type.flags, uint32_t{QYVulkanReflectedFlagExternalImage});
    ASSERT_EQ(QYVulkanReflectionGetSamplerCount(textured.get()), 1u);
    const QYVulkanReflectedResource* sampler = QYVulkanReflectionGetSampler(textured.get(), 0);
    EXPECT_STREQ(sampler->name, "diffuseSampler");
    EXPECT_EQ(sampler->set, 1u);
    EXPECT_EQ(sampler->binding, 1u);
    EXPECT_EQ(sampler->type.baseType, QYVulkanReflectedSampler);

    // The solid-colour program's only resource is one uniform block in set 1 holding a single
    // vec4, so its size is 16 bytes.
    Reflection solid = reflect(loadProgram("TestSolidColorFragment"), 2);
    ASSERT_NE(solid, nullptr);
    ASSERT_EQ(QYVulkanReflectionGetBlockCount(solid.get()), 1u);
    const QYVulkanReflectedBlock* block = QYVulkanReflectionGetBlock(solid.get(), 0);
    EXPECT_EQ(block->set, 1u);
    EXPECT_EQ(block->binding, 0u);
    EXPECT_EQ(block->size, 16u);
    ASSERT_EQ(block->memberCount, 1u);
    EXPECT_STREQ(block->members[0].name, "fillColor");
    EXPECT_EQ(block->members[0].size, 16u);
}

// std140 places the Scene block as: projection 0, normalMatrix 64 (three 16-byte columns),
// lights[2] 112 (64 bytes each: direction 0, power 12, frame 16), weights[4] 240 (stride 16),
// count 304, mask 308, skew 320 (two 16-byte columns); 352 bytes in all.
TEST_F(VulkanReflectionTest, BlockMembersCarryOffsetsSizesArraysMatricesAndNestedStructs) {
    Reflection reflection = reflect(loadProgram("TestReflectionVertex"), 1);
    ASSERT_NE(reflection, nullptr);

    // Inputs of float, signed, unsigned and scalar types. Each base type must map to the matching
    // SFLOAT, SINT or UINT format of its width.
    const struct {
        const char* name;
        uint32_t location;
        uint32_t baseType;
        uint32_t format;
    } inputs[] = {
        {"position", 0, QYVulkanReflectedFloat, VK_FORMAT_R32G32B32_SFLOAT},
        {"cell", 1, QYVulkanReflectedInt, VK_FORMAT_R32G32_SINT},
        {"bones", 2, QYVulkanReflectedUInt, VK_FORMAT_R32G32B32A32_UINT},
        {"weight", 3, QYVulkanReflectedFloat, VK_FORMAT_R32_SFLOAT},
    };
    ASSERT_EQ(QYVulkanReflectionGetInputCount(reflection.get()), 4u);
    for (const auto& expected : inputs) {
        SCOPED_TRACE(expected.name);
        const QYVulkanReflectedInput* input = findInput(reflection.get(), expected.name);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->location, expected.location);
        EXPECT_EQ(input->type.baseType, expected.baseType);
        EXPECT_EQ(input->format, expected.format);
    }
    // Weight is the one scalar input, so its flags must be exactly Scalar and not Vector.
    EXPECT_EQ(findInput(reflection.get(), "weight")->type.flags, uint32_t{QYVulkanReflectedFlagScalar});

    // Found by binding, because the test program declares two blocks in set 0.
    const QYVulkanReflectedBlock* scene = findBlock(reflection.get(), 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->size, 352u);
    // The expected layout per member. A null typeName skips the name check; only lights uses it
    // here, and its name is checked on its own below.
    const struct {
        const char* name;
        uint32_t offset;
        uint32_t size;
        uint32_t columns;
        uint32_t vectorSize;
        uint32_t arrayDimension;
        uint32_t arrayStride;
        const char* typeName;
    } members[] = {
        {"projection", 0, 64, 4, 4, 0, 0, "mat4"},  {"normalMatrix", 64, 48, 3, 3, 0, 0, "mat3"},
        {"lights", 112, 128, 1, 1, 2, 64, nullptr}, {"weights", 240, 64, 1, 1, 4, 16, "float[4]"},
        {"count", 304, 4, 1, 1, 0, 0, "int"},       {"mask", 308, 12, 1, 1, 0, 0, "uint"},
        {"skew", 320, 32, 2, 3, 0, 0, "mat2x3"},
    };
    // memberCount is compared with std::size of the table. An extra or missing member fails here,
    // before the loop reads past either array.
    ASSERT_EQ(scene->memberCount, std::size(members));
    for (uint32_t i = 0; i < scene->memberCount; i++) {
        const QYVulkanReflectedMember& member = scene->members[i];
        SCOPED_TRACE(members[i].name);
        EXPECT_STREQ(member.name, members[i].name);
        EXPECT_EQ(member.offset, members[i].offset);
        EXPECT_EQ(member.size, members[i].size);
        EXPECT_EQ(member.type.columns, members[i].columns);
        EXPECT_EQ(member.type.vectorSize, members[i].vectorSize);
        EXPECT_EQ(member.type.arrayDimension, members[i].arrayDimension);
        EXPECT_EQ(member.type.arrayStride, members[i].arrayStride);
        if (members[i].typeName != nullptr) {
            EXPECT_STREQ(member.type.name, members[i].typeName);
        }
    }
    // Under std140 each mat3 column (a vec3) and each mat2x3 column is rounded up to 16 bytes.
    // That gives 48 and 32 bytes for these members.
    EXPECT_EQ(scene->members[1].type.matrixStride, 16u);
    EXPECT_EQ(scene->members[6].type.matrixStride, 16u);

    // A struct array reports its own members, not the block's. The nested offsets are counted from
    // the start of the block for the first element: direction at 112 + 0, power at 112 + 12, frame
    // at 112 + 16.
    const QYVulkanReflectedMember& lights = scene->members[2];
    EXPECT_EQ(lights.type.baseType, QYVulkanReflectedStruct);
    EXPECT_EQ(lights.type.flags, uint32_t{QYVulkanReflectedFlagStruct | QYVulkanReflectedFlagArray});
    EXPECT_STREQ(lights.type.name, "struct Light[2]");
    ASSERT_EQ(lights.memberCount, 3u);
    const struct {
        const char* name;
        uint32_t offset;
        uint32_t size;
    } nested[] = {{"direction", 112, 12}, {"power", 124, 4}, {"frame", 128, 48}};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(nested[i].name);
        EXPECT_STREQ(lights.members[i].name, nested[i].name);
        EXPECT_EQ(lights.members[i].offset, nested[i].offset);
        EXPECT_EQ(lights.members[i].size, nested[i].size);
    }

    // The second block holds one array of three elements at a 16-byte stride, so the array and the
    // block are both 3 × 16 = 48 bytes.
    const QYVulkanReflectedBlock* extra = findBlock(reflection.get(), 1);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->set, 0u);
    EXPECT_EQ(extra->size, 48u);
    ASSERT_EQ(extra->memberCount, 1u);
    EXPECT_EQ(extra->members[0].type.arrayDimension, 3u);
    EXPECT_EQ(extra->members[0].type.arrayStride, 16u);
    EXPECT_EQ(extra->members[0].size, 48u);
}

// The header check refuses what is not a module, and the structural check what SPIRV-Cross could
// not parse safely, before SPIRV-Cross sees it; SPIRV-Cross's own refusal of a module that passed
// both is reported the same way, with its (negative) code.
TEST_F(VulkanReflectionTest, DamagedModulesAreReportedAsE4951) {
    // A valid vertex module is the base from which every damaged case is built.
    const std::vector<uint8_t> valid = loadProgram("TestSolidColorVertex");
    // 24 bytes covers the five-word SPIR-V header plus at least one instruction word, which the
    // header-only case and the byte-20 edits below need.
    ASSERT_GE(valid.size(), 24u);
    uint32_t bound = 0;
    // The ID bound is the fourth header word, at byte 12. memcpy reads it whatever the buffer's
    // alignment.
    std::memcpy(&bound, valid.data() + 12, 4);
    // Copies the valid module and appends raw words after its last instruction. The header and
    // everything before stay intact, so only the appended instruction can be refused.
    const auto appended = [&valid](std::vector<uint32_t> words) {
        std::vector<uint8_t> bytes = valid;
        const auto* raw = reinterpret_cast<const uint8_t*>(words.data());
        bytes.insert(bytes.end(), raw, raw + words.size() * 4);
        return bytes;
    };
    std::vector<uint8_t> wrongMagic = valid;
    // Flipping every bit of the first byte breaks the magic number while leaving the size intact.
    wrongMagic[0] ^= 0xFF;
    std::vector<uint8_t> brokenBody = valid;
    // Every word from the first instruction on becomes 0xFFFFFFFF. Its high half reads as a word
    // count of 65535, far longer than what is left of the module.
    std::memset(brokenBody.data() + 20, 0xFF, brokenBody.size() - 20);
    // The fragment program's block member loses its Offset decoration (it becomes RelaxedPrecision).
    std::vector<uint8_t> withoutOffset = loadProgram("TestSolidColorFragment");
    // Walks the instruction stream from byte 20, the end of the header. Four words must fit before
    // they are read, which is why the loop tests at + 16.
    for (size_t at = 20; at + 16 <= withoutOffset.size();) {
        uint32_t words[4];
        std::memcpy(words, withoutOffset.data() + at, sizeof(words));
        // The low 16 bits of an instruction's first word are the opcode. For OpMemberDecorate the
        // fourth word is the decoration, following the struct id and the member index.
        if ((words[0] & 0xFFFF) == SpvOpMemberDecorate && words[3] == SpvDecorationOffset) {
            const uint32_t relaxed = SpvDecorationRelaxedPrecision;
            std::memcpy(withoutOffset.data() + at + 12, &relaxed, 4);
        }
        // Steps by the instruction's word count from its high 16 bits. max(1) keeps a zero count
        // from looping forever on the same word.
        at += 4 * std::max(1u, words[0] >> 16);
    }
    // Any error below one in the table makes the check accept any negative code after the prefix,
    // because SPIRV-Cross's exact code is not pinned.
    constexpr int32_t spirvCrossRefusal = -1;
    // Cases in order: four byte strings the header check refuses; structural damage after a valid
    // header, such as an instruction too short for its opcode, a result id equal to the bound, an
    // oversized member index, and an undeclared component type; and two modules only SPIRV-Cross
    // refuses.
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t error;
    } cases[] = {
        {"empty", {}, QYVulkanReflectionBadHeader},
        {"shorter than the header", std::vector<uint8_t>(valid.begin(), valid.begin() + 16),
         QYVulkanReflectionBadHeader},
        {"not whole words", std::vector<uint8_t>(valid.begin(), valid.end() - 1),
         QYVulkanReflectionBadHeader},
        {"wrong magic number", wrongMagic, QYVulkanReflectionBadHeader},
        {"instruction running past the end", brokenBody, QYVulkanReflectionBadModule},
        {"integer type without its operands", appended({1u << 16 | SpvOpTypeInt}),
         QYVulkanReflectionBadModule},
        {"id at the bound", appended({2u << 16 | SpvOpTypeVoid, bound}), QYVulkanReflectionBadModule},
        {"member index past the struct limit",
         appended({5u << 16 | SpvOpMemberDecorate, 1, 0x28000001, 35, 64}), QYVulkanReflectionBadModule},
        {"vector of an undefined type", appended({4u << 16 | SpvOpTypeVector, bound - 1, bound - 1, 4}),
         QYVulkanReflectionBadModule},
        {"header alone", std::vector<uint8_t>(valid.begin(), valid.begin() + 20), spirvCrossRefusal},
        {"block member without its Offset", withoutOffset, spirvCrossRefusal},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        QYReportRecorderClear();
        // Each damaged input must fail creation outright and return no reflection.
        EXPECT_EQ(QYVulkanReflectionCreate(entry.bytes.data(), entry.bytes.size(), 1), nullptr);
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        // Exactly one report per refusal, whichever check refused.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].level, QYReportLevelError);
        EXPECT_EQ(reports[0].code, 4951u);
        const std::string prefix = "Failed to create SPIR-V reflection for a shader. (error ";
        // A known error code pins the whole text, for example "... (error 1)" when that code is 1.
        if (entry.error > 0) {
            EXPECT_EQ(reports[0].text, prefix + std::to_string(entry.error) + ")");
        } else {
            // rfind with position 0 only matches at the start, so this is a starts-with test on
            // the prefix followed by "-".
            EXPECT_EQ(reports[0].text.rfind(prefix + "-", 0), 0u) << reports[0].text;
        }
    }
}

// The bytes need no alignment: a program one byte into a buffer reflects the same.
TEST_F(VulkanReflectionTest, UnalignedBytesReflect) {
    const std::vector<uint8_t> bytes = loadProgram("TestSolidColorVertex");
    // One extra leading byte, so the program starts at an odd address inside the vector's
    // allocation.
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    Reflection reflection(QYVulkanReflectionCreate(shifted.data() + 1, bytes.size(), 1));
    ASSERT_NE(reflection, nullptr);
    // The solid-colour vertex program reads only position.
    ASSERT_EQ(QYVulkanReflectionGetInputCount(reflection.get()), 1u);
    EXPECT_STREQ(QYVulkanReflectionGetInput(reflection.get(), 0)->name, "position");
}

} // namespace
