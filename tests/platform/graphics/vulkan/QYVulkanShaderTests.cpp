// The Vulkan shader on lavapipe: the test programs' reflection into parameters and layout records
// (locations from the decorations, samplers attached to their images, type encodings), the layout
// tables' limits, the pipeline layout's sets, module failures, and the constant writers.
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYMatrix.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanReflection.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZArray.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The bytes of "<Name>.spv" in the Resources folder beside the executable, as a string (+1).
KZString* shaderProgramNamed(const char* name) {
    char executable[4096] = {};
    // readlink does not end the path with a NUL, so the string is built from its returned length.
    // The folder is everything before the last slash.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    std::string folder(executable, length > 0 ? static_cast<size_t>(length) : 0);
    folder.resize(folder.rfind('/'));
    // A missing file reads as no bytes, which the check below catches.
    std::ifstream file(folder + "/Resources/" + name + ".spv", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    // The caller owns the returned string and releases it.
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), bytes.data(),
                                 static_cast<int64_t>(bytes.size()));
}

KZString* shaderText(const char* value) {
    // A constant string, used as the key into the shader's parameter dictionary and as an entry
    // name.
    return KZStringGetConstantString(value, true);
}

// Like the renderer tests: one window and device per suite, with each test's objects released in
// TearDown.
class VulkanShaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(device, nullptr);
        // Each test's report checks see only the reports made after this point.
        QYReportRecorderClear();
    }

    void TearDown() override {
        for (void* object : owned)
            KZRelease(object);
    }

    // A shader of the two programs, committed at the unlock; sources may be given as strings.
    QYVulkanShader* shaderOf(KZString* vertex, KZString* fragment) {
        // Shaders come from the device. If creation fails, the test fails and this answers null.
        auto* shader = static_cast<QYVulkanShader*>(QYVulkanGraphicsDeviceNewShader(&device->base));
        EXPECT_NE(shader, nullptr);
        if (shader == nullptr) return nullptr;
        owned.push_back(shader);
        // The sources are set under a write lock. The tests then inspect the state after the
        // commit that follows the unlock: stamps, stages, parameters and layouts.
        QYGraphicsResourceLockForWriting(&shader->base.base);
        QYShaderSetVertexSource(&shader->base, vertex);
        QYShaderSetFragmentSource(&shader->base, fragment);
        QYGraphicsResourceUnlock(&shader->base.base);
        QYGraphicsResourceCommit(&shader->base.base);
        return shader;
    }

    // Loads both programs from Resources and releases the loaded strings once the shader is set
    // up.
    QYVulkanShader* shaderNamed(const char* vertex, const char* fragment) {
        KZString* vertexProgram = shaderProgramNamed(vertex);
        KZString* fragmentProgram = shaderProgramNamed(fragment);
        QYVulkanShader* shader = shaderOf(vertexProgram, fragmentProgram);
        KZRelease(vertexProgram);
        KZRelease(fragmentProgram);
        return shader;
    }

    static QYVulkanShaderParameter* parameter(QYVulkanShader* shader, const char* name) {
        // Null when reflection gave no parameter of that name.
        return static_cast<QYVulkanShaderParameter*>(
            KZDictionaryGetObject(shader->base.parameters, shaderText(name)));
    }

    static std::vector<uint32_t> reportCodes() {
        std::vector<uint32_t> codes;
        for (const QYRecordedReport& report : QYReportRecorderGetReports())
            codes.push_back(report.code);
        return codes;
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
    std::vector<void*> owned;
};

VulkanTestWindow* VulkanShaderTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanShaderTest::device = nullptr;

TEST_F(VulkanShaderTest, TheTexturedProgramReflectsInputsBlocksAndAnImageWithItsSampler) {
    QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // The commit finished: its stamp caught up with the update stamp and no rebuild is pending.
    EXPECT_EQ(shader->base.base.commitStamp, shader->base.base.updateStamp);
    EXPECT_FALSE(shader->base.needsRebuild);

    struct Input {
        const char* name;
        uint32_t location;
        KZEncoding encoding;
        VkFormat format;
    };
    // A 32-bit float vector of n components encodes as 0x1800000n, as the encoding table below
    // also checks, and the Vulkan format matches that width and count.
    for (const Input& input : {Input{"position", 0, 0x18000003, VK_FORMAT_R32G32B32_SFLOAT},
                               Input{"texcoord", 1, 0x18000002, VK_FORMAT_R32G32_SFLOAT},
                               Input{"color", 2, 0x18000004, VK_FORMAT_R32G32B32A32_SFLOAT}}) {
        QYVulkanShaderParameter* found = parameter(shader, input.name);
        ASSERT_NE(found, nullptr) << input.name;
        EXPECT_EQ(found->base.kind, QYShaderParameterVertexInput) << input.name;
        EXPECT_EQ(found->location, input.location) << input.name;
        EXPECT_EQ(found->base.encoding, input.encoding) << input.name;
        EXPECT_EQ(found->format, input.format) << input.name;
        // Every vertex input belongs to the vertex function.
        EXPECT_EQ(found->function, QYVulkanShaderFunctionVertex) << input.name;
    }

    QYVulkanShaderParameter* matrix = parameter(shader, "modelViewMatrix");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->base.kind, QYShaderParameterConstant);
    // A 4 × 4 float matrix at the start of the block in set 0.
    EXPECT_EQ(matrix->base.encoding, 0x98004004u);
    EXPECT_EQ(matrix->offset, 0u);
    EXPECT_EQ(matrix->set, 0u);
    EXPECT_EQ(matrix->arrayCount, 1u);
    QYVulkanShaderParameter* tint = parameter(shader, "tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->base.encoding, 0x18000004u);
    // tint follows the 64-byte matrix in the same vertex block.
    EXPECT_EQ(tint->offset, 64u);
    EXPECT_EQ(tint->function, QYVulkanShaderFunctionVertex);

    QYVulkanShaderParameter* diffuse = parameter(shader, "diffuse");
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->base.kind, QYShaderParameterResource);
    EXPECT_EQ(diffuse->base.encoding, QYVulkanShaderResourceEncoding);
    EXPECT_EQ(diffuse->function, QYVulkanShaderFunctionFragment);
    EXPECT_EQ(diffuse->set, 1u);
    EXPECT_EQ(diffuse->binding, 0u);
    // The sampler at binding 1 of set 1 is attached to this image parameter.
    EXPECT_EQ(diffuse->hasSampler, 1);
    EXPECT_EQ(diffuse->samplerSet, 1u);
    EXPECT_EQ(diffuse->samplerBinding, 1u);
    // The sampler belongs to the image's parameter and has none of its own.
    EXPECT_EQ(parameter(shader, "diffuseSampler"), nullptr);

    const QYVulkanShaderLayout* layout = QYVulkanShaderGetLayout(shader);
    ASSERT_EQ(layout->vertexBlockCount, 1);
    // The block holds 64 + 16 = 80 bytes and is padded to 256.
    EXPECT_EQ(layout->vertexBlocks[0].size, 80u);
    EXPECT_EQ(layout->vertexBlocks[0].paddedSize, 256u);
    EXPECT_EQ(layout->fragmentBlockCount, 0);
    EXPECT_EQ(layout->imageCount, 1);
    EXPECT_EQ(layout->samplerCount, 1);

    QYVulkanPipelineLayout* pipelineLayout = QYVulkanShaderGetPipelineLayout(shader);
    uint32_t setCount = 0;
    const VkDescriptorSetLayout* sets = QYVulkanPipelineLayoutGetSetLayouts(pipelineLayout, &setCount);
    EXPECT_EQ(setCount, 2u);
    EXPECT_NE(sets[0], VkDescriptorSetLayout{VK_NULL_HANDLE});
    EXPECT_NE(sets[1], VkDescriptorSetLayout{VK_NULL_HANDLE});
    EXPECT_NE(QYVulkanPipelineLayoutGetHandle(pipelineLayout), VkPipelineLayout{VK_NULL_HANDLE});
    // These counts follow the formula in APipelineLayoutAlwaysHasSetZero for one vertex block, no
    // fragment block, one image and one sampler.
    const uint8_t counts[8] = {0, 1, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(std::memcmp(pipelineLayout->counts, counts, sizeof counts), 0);

    // Without entry names both stages run "main".
    QYVkShaderStages* stages = QYVulkanShaderGetStages(shader);
    ASSERT_NE(stages, nullptr);
    ASSERT_EQ(stages->stageCount, 2u);
    EXPECT_STREQ(stages->stages[0].pName, "main");
    EXPECT_STREQ(stages->stages[1].pName, "main");
    EXPECT_EQ(stages->stages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
    EXPECT_EQ(stages->stages[1].stage, VK_SHADER_STAGE_FRAGMENT_BIT);
}

// SPIRV-Cross lists this program's inputs in another order than their locations.
TEST_F(VulkanShaderTest, InputLocationsComeFromTheirDecorationsAndSetZeroIsKeptWithoutVertexBlocks) {
    QYVulkanShader* shader = shaderNamed("TestVertexColorVertex", "TestVertexColorFragment");
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // position and vtxcolor take their decorated locations, not the order in which reflection
    // lists them.
    EXPECT_EQ(parameter(shader, "position")->location, 0u);
    EXPECT_EQ(parameter(shader, "vtxcolor")->location, 1u);

    const QYVulkanShaderLayout* layout = QYVulkanShaderGetLayout(shader);
    EXPECT_EQ(layout->vertexBlockCount, 0);
    ASSERT_EQ(layout->fragmentBlockCount, 1);
    // The fragment block is in set 1 even though set 0 holds no blocks.
    EXPECT_EQ(layout->fragmentBlocks[0].set, 1u);
    uint32_t setCount = 0;
    const VkDescriptorSetLayout* sets =
        QYVulkanPipelineLayoutGetSetLayouts(QYVulkanShaderGetPipelineLayout(shader), &setCount);
    // Set 0 exists though empty, so the fragment block is set 1 as its descriptor writes say.
    EXPECT_EQ(setCount, 2u);
    EXPECT_NE(sets[0], VkDescriptorSetLayout{VK_NULL_HANDLE});
    EXPECT_NE(sets[1], VkDescriptorSetLayout{VK_NULL_HANDLE});
}

TEST_F(VulkanShaderTest, TheReflectionProgramGivesEveryMemberItsEncodingWriterAndPlace) {
    QYVulkanShader* shader = shaderNamed("TestReflectionVertex", "TestSolidColorFragment");
    ASSERT_NE(shader, nullptr);
    struct Expected {
        const char* name;
        uint32_t kind;
        KZEncoding encoding;
        uint32_t arrayCount;
        uint32_t set;
    };
    // Struct members are named as struct.member. cell and bones encode as 0x0B00000n vectors, and
    // fillColor belongs to the fragment program, so it is in set 1.
    const Expected cases[] = {
        {"position", QYShaderParameterVertexInput, 0x18000003, 1, 0},
        {"cell", QYShaderParameterVertexInput, 0x0B000002, 1, 0},
        {"bones", QYShaderParameterVertexInput, 0x0B000004, 1, 0},
        {"weight", QYShaderParameterVertexInput, 0x18000001, 1, 0},
        {"projection", QYShaderParameterConstant, 0x98004004, 1, 0},
        {"normalMatrix", QYShaderParameterConstant, 0x98003004, 1, 0},
        {"lights.direction", QYShaderParameterConstant, 0x18000003, 1, 0},
        {"lights.power", QYShaderParameterConstant, 0x18000001, 1, 0},
        {"lights.frame", QYShaderParameterConstant, 0x98003004, 1, 0},
        {"weights", QYShaderParameterConstant, 0x18000001, 4, 0},
        {"count", QYShaderParameterConstant, 0x0B000001, 1, 0},
        {"mask", QYShaderParameterConstant, 0x13000001, 1, 0},
        {"values", QYShaderParameterConstant, 0x18000004, 3, 0},
        {"fillColor", QYShaderParameterConstant, 0x18000004, 1, 1},
        // No encoding for a 2 × 3 matrix (E4982, E4983); it is written as plain bytes.
        {"skew", QYShaderParameterConstant, 0, 1, 0},
    };
    for (const Expected& c : cases) {
        QYVulkanShaderParameter* found = parameter(shader, c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->base.kind, c.kind) << c.name;
        EXPECT_EQ(found->base.encoding, c.encoding) << c.name;
        if (c.kind == QYShaderParameterConstant) {
            EXPECT_EQ(found->arrayCount, c.arrayCount) << c.name;
            EXPECT_EQ(found->set, c.set) << c.name;
            // Every constant gets a writer, including skew, which has no encoding.
            EXPECT_NE(found->writer, nullptr) << c.name;
        }
    }
    // The float array is laid out with a 16-byte stride, so its four floats span 64 bytes.
    EXPECT_EQ(parameter(shader, "weights")->arrayStride, 16u);
    EXPECT_EQ(parameter(shader, "projection")->offset, 0u);
    // normalMatrix starts right after the 64-byte projection matrix.
    EXPECT_EQ(parameter(shader, "normalMatrix")->offset, 64u);
    EXPECT_EQ(parameter(shader, "values")->binding, 1u);
    const std::vector<uint32_t> codes = reportCodes();
    // The two reports about skew, in this order; the report count is printed on failure.
    EXPECT_EQ(codes, (std::vector<uint32_t>{4982, 4983})) << QYReportRecorderGetReports().size();

    const QYVulkanShaderLayout* layout = QYVulkanShaderGetLayout(shader);
    ASSERT_EQ(layout->vertexBlockCount, 2);
    for (uint32_t i = 0; i < 2; i++) {
        const QYVulkanUniformBlockEntry& block = layout->vertexBlocks[i];
        // Each block is rounded up to the next multiple of 256: a multiple, no smaller than the
        // block, and less than 256 bytes larger.
        EXPECT_EQ(block.paddedSize % 256, 0u);
        EXPECT_GE(block.paddedSize, block.size);
        EXPECT_LT(block.paddedSize - block.size, 256u);
    }
}

TEST_F(VulkanShaderTest, TypeEncodingsFollowWidthSignednessAndShape) {
    struct Case {
        uint32_t baseType, width, vectorSize, columns;
        KZEncoding expected;
    };
    // Each case sets only the base type, width, vector size and columns, and a matrix also gets
    // the matrix flag.
    const Case cases[] = {
        {QYVulkanReflectedInt, 8, 1, 1, 0x08000001},    {QYVulkanReflectedInt, 16, 1, 1, 0x09000001},
        {QYVulkanReflectedInt, 32, 1, 1, 0x0B000001},   {QYVulkanReflectedInt, 64, 1, 1, 0x0F000001},
        {QYVulkanReflectedUInt, 8, 1, 1, 0x10000001},   {QYVulkanReflectedUInt, 32, 1, 1, 0x13000001},
        {QYVulkanReflectedUInt, 64, 1, 1, 0x17000001},  {QYVulkanReflectedFloat, 32, 1, 1, 0x18000001},
        {QYVulkanReflectedFloat, 64, 1, 1, 0x19000001}, {QYVulkanReflectedFloat, 32, 3, 1, 0x18000003},
        {QYVulkanReflectedUInt, 32, 2, 1, 0x0B000002},  {QYVulkanReflectedFloat, 32, 3, 3, 0x98003004},
        {QYVulkanReflectedFloat, 32, 4, 4, 0x98004004},
    };
    for (const Case& c : cases) {
        QYVulkanReflectedType type{};
        type.name = "t";
        type.baseType = c.baseType;
        type.width = c.width;
        type.vectorSize = c.vectorSize;
        type.columns = c.columns;
        if (c.columns > 1) type.flags = QYVulkanReflectedFlagMatrix;
        EXPECT_EQ(QYVulkanShaderTypeEncoding(&type), c.expected) << std::hex << c.expected;
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    // A 32-bit bool, a 2 × 2 matrix and a 16-bit float are each refused with encoding 0 and one
    // report 4982 naming the type.
    const QYVulkanReflectedType unsupported[] = {
        {"bool", QYVulkanReflectedBool, 32, 1, 1, 0, 0, 0, QYVulkanReflectedFlagScalar, 0},
        {"mat2", QYVulkanReflectedFloat, 32, 2, 2, 0, 0, 0, QYVulkanReflectedFlagMatrix, 0},
        {"half", QYVulkanReflectedFloat, 16, 1, 1, 0, 0, 0, QYVulkanReflectedFlagScalar, 0},
    };
    for (const QYVulkanReflectedType& type : unsupported) {
        // Cleared for each type, so each refusal is checked on its own.
        QYReportRecorderClear();
        EXPECT_EQ(QYVulkanShaderTypeEncoding(&type), 0u) << type.name;
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 4982u);
        EXPECT_EQ(reports[0].text, std::string("Shader Type '") + type.name + "' is not supported.");
    }
}

TEST_F(VulkanShaderTest, LayoutTablesStopAtTheirLimitsWithAReportNamingWhatIsLeftOut) {
    // The limits program asks for more blocks, images and samplers than the tables hold, and each
    // table stops at its maximum.
    QYVulkanShader* shader = shaderNamed("TestVertexColorVertex", "TestLimitsFragment");
    ASSERT_NE(shader, nullptr);
    const QYVulkanShaderLayout* layout = QYVulkanShaderGetLayout(shader);
    EXPECT_EQ(layout->fragmentBlockCount, QYVulkanMaxUniformBlocks);
    EXPECT_EQ(layout->imageCount, QYVulkanMaxShaderResources);
    EXPECT_EQ(layout->samplerCount, QYVulkanMaxShaderResources);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    // One report per table, each with code 4985 at level 3.
    ASSERT_EQ(reports.size(), 3u);
    for (const QYRecordedReport& report : reports) {
        EXPECT_EQ(report.code, 4985u);
        EXPECT_EQ(report.level, 3u);
    }
    // Each names the one that did not fit, whichever order reflection met them in.
    for (const char* part : {"uniform blocks per stage", "sampled images", "samplers"}) {
        bool named = false;
        for (const QYRecordedReport& report : reports)
            named = named || report.text.find(part) != std::string::npos;
        EXPECT_TRUE(named) << part;
    }
    uint32_t setCount = 0;
    QYVulkanPipelineLayoutGetSetLayouts(QYVulkanShaderGetPipelineLayout(shader), &setCount);
    // Both sets are still built after the tables were cut.
    EXPECT_EQ(setCount, 2u);
    EXPECT_NE(QYVulkanPipelineLayoutGetHandle(QYVulkanShaderGetPipelineLayout(shader)),
              VkPipelineLayout{VK_NULL_HANDLE});
}

TEST_F(VulkanShaderTest, ABadProgramIsReportedAndStillLeavesALayout) {
    KZString* good = shaderProgramNamed("TestSolidColorFragment");
    // Bytes that are not a SPIR-V program. A null vertex source is reported the same way.
    const char garbage[] = "not a SPIR-V program at all";
    KZString* bad = KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), garbage, sizeof garbage - 1);
    struct Case {
        KZString* vertex;
        KZString* fragment;
        const char* message;
    };
    // Each message names the default entry name 'main'.
    for (const Case& c : {Case{bad, good, "Failed to create vertex shader module 'main'. (error -3)"},
                          Case{good, bad, "Failed to create fragment shader module 'main'. (error -3)"},
                          Case{nullptr, good, "Failed to create vertex shader module 'main'. (error -3)"}}) {
        // Cleared for each case, so each shader reports exactly its own failure.
        QYReportRecorderClear();
        QYVulkanShader* shader = shaderOf(c.vertex, c.fragment);
        ASSERT_NE(shader, nullptr);
        const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, 4950u);
        EXPECT_EQ(reports[0].text, c.message);
        // A failed module leaves no stages and no parameters, even for the stage whose module was
        // valid.
        EXPECT_EQ(QYVulkanShaderGetStages(shader)->stageCount, 0u);
        EXPECT_EQ(KZDictionaryGetCount(shader->base.parameters), 0);
        // The layout is still built: one empty set.
        uint32_t setCount = 0;
        QYVulkanPipelineLayoutGetSetLayouts(QYVulkanShaderGetPipelineLayout(shader), &setCount);
        EXPECT_EQ(setCount, 1u);
        // The commit still completes despite the failure, so the stamps match.
        EXPECT_EQ(shader->base.base.commitStamp, shader->base.base.updateStamp);
    }
    KZRelease(good);
    KZRelease(bad);
}

TEST_F(VulkanShaderTest, EntryNamesAreUsedWhenGiven) {
    KZString* vertex = shaderProgramNamed("TestSolidColorVertex");
    KZString* fragment = shaderProgramNamed("TestSolidColorFragment");
    auto* shader = static_cast<QYVulkanShader*>(QYVulkanGraphicsDeviceNewShader(&device->base));
    owned.push_back(shader);
    QYGraphicsResourceLockForWriting(&shader->base.base);
    // Entry points are set alongside the sources, within the same lock.
    QYShaderSetVertexEntryPoint(&shader->base, shaderText("main"));
    QYShaderSetVertexSource(&shader->base, vertex);
    QYShaderSetFragmentEntryPoint(&shader->base, shaderText("shade"));
    QYShaderSetFragmentSource(&shader->base, fragment);
    QYGraphicsResourceUnlock(&shader->base.base);
    QYGraphicsResourceCommit(&shader->base.base);
    KZRelease(vertex);
    KZRelease(fragment);
    // Module creation takes any entry name; the stage record keeps it for the pipeline.
    ASSERT_EQ(QYVulkanShaderGetStages(shader)->stageCount, 2u);
    // The fragment stage keeps 'shade' exactly as given.
    EXPECT_STREQ(QYVulkanShaderGetStages(shader)->stages[1].pName, "shade");
}

TEST_F(VulkanShaderTest, APipelineLayoutAlwaysHasSetZero) {
    // A layout built directly from records. It retains the device it uses and is released through
    // owned.
    auto* layout = static_cast<QYVulkanPipelineLayout*>(KZInit(KZAlloc(QYVulkanPipelineLayoutClass(), 0)));
    layout->device = static_cast<QYVkDevice*>(KZRetain(QYVulkanGraphicsDeviceGetVkDevice(device)));
    owned.push_back(layout);
    struct Case {
        uint8_t vertexBlocks, fragmentBlocks, images, samplers;
        uint32_t sets;
    };
    for (const Case& c :
         {Case{0, 0, 0, 0, 1}, Case{1, 0, 0, 0, 1}, Case{0, 0, 1, 1, 2}, Case{2, 3, 4, 5, 2}}) {
        QYVulkanShaderLayout record{};
        // Blocks take bindings from 0, and images and samplers start at 10 and 20, so no two
        // bindings of set 1 collide. Vertex blocks go in set 0 and fragment blocks in set 1.
        for (uint8_t i = 0; i < c.vertexBlocks; i++)
            record.vertexBlocks[i] = {i, 0, 0, 16, 256};
        for (uint8_t i = 0; i < c.fragmentBlocks; i++)
            record.fragmentBlocks[i] = {i, 0, 1, 16, 256};
        for (uint8_t i = 0; i < c.images; i++)
            record.images[i] = {uint32_t{10} + i, 0, 1};
        for (uint8_t i = 0; i < c.samplers; i++)
            record.samplers[i] = {uint32_t{20} + i, 0, 1};
        record.vertexBlockCount = c.vertexBlocks;
        record.fragmentBlockCount = c.fragmentBlocks;
        record.imageCount = c.images;
        record.samplerCount = c.samplers;
        // Building the same layout object again for each record must succeed.
        ASSERT_TRUE(QYVulkanPipelineLayoutBuild(layout, &record));
        uint32_t count = 0;
        const VkDescriptorSetLayout* sets = QYVulkanPipelineLayoutGetSetLayouts(layout, &count);
        // One set when nothing reaches set 1, two otherwise; set 0 exists even with no vertex
        // blocks.
        EXPECT_EQ(count, c.sets);
        EXPECT_NE(sets[0], VkDescriptorSetLayout{VK_NULL_HANDLE});
        // For {2, 3, 4, 5} this gives {0, 2, 0, 3, 3, 4, 7, 5}.
        const uint8_t counts[8] = {0,
                                   c.vertexBlocks,
                                   0,
                                   c.fragmentBlocks,
                                   c.fragmentBlocks,
                                   c.images,
                                   static_cast<uint8_t>(c.fragmentBlocks + c.images),
                                   c.samplers};
        EXPECT_EQ(std::memcmp(layout->counts, counts, sizeof counts), 0);
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// ---- constants written into a frame's constant memory ----

class VulkanShaderConstantTest : public VulkanShaderTest {
protected:
    // Each constant test runs inside an open frame and pass on a 16 × 16 offscreen target, so
    // constant memory is mapped.
    void SetUp() override {
        VulkanShaderTest::SetUp();
        renderer = static_cast<QYVulkanRenderer*>(QYVulkanGraphicsDeviceNewRenderer(&device->base, 0));
        ASSERT_NE(renderer, nullptr);
        slots = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
        // The target is not in owned; TearDown releases it after the renderer.
        target = QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), &device->base);
        auto* texture = QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0);
        owned.push_back(texture);
        QYGraphicsResourceLockForWriting(&target->base.base);
        QYRenderTargetSetColorTexture(&target->base, 1, &texture->base);
        QYRenderTargetApplySize(&target->base, 16, 16, 1.0f);
        QYGraphicsResourceUnlock(&target->base.base);
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        const QYRenderPassDescriptor pass{0x1, {0, 0, 0, 1}, 1.0f, 0};
        ASSERT_TRUE(slots->beginPass(renderer, target, 0, &pass));
    }

    void TearDown() override {
        // The pass, the frame and the GPU work all end before the renderer and target are
        // released.
        slots->endPass(renderer);
        slots->endFrame(renderer);
        slots->waitUntilIdle(renderer);
        KZRelease(renderer);
        KZRelease(target);
        VulkanShaderTest::TearDown();
    }

    // The shader's blocks get this draw's constant memory; answers the parameter's bytes there.
    float* constantsOf(QYVulkanShader* shader, QYVulkanShaderParameter* p, uint32_t floats) {
        QYVulkanRendererSetPipelineLayout(renderer, QYVulkanShaderGetPipelineLayout(shader));
        EXPECT_TRUE(QYVulkanRendererAllocateDescriptorSets(renderer, QYVulkanShaderGetLayout(shader)));
        auto* bytes = static_cast<float*>(
            QYVulkanRendererConstantPointer(renderer, p->set, p->binding, p->offset, floats * 4));
        // The region is zeroed so each check sees only what the writer put there.
        if (bytes != nullptr) std::memset(bytes, 0, floats * 4);
        return bytes;
    }

    QYVulkanRenderer* renderer = nullptr;
    QYRendererInterface* slots = nullptr;
    QYVulkanRenderTarget* target = nullptr;
};

TEST_F(VulkanShaderConstantTest, ConstantsAreWrittenConvertedOrRefused) {
    QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
    ASSERT_NE(shader, nullptr);
    QYShaderParameter* tint = &parameter(shader, "tint")->base;
    QYRenderer* base = &renderer->base;

    // tint is a four-float constant in the vertex block.
    float* bytes = constantsOf(shader, parameter(shader, "tint"), 4);
    ASSERT_NE(bytes, nullptr);
    const float pair[2] = {0.25f, 0.75f};
    // Writing two floats into the four-float tint fills the first two and leaves the rest at 0.
    QYShaderParameterSetConstant(tint, base, pair, 0x18000002, 1);
    EXPECT_EQ(std::vector<float>(bytes, bytes + 4), (std::vector<float>{0.25f, 0.75f, 0, 0}));

    const int32_t one = 3;
    // A 32-bit integer is converted to float, so 3 becomes 3.0.
    QYShaderParameterSetConstant(tint, base, &one, 0x0B000001, 1);
    EXPECT_EQ(bytes[0], 3.0f);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    const int32_t two[2] = {1, 2};
    // The same type with a count of two cannot be converted for tint and raises report 4984.
    QYShaderParameterSetConstant(tint, base, two, 0x0B000001, 2);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4984u);
    EXPECT_EQ(reports[0].text, "Can't convert constant type for parameter 'tint'");

    // A 4 × 4 matrix arrives transposed, so programs multiply v * M.
    QYVulkanShaderParameter* matrixParameter = parameter(shader, "modelViewMatrix");
    float* matrix = constantsOf(shader, matrixParameter, 16);
    ASSERT_NE(matrix, nullptr);
    float source[16];
    for (int i = 0; i < 16; i++)
        source[i] = float(i);
    // Element (row, column) of the written memory is element (column, row) of the source.
    QYShaderParameterSetConstant(&matrixParameter->base, base, source, 0x98004004, 1);
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            EXPECT_EQ(matrix[row * 4 + column], source[column * 4 + row]) << row << "," << column;

    // A disabled parameter writes nothing.
    bytes = constantsOf(shader, parameter(shader, "tint"), 4);
    // The disabled kind replaces the constant kind, and the write leaves the zeroed memory as it
    // was.
    QYShaderParameterDisable(tint);
    EXPECT_EQ(tint->kind, QYShaderParameterDisabled);
    QYShaderParameterSetConstant(tint, base, pair, 0x18000002, 1);
    EXPECT_EQ(bytes[0], 0.0f);
}

TEST_F(VulkanShaderConstantTest, ArraysAndThreeByThreeMatricesUseTheirStrides) {
    QYVulkanShader* shader = shaderNamed("TestReflectionVertex", "TestSolidColorFragment");
    ASSERT_NE(shader, nullptr);
    // Reflecting this program reports the unsupported skew. Those reports are cleared so only the
    // writers' reports count.
    QYReportRecorderClear();
    QYRenderer* base = &renderer->base;
    QYVulkanShaderParameter* weights = parameter(shader, "weights");
    float* bytes = constantsOf(shader, weights, 16);
    ASSERT_NE(bytes, nullptr);
    const float values[4] = {1, 2, 3, 4};
    // Four floats at the array's 16-byte stride land at every fourth float.
    QYShaderParameterSetConstant(&weights->base, base, values, 0x18000001, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(bytes[i * 4], values[i]) << i;

    // Three rows of four floats in, the shader's three columns of four out.
    QYVulkanShaderParameter* normal = parameter(shader, "normalMatrix");
    float* matrix = constantsOf(shader, normal, 12);
    ASSERT_NE(matrix, nullptr);
    float source[12];
    for (int i = 0; i < 12; i++)
        source[i] = float(i + 1);
    // The expected result is the source transposed by QYMatrix3x4Transpose, and the writer must
    // produce the same 12 floats.
    Matrix3x4 m;
    std::memcpy(&m, source, sizeof m);
    float expected[12];
    QYMatrix3x4Transpose(&m, expected);
    QYShaderParameterSetConstant(&normal->base, base, source, 0x98003004, 1);
    EXPECT_EQ(std::vector<float>(matrix, matrix + 12), std::vector<float>(expected, expected + 12));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
