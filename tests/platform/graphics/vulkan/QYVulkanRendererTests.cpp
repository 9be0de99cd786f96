// The Vulkan renderer on lavapipe: viewport and scissor maths, init and the state slots, frames on
// offscreen targets read back through slot 7 (single and multisampled), the encoder alternation
// and token retirement, descriptor sets and constant memory, and frames presented in a window
// whose pixels are read back from the X server.
#include "tests/support/vulkan/VulkanTestWindow.h"
#include "tests/support/vulkan/VulkanWindowPixels.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZArray.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "sys/win32/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- viewport and scissor maths ----

struct ViewportCase {
    // The logical rectangle as x, y, width and height with y counted up from the bottom, the
    // logical target size, and a swap-chain extent that is passed only when swapchain is set.
    float rectangle[4];
    float width, height;
    bool swapchain;
    VkExtent2D extent;
    VkViewport expected;
};

// The viewport flips y. For {10, 20, 100, 50} on a 200 × 100 target, y = 100 − 20 = 80 and height
// = −50, so it spans framebuffer rows 80 up to 30. A 1600 × 1200 extent over an 800 × 600 size
// scales by 2: {100, 50, 200, 100} gives x = 200, y = 1200 − 2 × 50 = 1100, width 400 and height
// −200.
TEST(VulkanRendererViewportTest, FlipsTheOriginToTheTopAndScalesToTheSwapchain) {
    const ViewportCase cases[] = {
        // A full target: y = H and height = -H, so the image is not upside down.
        {{0, 0, 800, 600}, 800, 600, false, {}, {0, 600, 800, -600, 0, 1}},
        {{10, 20, 100, 50}, 200, 100, false, {}, {10, 80, 100, -50, 0, 1}},
        // A swap chain twice the logical size doubles everything.
        {{0, 0, 800, 600}, 800, 600, true, {1600, 1200}, {0, 1200, 1600, -1200, 0, 1}},
        {{100, 50, 200, 100}, 800, 600, true, {1600, 1200}, {200, 1100, 400, -200, 0, 1}},
    };
    for (const ViewportCase& c : cases) {
        const VkViewport v =
            QYVulkanRendererMakeViewport(c.rectangle, c.width, c.height, c.swapchain ? &c.extent : nullptr);
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
        EXPECT_FLOAT_EQ(v.width, c.expected.width);
        EXPECT_FLOAT_EQ(v.height, c.expected.height);
        EXPECT_FLOAT_EQ(v.minDepth, 0.0f);
        EXPECT_FLOAT_EQ(v.maxDepth, 1.0f);
    }
}

// Like ViewportCase with an enabled flag. When it is false the rectangle is ignored, and the
// expected result is the whole extent or the whole target.
struct ScissorCase {
    bool enabled;
    float rectangle[4];
    float width, height;
    bool swapchain;
    VkExtent2D extent;
    VkRect2D expected;
};

// Enabled scissors measure the offset from the top as H − y − height: {10, 20, 100, 50} on height
// 100 gives y = 30. Fractions are truncated, so 10.7 becomes 10 and 100.9 becomes 100. Scaled by 2
// under 1200, {100, 50, 200, 100} gives y = 1200 − 2 × (50 + 100) = 900. A rectangle crossing an
// edge is cut. {0, 80, 50, 50} on 100 would start at −30, so it starts at 0 with height 50 − 30 =
// 20. x = −10 with width 30 gives x 0 and width 20, and a negative width becomes 0.
TEST(VulkanRendererViewportTest, ScissorsCoverTheExtentWhenDisabledAndNeverGoNegative) {
    const ScissorCase cases[] = {
        // Disabled: the whole swap-chain extent even when the logical size differs, else the target.
        {false, {5, 5, 5, 5}, 800, 600, true, {1024, 768}, {{0, 0}, {1024, 768}}},
        {false, {5, 5, 5, 5}, 64, 32, false, {}, {{0, 0}, {64, 32}}},
        // Enabled: the top edge measured from the top, truncated to integers.
        {true, {10, 20, 100, 50}, 200, 100, false, {}, {{10, 30}, {100, 50}}},
        {true, {10.7f, 20, 100.9f, 50}, 200, 100, false, {}, {{10, 30}, {100, 50}}},
        {true, {100, 50, 200, 100}, 800, 600, true, {1600, 1200}, {{200, 900}, {400, 200}}},
        // Past the top and left edges: cut there, as Vulkan accepts no negative offset.
        {true, {0, 80, 50, 50}, 100, 100, false, {}, {{0, 0}, {50, 20}}},
        {true, {-10, 0, 30, 10}, 100, 100, false, {}, {{0, 90}, {20, 10}}},
        {true, {0, 0, -5, 10}, 100, 100, false, {}, {{0, 90}, {0, 10}}},
    };
    for (const ScissorCase& c : cases) {
        const VkRect2D r = QYVulkanRendererMakeScissor(c.enabled, c.rectangle, c.width, c.height,
                                                       c.swapchain ? &c.extent : nullptr);
        EXPECT_EQ(r.offset.x, c.expected.offset.x);
        EXPECT_EQ(r.offset.y, c.expected.offset.y);
        EXPECT_EQ(r.extent.width, c.expected.extent.width);
        EXPECT_EQ(r.extent.height, c.expected.extent.height);
    }
}

// ---- a device, a renderer and targets ----

QYRendererInterface* slotsOf(void* renderer) {
    // The renderer's QYRenderer interface table; the tests drive frames, passes and state through
    // its slots.
    return reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
}

// One window and Vulkan device serve every test of the suite. Each test gets its own renderer, and
// what it allocated, collected in owned, is released at teardown.
class VulkanRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The device is created from the window's configuration, so the window is made first.
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        // Released in the reverse order of creation: the device before the window it was
        // configured from.
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    void SetUp() override {
        // If the device failed to be created in SetUpTestSuite, every test here fails instead of
        // crashing on it.
        ASSERT_NE(device, nullptr);
        // A fresh renderer per test, so encoder alternation, tokens and state start from init each
        // time.
        renderer = static_cast<QYVulkanRenderer*>(QYVulkanGraphicsDeviceNewRenderer(&device->base, 0));
        ASSERT_NE(renderer, nullptr);
        slots = slotsOf(renderer);
        // Reports left by earlier tests or by renderer creation are cleared, so each test's report
        // checks see only its own.
        QYReportRecorderClear();
    }

    void TearDown() override {
        // The renderer is released before the targets and textures its frames may have used.
        KZRelease(renderer);
        for (void* object : owned)
            KZRelease(object);
    }

    // An offscreen target of colour code 1 with a colour texture, committed at its first frame.
    QYVulkanRenderTarget* offscreenTarget(uint32_t width, uint32_t height, uint32_t multisampleLevel,
                                          uint32_t depthFormat = 0) {
        auto* target = QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), &device->base);
        auto* texture = QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0);
        owned.push_back(target);
        owned.push_back(texture);
        QYRenderTarget* base = &target->base;
        // The target's settings are changed only between a write lock and its unlock.
        QYGraphicsResourceLockForWriting(&base->base);
        QYRenderTargetSetColorTexture(base, 1, &texture->base);
        // A depth format of 0 means no depth attachment. Any other format is set with a null
        // texture.
        if (depthFormat != 0) QYRenderTargetSetDepthTexture(base, depthFormat, nullptr);
        QYRenderTargetSetMultisampleLevel(base, multisampleLevel);
        // Size in pixels, at a scale of 1.0.
        QYRenderTargetApplySize(base, width, height, 1.0f);
        QYGraphicsResourceUnlock(&base->base);
        return target;
    }

    void clearFrame(void* target, float r, float g, float b, float a) {
        // One frame with a single pass that only clears to the given colour. The frame is ended
        // and submitted but not waited for.
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        const QYRenderPassDescriptor pass{0x1, {r, g, b, a}, 1.0f, 0};
        ASSERT_TRUE(slots->beginPass(renderer, target, 0, &pass));
        slots->endPass(renderer);
        slots->endFrame(renderer);
    }

    // Shared by every test of the suite and set by SetUpTestSuite.
    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
    QYVulkanRenderer* renderer = nullptr;
    QYRendererInterface* slots = nullptr;
    // Objects this test allocated, released by TearDown after the renderer.
    std::vector<void*> owned;
};

VulkanTestWindow* VulkanRendererTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanRendererTest::device = nullptr;

// Init gives two distinct render encoders that take turns: the first records while the second
// counts as submitted.
TEST_F(VulkanRendererTest, InitHoldsTwoRenderEncodersTheQueuesAndTheLocks) {
    EXPECT_EQ(KZGetClass(renderer), QYVulkanRendererClass());
    EXPECT_TRUE(KZIsKindOfClass(renderer, QYRendererClass()));
    EXPECT_NE(renderer->presentQueue, VK_NULL_HANDLE);
    EXPECT_NE(renderer->transferQueue, VK_NULL_HANDLE);
    ASSERT_NE(renderer->renderEncoders[0], nullptr);
    ASSERT_NE(renderer->renderEncoders[1], nullptr);
    EXPECT_NE(renderer->renderEncoders[0], renderer->renderEncoders[1]);
    EXPECT_TRUE(KZIsKindOfClass(renderer->renderEncoders[0], QYVulkanRenderCommandEncoderClass()));
    EXPECT_EQ(renderer->currentEncoder, renderer->renderEncoders[0]);
    EXPECT_EQ(renderer->submittedEncoder, renderer->renderEncoders[1]);
    EXPECT_NE(renderer->frameLock, nullptr);
    EXPECT_NE(renderer->submitLock, nullptr);
    // The reserved slots are callable: the query answers false and the operation simply returns.
    EXPECT_FALSE(slots->reservedQuery(renderer));
    slots->reservedOperation(renderer);
}

TEST_F(VulkanRendererTest, RefusesADeviceOfAnotherClass) {
    // The error hook routes runtime errors into the report recorder, so the refused class shows up
    // as one report.
    KZSetErrorCallback(QYReportErrorHook);
    void* other = KZInit(KZAlloc(KZMutableArrayClass(), 0));
    // A mutable array passed as the device must make init fail and answer null.
    EXPECT_EQ(
        QYVulkanRendererInit(KZAlloc(QYVulkanRendererClass(), 0), static_cast<QYGraphicsDevice*>(other), 0),
        nullptr);
    // The hook is removed before the array is released, so nothing after this point is recorded.
    KZSetErrorCallback(nullptr);
    KZRelease(other);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("Expected kind of class QYVulkanGraphicsDevice"), std::string::npos)
        << reports[0].text;
}

// Each state setter writes both the base renderer state and the matching byte of the pipeline key.
TEST_F(VulkanRendererTest, StateSlotsStoreIntoTheBaseStateAndThePipelineKey) {
    slots->setCullMode(renderer, 2);
    slots->setDepthClipMode(renderer, 3);
    slots->setDepthMode(renderer, 1, 4);
    slots->setStencilModes(renderer, 5, 6);
    const float viewport[4] = {1, 2, 3, 4};
    const float scissor[4] = {5, 6, 7, 8};
    slots->setViewport(renderer, viewport);
    slots->setScissorRect(renderer, true, scissor);

    QYRendererState state{};
    QYRendererGetState(&renderer->base, &state);
    EXPECT_EQ(state.cullMode, 2u);
    EXPECT_EQ(state.depthClipMode, 3u);
    EXPECT_EQ(state.depthMode, 1u);
    EXPECT_EQ(state.depthCompare, 4u);
    EXPECT_EQ(state.stencilFront, 5u);
    EXPECT_EQ(state.stencilBack, 6u);
    EXPECT_EQ(std::memcmp(state.viewport, viewport, sizeof viewport), 0);
    EXPECT_TRUE(state.scissorEnabled);
    EXPECT_EQ(std::memcmp(state.scissorRect, scissor, sizeof scissor), 0);

    // The key holds each value as a single byte, so these small values read back unchanged.
    const uint8_t* key = renderer->pass.key;
    EXPECT_EQ(key[QYVulkanKeyCullMode], 2);
    EXPECT_EQ(key[QYVulkanKeyDepthClipMode], 3);
    EXPECT_EQ(key[QYVulkanKeyDepthMode], 1);
    EXPECT_EQ(key[QYVulkanKeyDepthCompare], 4);
    EXPECT_EQ(key[QYVulkanKeyStencilFront], 5);
    EXPECT_EQ(key[QYVulkanKeyStencilBack], 6);
    // Bytes 9 to 11 of the key stay zero after these setters.
    EXPECT_EQ(key[9] | key[10] | key[11], 0);
}

void readPixels(QYTexture* texture, std::vector<uint32_t>* pixels) {
    // Reads the CPU copy of the texture's base image, filled by readBackTexture, as one 32-bit
    // value per pixel in row order.
    const QYImageRecord& image = texture->baseImage;
    pixels->clear();
    for (uint32_t y = 0; y < image.height; y++)
        for (uint32_t x = 0; x < image.width; x++) {
            uint32_t pixel = 0;
            // Rows start rowPitch bytes apart, which may be more than width × 4. y is widened to
            // 64 bits so the product is computed in 64 bits.
            std::memcpy(&pixel, image.data + uint64_t{y} * image.rowPitch + x * 4, 4);
            pixels->push_back(pixel);
        }
}

TEST_F(VulkanRendererTest, AClearedOffscreenTargetReadsBackThroughSlotSeven) {
    struct Case {
        uint32_t multisampleLevel;
        uint32_t samples;
    };
    // Lavapipe offers 1 and 4 samples: level 2 asks for 4, the resolve makes the texture's colour.
    for (const Case c : {Case{0, 1}, Case{2, 4}}) {
        // A new 64 × 64 target for each case; both targets stay in owned until teardown.
        QYVulkanRenderTarget* target = offscreenTarget(64, 64, c.multisampleLevel);
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        const QYRenderPassDescriptor pass{0x1, {1, 0, 0, 1}, 1.0f, 0};
        ASSERT_TRUE(slots->beginPass(renderer, target, 0, &pass));
        // The key stores only the low byte of the colour format.
        EXPECT_EQ(renderer->pass.key[QYVulkanKeyColorFormat], VK_FORMAT_R8G8B8A8_UNORM & 0xFF);
        // The key's sample count is the number chosen for the level, 1 or 4 here.
        EXPECT_EQ(renderer->pass.key[QYVulkanKeySampleCount], c.samples);
        slots->endPass(renderer);
        slots->endFrame(renderer);
        // The frame must finish on the GPU before the texture is read back.
        slots->waitUntilIdle(renderer);

        QYTexture* texture = target->base.colorTexture;
        slots->readBackTexture(renderer, texture);
        std::vector<uint32_t> pixels;
        readPixels(texture, &pixels);
        ASSERT_EQ(pixels.size(), 64u * 64u) << "level " << c.multisampleLevel;
        // The expected value is built from bytes, so it matches the memory order readPixels sees
        // on any byte order.
        const uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
        uint32_t expected = 0;
        std::memcpy(&expected, red, 4);
        size_t wrong = 0;
        for (uint32_t pixel : pixels)
            wrong += pixel != expected ? 1 : 0;
        // The first pixel is printed in hex to show what the target held instead.
        EXPECT_EQ(wrong, 0u) << "level " << c.multisampleLevel << ", first pixel " << std::hex << pixels[0];
    }
    // Neither case, single-sampled or multisampled, may raise any report.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(VulkanRendererTest, APassKeysItsAttachmentsAndTheStateSetBeforeIt) {
    // Depth format 4 gives the D32 float depth attachment checked in the key below.
    QYVulkanRenderTarget* target = offscreenTarget(32, 32, 0, 4);
    // State set before the frame begins must still reach the pass key.
    slots->setCullMode(renderer, 2);
    slots->setDepthMode(renderer, 1, 3);
    ASSERT_TRUE(slots->beginFrame(renderer, target));
    const QYRenderPassDescriptor pass{0x111, {0, 0, 0, 1}, 1.0f, 0};
    ASSERT_TRUE(slots->beginPass(renderer, target, 0, &pass));
    // State set before the pass stays in its key.
    EXPECT_EQ(renderer->pass.key[QYVulkanKeyCullMode], 2);
    EXPECT_EQ(renderer->pass.key[QYVulkanKeyDepthMode], 1);
    EXPECT_EQ(renderer->pass.key[QYVulkanKeyDepthCompare], 3);
    // Each format byte holds the low byte of its VkFormat.
    EXPECT_EQ(renderer->pass.key[QYVulkanKeyColorFormat], VK_FORMAT_R8G8B8A8_UNORM & 0xFF);
    EXPECT_EQ(renderer->pass.key[QYVulkanKeyDepthFormat], VK_FORMAT_D32_SFLOAT & 0xFF);
    EXPECT_EQ(renderer->pass.key[QYVulkanKeySampleCount], 1);
    // The viewport and scissor are recorded against the pass target; the validation log checks them.
    const float whole[4] = {0, 0, 32, 32};
    slots->setViewport(renderer, whole);
    // The scissor is set both disabled and enabled, so both paths record against the 32 × 32
    // target.
    slots->setScissorRect(renderer, false, whole);
    slots->setScissorRect(renderer, true, whole);
    slots->endPass(renderer);
    slots->endFrame(renderer);
    // Waiting lets the frame complete before teardown releases the target.
    slots->waitUntilIdle(renderer);
}

void countEvent(void* object, uint32_t events, QYRenderer*, void* data) {
    // Event hook. object is the vector registered with the hook, and each call appends the event
    // bits with the data passed, here the frame's target.
    auto* seen = static_cast<std::vector<std::pair<uint32_t, void*>>*>(object);
    seen->emplace_back(events, data);
}

TEST_F(VulkanRendererTest, FramesAlternateEncodersAndRetireTheTokenOfTheFrameBefore) {
    QYVulkanRenderTarget* target = offscreenTarget(16, 16, 0);
    std::vector<std::pair<uint32_t, void*>> seen;
    // Hooks both frame events. seen lives on the stack, so the hooks are removed at the end of the
    // test.
    QYRendererAddEventHook(&renderer->base, QYRenderEventBeginFrame | QYRenderEventEndFrame, countEvent,
                           &seen);

    QYVulkanRenderCommandEncoder* first = renderer->currentEncoder;
    clearFrame(target, 0, 0, 1, 1);
    // endFrame leaves the submitted frame's token here. It is retained so it can still be read
    // after the renderer lets go of it.
    QYResidencyToken* firstToken = renderer->submittedToken;
    ASSERT_NE(firstToken, nullptr);
    KZRetain(firstToken);
    EXPECT_EQ(renderer->submittedEncoder, first);
    // The encoders swapped: the first is now the submitted one, and the other records next.
    EXPECT_NE(renderer->currentEncoder, first);
    EXPECT_EQ(firstToken->retired, 0u);
    EXPECT_EQ(renderer->frameTarget, nullptr);
    // After endFrame no frame is open and no target is held.
    EXPECT_EQ(renderer->inFrame, 0u);

    // The second frame begins only after the first finished on the GPU: its fence is signalled
    // and its token retired before anything is recorded.
    ASSERT_TRUE(slots->beginFrame(renderer, target));
    // beginFrame waited on the first encoder's fence, so the fence reads as signalled.
    EXPECT_EQ(vkGetFenceStatus(QYVulkanGraphicsDeviceGetVkDevice(device)->device, first->base.fence),
              VK_SUCCESS);
    EXPECT_EQ(firstToken->retired, 1u);
    EXPECT_EQ(renderer->submittedToken, nullptr);
    EXPECT_EQ(renderer->frameTarget, target);
    // A frame with no pass still ends and submits, and the encoders swap back.
    slots->endFrame(renderer);
    EXPECT_EQ(renderer->currentEncoder, first);
    KZRelease(firstToken);

    // Retained before waitUntilIdle, which retires the token and clears the renderer's reference
    // to it.
    QYResidencyToken* secondToken = static_cast<QYResidencyToken*>(KZRetain(renderer->submittedToken));
    slots->waitUntilIdle(renderer);
    EXPECT_EQ(secondToken->retired, 1u);
    EXPECT_EQ(renderer->submittedToken, nullptr);
    KZRelease(secondToken);

    // Two frames give a begin and an end event each; only the first pair is checked.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(uint32_t{QYRenderEventBeginFrame}, static_cast<void*>(target)));
    EXPECT_EQ(seen[1], std::make_pair(uint32_t{QYRenderEventEndFrame}, static_cast<void*>(target)));
    QYRendererRemoveAllEventHooks(&renderer->base);
}

TEST_F(VulkanRendererTest, AFailedBeginFrameLeavesTheRendererIdle) {
    // Both a non-target object and null are refused, with the errors routed into the report
    // recorder.
    KZSetErrorCallback(QYReportErrorHook);
    void* other = KZInit(KZAlloc(KZMutableArrayClass(), 0));
    EXPECT_FALSE(slots->beginFrame(renderer, other));
    EXPECT_FALSE(slots->beginFrame(renderer, nullptr));
    KZSetErrorCallback(nullptr);
    KZRelease(other);
    // A refused beginFrame must leave no frame open and no token held.
    EXPECT_EQ(renderer->inFrame, 0u);
    EXPECT_EQ(renderer->frameToken, nullptr);
    // Outside a frame a pass does not begin, and endFrame and endPass do nothing.
    QYVulkanRenderTarget* target = offscreenTarget(8, 8, 0);
    // With no frame open, beginPass answers false; the descriptor passed is null.
    EXPECT_FALSE(slots->beginPass(renderer, target, 0, nullptr));
    slots->endPass(renderer);
    slots->endFrame(renderer);
    // The frame lock was released: the next frame begins.
    clearFrame(target, 0, 1, 0, 1);
}

// ---- descriptor sets and constant memory ----

class VulkanRendererDescriptorTest : public VulkanRendererTest {
protected:
    // Each test starts inside a frame with a hand-built pipeline layout. Set 0 has one vertex
    // uniform buffer at binding 0. Set 1 has a fragment uniform buffer, a sampled image and a
    // sampler at bindings 0, 1 and 2.
    void SetUp() override {
        VulkanRendererTest::SetUp();
        // A failed base SetUp leaves no renderer, so the rest is skipped.
        if (HasFatalFailure()) return;
        vk = QYVulkanGraphicsDeviceGetVkDevice(device)->device;
        const VkDescriptorSetLayoutBinding vertex{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                                  VK_SHADER_STAGE_VERTEX_BIT, nullptr};
        const VkDescriptorSetLayoutBinding fragment[3] = {
            {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {2, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        };
        VkDescriptorSetLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        // One create info serves both set layouts; only its bindings change between the two calls.
        info.bindingCount = 1;
        info.pBindings = &vertex;
        ASSERT_EQ(vkCreateDescriptorSetLayout(vk, &info, nullptr, &pipelineLayout.setLayouts[0]), VK_SUCCESS);
        info.bindingCount = 3;
        info.pBindings = fragment;
        ASSERT_EQ(vkCreateDescriptorSetLayout(vk, &info, nullptr, &pipelineLayout.setLayouts[1]), VK_SUCCESS);
        pipelineLayout.setLayoutCount = 2;
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 2;
        layoutInfo.pSetLayouts = pipelineLayout.setLayouts;
        ASSERT_EQ(vkCreatePipelineLayout(vk, &layoutInfo, nullptr, &pipelineLayout.layout), VK_SUCCESS);

        // The shader layout mirrors the Vulkan layout: a 20-byte vertex block and a 64-byte
        // fragment block, each padded to 256 bytes, with the image and sampler at bindings 1 and 2
        // of set 1.
        shader.vertexBlocks[0] = {0, 0, 0, 20, 256};
        shader.fragmentBlocks[0] = {0, 0, 1, 64, 256};
        shader.images[0] = {1, 0, 1};
        shader.samplers[0] = {2, 0, 1};
        shader.vertexBlockCount = 1;
        shader.fragmentBlockCount = 1;
        shader.imageCount = 1;
        shader.samplerCount = 1;

        target = offscreenTarget(16, 16, 0);
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        // Set after beginFrame, so descriptor sets are allocated against this layout in the open
        // frame.
        QYVulkanRendererSetPipelineLayout(renderer, &pipelineLayout);
    }

    void TearDown() override {
        // If a test left its frame open, the frame is ended and waited for before the renderer is
        // released.
        if (renderer != nullptr && renderer->inFrame != 0) {
            slots->endFrame(renderer);
            slots->waitUntilIdle(renderer);
        }
        VulkanRendererTest::TearDown();
        // vk stays null when SetUp stopped early. Vulkan accepts a null handle in its destroy
        // calls, so layouts that were never made pass through them.
        if (vk == VK_NULL_HANDLE) return;
        vkDestroyPipelineLayout(vk, pipelineLayout.layout, nullptr);
        for (VkDescriptorSetLayout layout : pipelineLayout.setLayouts)
            vkDestroyDescriptorSetLayout(vk, layout, nullptr);
    }

    // A committed 2x2 RGBA8 texture with its view and sampler.
    QYVulkanTexture* sampledTexture() {
        auto* texture = QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0);
        owned.push_back(texture);
        QYGraphicsResourceLockForWriting(&texture->base.base);
        EXPECT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 2, 2, 0), 0u);
        QYGraphicsResourceUnlock(&texture->base.base);
        // Committing makes the image view available, as checked next.
        QYGraphicsResourceCommit(&texture->base.base);
        EXPECT_NE(QYVulkanTextureGetImageView(texture), nullptr);
        return texture;
    }

    // The image at (set 1, binding 1) and its sampler at (set 1, binding 2).
    void writeImageSampler(QYVulkanTexture* texture) {
        const QYVulkanResourceBinding binding{1, 1, 2, 1, 1};
        QYVulkanRendererWriteImageSampler(renderer, &binding, QYVulkanTextureGetImageView(texture),
                                          QYVulkanTextureGetSampler(texture));
    }

    uint8_t* mappedBuffer(uint32_t index) {
        // The mapped memory of the current encoder's constant buffer at index, or null if there is
        // no such buffer.
        QYVulkanConstantBuffer* buffer =
            QYVulkanRenderCommandEncoderGetConstantBuffer(renderer->currentEncoder, index);
        return buffer != nullptr ? static_cast<uint8_t*>(buffer->allocation.mapped) : nullptr;
    }

    VkDevice vk = VK_NULL_HANDLE;
    QYVulkanPipelineLayout pipelineLayout{};
    QYVulkanShaderLayout shader{};
    QYVulkanRenderTarget* target = nullptr;
};

TEST_F(VulkanRendererDescriptorTest, BlocksTakeConstantMemoryAt256ByteStepsAndEveryDescriptorIsWritten) {
    QYVulkanTexture* texture = sampledTexture();
    ASSERT_TRUE(QYVulkanRendererAllocateDescriptorSets(renderer, &shader));
    // Allocation makes one set per layout set and writes the two uniform blocks at once. The image
    // and sampler, the other two of the four expected writes, wait for writeImageSampler.
    EXPECT_EQ(renderer->frame.setCount, 2u);
    EXPECT_EQ(renderer->frame.expectedWriteCount, 4u);
    EXPECT_EQ(renderer->frame.writeCount, 2u);
    uint8_t* base = mappedBuffer(0);
    ASSERT_NE(base, nullptr);
    // The arguments are set, binding, offset and size. The vertex block starts the buffer and the
    // fragment block follows at 256, the vertex block's padded size, so offset 16 in set 1 lies at
    // base + 256 + 16.
    EXPECT_EQ(QYVulkanRendererConstantPointer(renderer, 0, 0, 0, 16), base);
    EXPECT_EQ(QYVulkanRendererConstantPointer(renderer, 1, 0, 16, 16), base + 256 + 16);
    EXPECT_EQ(QYVulkanRendererConstantPointer(renderer, 1, 0, 240, 16), base + 256 + 240);
    // Past the block's 256 bytes, or where no block is bound, there is no constant memory.
    EXPECT_EQ(QYVulkanRendererConstantPointer(renderer, 1, 0, 250, 16), nullptr);
    EXPECT_EQ(QYVulkanRendererConstantPointer(renderer, 0, 3, 0, 4), nullptr);
    EXPECT_EQ(QYVulkanRendererConstantPointer(renderer, 2, 0, 0, 4), nullptr);
    EXPECT_EQ(renderer->frame.constants[1][0].bufferInfo.offset, 256u);
    EXPECT_EQ(renderer->frame.constants[1][0].bufferInfo.range, 256u);
    // The two padded blocks used 512 bytes, so the next reservation starts there.
    EXPECT_EQ(QYVulkanRendererReserveConstants(renderer, 256), 512u);

    writeImageSampler(texture);
    EXPECT_EQ(renderer->frame.writeCount, 4u);
    EXPECT_TRUE(QYVulkanRendererUpdateDescriptorSets(renderer));
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    const QYRendererStatistics& statistics = renderer->base.currentStatistics;
    // Two blocks of 256 padded bytes count as 512 constant bytes.
    EXPECT_EQ(statistics.constantBufferDescriptors, 2u);
    EXPECT_EQ(statistics.constantBufferBytes, 512u);
    EXPECT_EQ(statistics.textureDescriptors, 1u);
    EXPECT_EQ(statistics.samplerDescriptors, 1u);

    // A paused count leaves the counters alone.
    QYRendererPauseStatistics(&renderer->base, true);
    ASSERT_TRUE(QYVulkanRendererAllocateDescriptorSets(renderer, &shader));
    QYRendererPauseStatistics(&renderer->base, false);
    EXPECT_EQ(statistics.constantBufferDescriptors, 2u);
}

TEST_F(VulkanRendererDescriptorTest, AnUpdateWithMissingDescriptorsWarnsAndAnswersIncomplete) {
    QYVulkanTexture* texture = sampledTexture();
    shader.samplerCount = 2; // the layout names a second sampler that nothing writes
    ASSERT_TRUE(QYVulkanRendererAllocateDescriptorSets(renderer, &shader));
    writeImageSampler(texture);
    // Four writes against five expected: the update answers false and raises warning 4873.
    EXPECT_FALSE(QYVulkanRendererUpdateDescriptorSets(renderer));
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 4873u);
    EXPECT_NE(reports[0].text.find("Writing 4 descriptors, expected 5"), std::string::npos)
        << reports[0].text;
}

TEST_F(VulkanRendererDescriptorTest, Block16385MovesToTheNextConstantBufferAndThe17thBufferIsFatal) {
    // A 256-byte block in set 0; each write takes the next 256 bytes of the current constant
    // buffer.
    const QYVulkanUniformBlockEntry block{0, 0, 0, 256, 256};
    // Exactly enough writes to fill the first buffer, which leaves the last block at size − 256.
    for (uint32_t i = 0; i < QYVulkanConstantBufferSize / 256; i++)
        QYVulkanRendererWriteUniformBlocks(renderer, &block, 1);
    EXPECT_EQ(renderer->frame.constantBufferIndex, 0u);
    EXPECT_EQ(renderer->frame.constantBytesUsed, QYVulkanConstantBufferSize);
    EXPECT_EQ(renderer->frame.constants[0][0].bufferInfo.offset, QYVulkanConstantBufferSize - 256);
    // One more block no longer fits. It moves to buffer 1 at offset 0 and points into that
    // buffer's mapping.
    QYVulkanRendererWriteUniformBlocks(renderer, &block, 1);
    EXPECT_EQ(renderer->frame.constantBufferIndex, 1u);
    EXPECT_EQ(renderer->frame.constants[0][0].bufferInfo.offset, 0u);
    EXPECT_EQ(renderer->frame.constants[0][0].pointer, mappedBuffer(1));
    EXPECT_EQ(renderer->frame.constantBytesUsed, 256u);

    // Reserving switches whenever the request does not fit; past the sixteenth buffer it is F4834.
    for (uint32_t index = 2; index < QYVulkanMaxConstantBuffersPerFrame; index++) {
        // Marking the buffer full makes each reservation switch to the next buffer and answer
        // offset 0.
        renderer->frame.constantBytesUsed = QYVulkanConstantBufferSize;
        EXPECT_EQ(QYVulkanRendererReserveConstants(renderer, 256), 0u);
        EXPECT_EQ(renderer->frame.constantBufferIndex, index);
    }
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // The last buffer has 128 bytes left and cannot take 256, and there is no next buffer. The
    // offset of the unused space comes back, the index stays at the last buffer, and fatal report
    // 4834 is raised.
    renderer->frame.constantBytesUsed = QYVulkanConstantBufferSize - 128;
    EXPECT_EQ(QYVulkanRendererReserveConstants(renderer, 256), QYVulkanConstantBufferSize - 128);
    EXPECT_EQ(renderer->frame.constantBufferIndex, QYVulkanMaxConstantBuffersPerFrame - 1);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4834u);
    EXPECT_EQ(reports[0].level, QYReportLevelFatal);
}

// ---- frames in a window ----

TEST_F(VulkanRendererTest, SixtyFramesPresentTheClearColourInTheWindow) {
    // The suite's test window is shown for this test and hidden at its end.
    HWND hwnd = static_cast<HWND>(window->window);
    ShowWindow(hwnd, SW_SHOW);
    auto* target = QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), &device->base);
    owned.push_back(target);
    const QYVulkanWindowRecord record{0, GetModuleHandleW(nullptr), hwnd};
    // The target presents into this window, given by module handle and window handle.
    QYVulkanRenderTargetSetWindow(target, &record);
    RECT client{};
    GetClientRect(hwnd, &client);
    QYGraphicsResourceLockForWriting(&target->base.base);
    QYRenderTargetSetColorTexture(&target->base, 1, nullptr);
    // The target takes the size of the client area in pixels.
    QYRenderTargetApplySize(&target->base, static_cast<uint32_t>(client.right - client.left),
                            static_cast<uint32_t>(client.bottom - client.top), 1.0f);
    QYGraphicsResourceUnlock(&target->base.base);

    const QYRenderPassDescriptor pass{0x1, {0, 0.5f, 1, 1}, 1.0f, 0};
    int presented = 0;
    for (int frame = 0; frame < 60; frame++) {
        // A frame that does not begin is skipped. More than 50 of the 60 frames must present.
        if (!slots->beginFrame(renderer, target)) continue;
        presented++;
        if (slots->beginPass(renderer, target, 0, &pass)) {
            // The viewport and scissor cover the whole target at its current size.
            const float whole[4] = {0, 0, static_cast<float>(target->base.width),
                                    static_cast<float>(target->base.height)};
            slots->setViewport(renderer, whole);
            slots->setScissorRect(renderer, false, whole);
            slots->endPass(renderer);
        }
        slots->endFrame(renderer);
    }
    slots->waitUntilIdle(renderer);
    EXPECT_GT(presented, 50);
    uint8_t rgb[3]{};
    // The pixel at (10, 10) shows the clear colour; 0.5 × 255 = 127.5 reads back as 128.
    ASSERT_TRUE(readWindowPixel(hwnd, 10, 10, rgb));
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 255);

    // An empty frame presents black in place of the clear colour.
    QYRendererRenderEmptyFrame(&renderer->base, target);
    slots->waitUntilIdle(renderer);
    ASSERT_TRUE(readWindowPixel(hwnd, 10, 10, rgb));
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    ShowWindow(hwnd, SW_HIDE);
}

} // namespace
