// The renderer base on the recording renderer: the frame protocol and the empty frame, hooks,
// matrices and cameras, state blocks, the alpha id, primitive counting, statistics and their
// extremes, and the texture read-back.
#include "platform/QYReportRecorder.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZArray.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One hook invocation as the callback saw it: the hook's object, the event bits it was called with
// and the data argument, so a test can check which events arrived and with what data.
struct HookCall {
    void* object;
    uint32_t events;
    void* data;
};

// Hooks are plain function pointers and cannot reach the fixture, so SetUp points this at the
// fixture's calls vector and TearDown sets it back to null; recordHook is usable only in between.
std::vector<HookCall>* hookCalls = nullptr;

// Appends every call in arrival order; the renderer argument is not recorded.
void recordHook(void* object, uint32_t events, QYRenderer*, void* data) {
    hookCalls->push_back({object, events, data});
}

// Does nothing, but its address differs from recordHook, which lets a removal that names the wrong
// callback, and the refused ninth hook, be told apart from the recordHook slots.
void otherHook(void*, uint32_t, QYRenderer*, void*) {}

// The reference count sits in the masked bits of the object's count word; dropping the other bits
// lets the hook test watch a retain or release move it by exactly one.
uint32_t rendererCountOf(void* object) {
    return static_cast<KZObject*>(object)->countWord & KZObjectCountMask;
}

// Elements 12 to 14 hold the translation, as translation() below writes it.
Matrix4 rendererIdentity() {
    return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix4 translation(float x, float y, float z) {
    Matrix4 m = rendererIdentity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// Compares all 16 elements with float tolerance and names the failing index, so each wrong element
// is reported on its own.
void expectMatrix(const Matrix4* actual, const Matrix4& expected) {
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(actual->m[i], expected.m[i]) << "element " << i;
}

// A recording device with one renderer and one 640 × 480 target from its factories.
class RendererTest : public ::testing::Test {
protected:
    // hookCalls is set before anything can fire a hook. The renderer is made with flags 0 and the
    // target sized 640 by 480 at scale 1, which the viewport tests rely on. The trace and reports
    // are cleared last so creation leaves nothing in steps() or in the reports a test reads.
    void SetUp() override {
        hookCalls = &calls;
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        renderer = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 0));
        target = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
        QYRenderTargetSetSize(target, 640, 480, 1.0f);
        QYTestGraphicsDeviceClearTrace(device);
        QYReportRecorderClear();
    }
    // The renderer goes first, so its finalize, which takes it out of the device's renderer list
    // as the join test shows, runs while the fixture still holds the device.
    void TearDown() override {
        KZRelease(renderer);
        KZRelease(target);
        KZRelease(device);
        hookCalls = nullptr;
    }
    // The renderer's trace lines, without the prefix.
    std::vector<std::string> steps() {
        // Keeps only trace lines that start with the renderer prefix (rfind at position 0 is a
        // starts-with test), cut after it. Clearing the trace afterwards means each call returns
        // only what happened since the last one; tests call steps() and drop the result to discard
        // earlier lines.
        std::vector<std::string> lines;
        std::istringstream trace(QYTestGraphicsDeviceGetTrace(device));
        const std::string prefix = "QYTestGraphicsRenderer ";
        for (std::string line; std::getline(trace, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        QYTestGraphicsDeviceClearTrace(device);
        return lines;
    }
    // Tokens the device still counts as live: not yet retired.
    int liveTokens() {
        // A token counts while its retired field is still 0, whether or not anything else holds a
        // reference to it.
        int live = 0;
        for (int64_t i = 0; i < KZArrayGetCount(device->tokens); i++)
            if (static_cast<QYResidencyToken*>(KZArrayGetObjectAtIndex(device->tokens, i))->retired == 0)
                live++;
        return live;
    }
    // The renderer's interface table, so tests can drive beginFrame, beginPass, endPass, endFrame
    // and the other slots one at a time, where QYRendererRenderEmptyFrame runs them as a fixed
    // sequence.
    QYRendererInterface* slots() {
        return reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    }
    // ASSERT inside a void helper returns only from the helper, so a failed begin does not stop
    // the calling test; its later checks then run without a frame or pass.
    void beginFrameAndPass() {
        ASSERT_TRUE(slots()->beginFrame(renderer, target));
        ASSERT_TRUE(slots()->beginPass(renderer, target, 0, nullptr));
    }
    // Pass before frame, the same order the empty-frame trace shows.
    void endPassAndFrame() {
        slots()->endPass(renderer);
        slots()->endFrame(renderer);
    }

    // Hook records for the current test only; each test gets a new fixture, so it starts empty.
    std::vector<HookCall> calls;
    QYGraphicsDevice* device = nullptr;
    QYRenderer* renderer = nullptr;
    QYRenderTarget* target = nullptr;
};

// Only the two frame events are registered, so the pass between them fires no recorded hook.
TEST_F(RendererTest, EmptyFrameRunsOneClearingPassBetweenTheFrameHooks) {
    QYRendererAddEventHook(renderer, QYRenderEventBeginFrame | QYRenderEventEndFrame, recordHook, nullptr);
    QYRendererRenderEmptyFrame(renderer, target);
    // The first frame on a new device is frame 1 with token serial 100; the next frame gets 101,
    // as the failing-frame test shows.
    const std::vector<std::string> expected{"beginFrame frame=1 token=100",
                                            "beginPass pass=1 flags=0x0 clears={0x111, (0, 0, 0, 0), 1, 0}",
                                            "endPass", "endFrame frame=1"};
    EXPECT_EQ(steps(), expected);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].events, QYRenderEventBeginFrame);
    // Both frame hooks get the target as their data argument.
    EXPECT_EQ(calls[0].data, target);
    EXPECT_EQ(calls[1].events, QYRenderEventEndFrame);
    EXPECT_EQ(calls[1].data, target);
    // Frame and pass numbers both count from 1, so one empty frame leaves each at 1.
    EXPECT_EQ(renderer->frameNumber, 1u);
    EXPECT_EQ(renderer->passNumber, 1u);
}

TEST_F(RendererTest, FailingPassIsNotEndedButItsFrameIs) {
    // The two flags script a frame failure and a pass failure, in that order; here only beginPass
    // fails.
    QYTestGraphicsRendererScriptFailures(renderer, false, true);
    QYRendererRenderEmptyFrame(renderer, target);
    // A failed beginPass traces no pass number and is followed by no endPass, yet endFrame still
    // runs.
    const std::vector<std::string> expected{"beginFrame frame=1 token=100",
                                            "beginPass flags=0x0 clears={0x111, (0, 0, 0, 0), 1, 0} failed",
                                            "endFrame frame=1"};
    EXPECT_EQ(steps(), expected);
}

TEST_F(RendererTest, FailingFrameRecordsNothingMoreAndLeavesNoTokenAlive) {
    QYRendererAddEventHook(renderer, QYRenderEventBeginFrame | QYRenderEventEndFrame, recordHook, nullptr);
    QYTestGraphicsRendererScriptFailures(renderer, true, false);
    QYRendererRenderEmptyFrame(renderer, target);
    // The failed frame used up frame number 1 and token serial 100, which is why the retry below
    // is frame 2 with token 101; no hook fires for a frame that never began.
    EXPECT_EQ(steps(), std::vector<std::string>{"beginFrame frame=1 failed"});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(liveTokens(), 0);
    EXPECT_EQ(QYTestGraphicsRendererGetFrameToken(renderer), nullptr);
    // The frame lock was let go: the next frame begins.
    QYTestGraphicsRendererScriptFailures(renderer, false, false);
    QYRendererRenderEmptyFrame(renderer, target);
    EXPECT_EQ(steps().front(), "beginFrame frame=2 token=101");
}

TEST_F(RendererTest, EachFrameHoldsItsTokenUntilTheNextEndFrameOrWaitUntilIdle) {
    QYRendererRenderEmptyFrame(renderer, target);
    // After the empty frame ends, the renderer still holds that frame's token, unretired.
    QYResidencyToken* first = QYTestGraphicsRendererGetHeldToken(renderer);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->serial, 100u);
    EXPECT_EQ(first->retired, 0u);
    // The extra reference keeps the first token readable after the renderer lets go of it at the
    // next endFrame.
    KZRetain(first);
    // Beginning frame 2 makes token 101 current but does not yet retire 100.
    ASSERT_TRUE(slots()->beginFrame(renderer, target));
    EXPECT_EQ(QYTestGraphicsRendererGetFrameToken(renderer)->serial, 101u);
    EXPECT_EQ(first->retired, 0u);
    // This endFrame retires 100 and holds 101 in its place, so exactly one token is live.
    slots()->endFrame(renderer);
    EXPECT_EQ(first->retired, 1u);
    EXPECT_EQ(liveTokens(), 1);
    KZRelease(first);
    // The device's renderer walk reaches the renderer's waitUntilIdle.
    QYGraphicsDeviceWaitForRenderers(device);
    // waitUntilIdle drops the held token and retires it, leaving no token live.
    EXPECT_EQ(QYTestGraphicsRendererGetHeldToken(renderer), nullptr);
    EXPECT_EQ(liveTokens(), 0);
}

// The device's renderer walk retires tokens from another thread while frames run: the token
// lock and the device mutex are never held the other way round, and no token is left live.
TEST_F(RendererTest, WaitUntilIdleFromAnotherThreadRacesFramesSafely) {
    // Tracing off so 300 frames add no trace lines while two threads run.
    QYTestGraphicsDeviceSetTracing(device, false);
    std::atomic<bool> done{false};
    // The walker keeps calling WaitForRenderers until the frames are done, retiring held tokens
    // while frames begin and end on this thread.
    std::thread walker([&] {
        while (!done.load())
            QYGraphicsDeviceWaitForRenderers(device);
    });
    for (int i = 0; i < 300; i++)
        QYRendererRenderEmptyFrame(renderer, target);
    done.store(true);
    walker.join();
    // Without this last walk the live count would depend on whether the walker happened to run
    // after the last frame, which still holds its token.
    QYGraphicsDeviceWaitForRenderers(device);
    EXPECT_EQ(liveTokens(), 0);
    // All 300 frames ran; none was lost to the concurrent walks.
    EXPECT_EQ(renderer->frameNumber, 300u);
}

TEST_F(RendererTest, PassStoresTheTargetPitchesAndRestartsTheAlphaID) {
    // A size and scale unlike the fixture's, so pitches left over from 640 by 480 would show.
    QYRenderTargetSetSize(target, 200, 100, 2.0f);
    // Nonzero, so the check below proves beginPass restarts the id.
    renderer->alphaID = 99;
    beginFrameAndPass();
    EXPECT_EQ(renderer->alphaID, 0u);
    const Vector2 aspect = QYRenderTargetGetAspectScale(target);
    const Vector2 pixel = QYRenderTargetGetPixelPitch(target);
    const Vector2 point = QYRenderTargetGetPointPitch(target);
    // The renderer's pitches equal the target's exactly as they stood at beginPass.
    EXPECT_EQ(QYRendererGetScreenPitch(renderer).x, aspect.x);
    EXPECT_EQ(QYRendererGetScreenPitch(renderer).y, aspect.y);
    EXPECT_EQ(QYRendererGetScreenPixelPitch(renderer).x, pixel.x);
    EXPECT_EQ(QYRendererGetScreenPixelPitch(renderer).y, pixel.y);
    EXPECT_EQ(QYRendererGetScreenPointPitch(renderer).x, point.x);
    EXPECT_EQ(QYRendererGetScreenPointPitch(renderer).y, point.y);
    // One absolute value, so the getters cannot agree with the target by both being wrong.
    EXPECT_FLOAT_EQ(QYRendererGetScreenPitch(renderer).y, 0.5f);
    endPassAndFrame();
}

TEST_F(RendererTest, AlphaIDAdvancesByElevenAndSkipsZero) {
    beginFrameAndPass();
    std::vector<uint32_t> ids;
    for (int i = 0; i < 26; i++)
        ids.push_back(QYRendererNextAlphaID(renderer));
    // From 0 after beginPass each call adds 11 modulo 256: ids[22] is 23 × 11 = 253, and 253 + 11
    // = 264 wraps to 8.
    EXPECT_EQ(ids[0], 11u);
    EXPECT_EQ(ids[1], 22u);
    EXPECT_EQ(ids[21], 242u);
    EXPECT_EQ(ids[22], 253u);
    EXPECT_EQ(ids[23], 8u);
    EXPECT_EQ(ids[24], 19u);
    EXPECT_EQ(ids[25], 30u);
    // The plain run of multiples of 11 reaches 0 modulo 256 at the 256th step, so these 4096 calls
    // cross that point many times and each must skip it.
    for (int i = 0; i < 4096; i++)
        ASSERT_NE(QYRendererNextAlphaID(renderer), 0u);
    endPassAndFrame();
}

TEST_F(RendererTest, NullCameraGivesIdentityMatricesAndTheDefaultViewport) {
    // Non-identity matrices first, so identity afterwards can only come from the null camera.
    const Matrix4 view = translation(5, 6, 7);
    const Matrix4 projection = translation(1, 1, 1);
    QYRendererSetViewAndProjection(renderer, &view, &projection);
    // Drops the lines the setter traced.
    steps();
    QYRendererSetCamera(renderer, nullptr);
    expectMatrix(QYRendererGetViewMatrix(renderer), rendererIdentity());
    expectMatrix(QYRendererGetProjectionMatrix(renderer), rendererIdentity());
    expectMatrix(QYRendererGetViewProjectionMatrix(renderer), rendererIdentity());
    // The only traced step is the viewport, the fixture target's full 640 by 480.
    EXPECT_EQ(steps(), std::vector<std::string>{"setViewport 0 0 640 480"});
    QYRendererState state;
    QYRendererGetState(renderer, &state);
    // The state block holds width and height in viewport elements 2 and 3.
    EXPECT_EQ(state.viewport[2], 640.0f);
    EXPECT_EQ(state.viewport[3], 480.0f);
}

TEST_F(RendererTest, TargetCameraGivesItsMatricesPlanesAndPixelViewport) {
    // Resized so the projection and planes below come out in terms of 1280 and 720.
    QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    QYRendererSetCamera(renderer, target);
    const float* p = QYRendererGetProjectionMatrix(renderer)->m;
    // 2 / 1280 = 0.0015625 and 2 / 720 ≈ 0.0027778 with an offset of -1: pixel 0 maps to -1 and
    // pixel 1280 to +1, and likewise 0 and 720 in y.
    EXPECT_FLOAT_EQ(p[0], 0.0015625f);
    EXPECT_FLOAT_EQ(p[5], 0.0027777778f);
    EXPECT_FLOAT_EQ(p[12], -1.0f);
    EXPECT_FLOAT_EQ(p[13], -1.0f);
    expectMatrix(QYRendererGetViewMatrix(renderer), rendererIdentity());
    // Read as (x, y, z, w), a point is inside where x·X + y·Y + z·Z + w ≥ 0, so the first four
    // bound X to 0…1280 and Y to 0…720 and the last two bound Z to ±65535.
    const Vector4 expected[6] = {{1, 0, 0, 0},    {-1, 0, 0, 1280},  {0, 1, 0, 0},
                                 {0, -1, 0, 720}, {0, 0, -1, 65535}, {0, 0, 1, 65535}};
    const Vector4* planes = QYRendererGetFrustumPlanes(renderer);
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(planes[i].x, expected[i].x, 1e-6) << "plane " << i;
        EXPECT_NEAR(planes[i].y, expected[i].y, 1e-6) << "plane " << i;
        EXPECT_NEAR(planes[i].z, expected[i].z, 1e-6) << "plane " << i;
        // The w tolerance scales with the expected value, so planes with w 0 must match exactly.
        EXPECT_NEAR(planes[i].w, expected[i].w, expected[i].w * 1e-5) << "plane " << i;
    }
    // The target camera's viewport covers all 1280 by 720 pixels.
    EXPECT_EQ(steps(), std::vector<std::string>{"setViewport 0 0 1280 720"});
}

TEST_F(RendererTest, ViewAndProjectionDeriveInverseProductEyeAndDirection) {
    const Matrix4 view = translation(1, 2, 3);
    Matrix4 projection = rendererIdentity();
    projection.m[0] = 2;
    QYRendererSetViewAndProjection(renderer, &view, &projection);
    expectMatrix(QYRendererGetInverseViewMatrix(renderer), translation(-1, -2, -3));
    // View applies first, then projection: x goes to 2(x + 1) = 2x + 2 while y and z only gain 2
    // and 3, giving m[0] = 2 and translation (2, 2, 3).
    Matrix4 product = translation(2, 2, 3);
    product.m[0] = 2;
    expectMatrix(QYRendererGetViewProjectionMatrix(renderer), product);
    // The eye is the inverse view's translation, (-1, -2, -3); with no rotation the view looks
    // down -z.
    EXPECT_FLOAT_EQ(QYRendererGetViewPosition(renderer)->x, -1);
    EXPECT_FLOAT_EQ(QYRendererGetViewPosition(renderer)->y, -2);
    EXPECT_FLOAT_EQ(QYRendererGetViewPosition(renderer)->z, -3);
    EXPECT_FLOAT_EQ(QYRendererGetViewDirection(renderer)->z, -1);
    // Each single setter keeps the other matrix, also when handed the renderer's own.
    QYRendererSetViewMatrix(renderer, QYRendererGetProjectionMatrix(renderer));
    // Handing in the renderer's own projection copies it into the view without disturbing the
    // projection it was read from.
    expectMatrix(QYRendererGetViewMatrix(renderer), projection);
    expectMatrix(QYRendererGetProjectionMatrix(renderer), projection);
    QYRendererSetProjectionMatrix(renderer, &view);
    expectMatrix(QYRendererGetViewMatrix(renderer), projection);
    expectMatrix(QYRendererGetProjectionMatrix(renderer), view);
}

TEST_F(RendererTest, ApplyStateTakesOnlyTheFlaggedFieldsInOrder) {
    const Matrix4 oldView = translation(1, 0, 0);
    const Matrix4 oldProjection = translation(0, 1, 0);
    // Value-initialized so every field left unset is 0, which the viewport memcmp below relies on
    // for elements 0 and 1.
    QYRendererState block{};
    block.view = translation(7, 0, 0);
    block.projection = translation(0, 7, 0);
    block.viewport[2] = 10;
    block.viewport[3] = 20;
    block.scissorEnabled = true;
    block.scissorRect[2] = 3;
    block.scissorRect[3] = 4;
    block.cullMode = 1;
    block.depthClipMode = 2;
    block.depthMode = 1;
    block.depthCompare = 2;
    block.stencilFront = 5;
    block.stencilBack = 6;

    struct Case {
        uint32_t flags;
        Matrix4 view;
        Matrix4 projection;
    };
    // Bit 0x1 selects the view and 0x2 the projection; each case restores the old pair first so
    // one case's result cannot carry into the next.
    for (const Case& entry : {Case{0x3, block.view, block.projection}, Case{0x1, block.view, oldProjection},
                              Case{0x2, oldView, block.projection}, Case{0x0, oldView, oldProjection}}) {
        SCOPED_TRACE(entry.flags);
        QYRendererSetViewAndProjection(renderer, &oldView, &oldProjection);
        QYRendererApplyState(renderer, entry.flags, &block);
        expectMatrix(QYRendererGetViewMatrix(renderer), entry.view);
        expectMatrix(QYRendererGetProjectionMatrix(renderer), entry.projection);
    }
    steps();
    // 0xFC leaves out both matrix bits and selects the six other steps, which trace in this order.
    QYRendererApplyState(renderer, 0xFC, &block);
    const std::vector<std::string> expected{"setViewport 0 0 10 20", "setScissorRect on 0 0 3 4",
                                            "setCullMode 1",         "setDepthClipMode 2",
                                            "setDepthMode 1 2",      "setStencilModes 5 6"};
    EXPECT_EQ(steps(), expected);
    QYRendererState state;
    QYRendererGetState(renderer, &state);
    EXPECT_EQ(std::memcmp(state.viewport, block.viewport, sizeof(block.viewport)), 0);
    EXPECT_TRUE(state.scissorEnabled);
    EXPECT_EQ(state.depthCompare, 2u);
    EXPECT_EQ(state.stencilBack, 6u);
    // 0x20 alone selects the depth-clip step and nothing else.
    QYRendererApplyState(renderer, 0x20, &block);
    EXPECT_EQ(steps(), std::vector<std::string>{"setDepthClipMode 2"});
}

TEST_F(RendererTest, HooksNeedAnEventAndReleaseTheirObjectWithTheLastEvent) {
    KZString* object = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "hook");
    // The test holds the only reference.
    ASSERT_EQ(rendererCountOf(object), 1u);
    // A hook with the retain bit but no event is refused and takes no reference; so is one with a
    // null callback.
    QYRendererAddEventHook(renderer, QYRenderEventRetainObject, recordHook, object);
    QYRendererAddEventHook(renderer, 0x3, nullptr, object);
    EXPECT_EQ(rendererCountOf(object), 1u);
    // Neither refused hook was stored, so raising every bit reaches nothing.
    QYRendererCallEventHooks(renderer, nullptr, 0xFF);
    EXPECT_TRUE(calls.empty());

    // With an event present the retain bit takes a reference: 1 becomes 2.
    QYRendererAddEventHook(renderer, QYRenderEventRetainObject | 0x3, recordHook, object);
    EXPECT_EQ(rendererCountOf(object), 2u);
    // The callback gets only the event being raised, EndFrame, not the slot's whole mask.
    QYRendererCallEventHooks(renderer, target, QYRenderEventEndFrame);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].object, object);
    EXPECT_EQ(calls[0].events, QYRenderEventEndFrame);
    // A removal naming the retain bit clears only events: the slot keeps its reference.
    QYRendererRemoveEventHook(renderer, QYRenderEventRetainObject | 0x1, recordHook, object);
    EXPECT_EQ(rendererCountOf(object), 2u);
    // A removal naming another callback matches no slot and changes nothing.
    QYRendererRemoveEventHook(renderer, 0x2, otherHook, object);
    EXPECT_EQ(rendererCountOf(object), 2u);
    // Clearing the slot's last event bit frees it and drops its reference, back to 1.
    QYRendererRemoveEventHook(renderer, 0x2, recordHook, object);
    EXPECT_EQ(rendererCountOf(object), 1u);
    // The freed slot answers no event.
    QYRendererCallEventHooks(renderer, target, 0xFF);
    EXPECT_EQ(calls.size(), 1u);

    // Hooks still in place when the renderer goes release their objects with it.
    QYRendererAddEventHook(renderer, QYRenderEventRetainObject | 0x1, recordHook, object);
    EXPECT_EQ(rendererCountOf(object), 2u);
    // TearDown releases renderer again, so the fixture's pointer takes what KZRelease returns
    // here.
    renderer = static_cast<QYRenderer*>(KZRelease(renderer));
    // Releasing the renderer dropped the reference its remaining hook held.
    EXPECT_EQ(rendererCountOf(object), 1u);
    KZRelease(object);
}

TEST_F(RendererTest, NinthHookIsRefusedWithAWarning) {
    // Identical registrations, same callback and null object, each take their own slot.
    for (int i = 0; i < QYMaxRenderEventHooks; i++)
        QYRendererAddEventHook(renderer, 0x1, recordHook, nullptr);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // With all QYMaxRenderEventHooks slots used, the next add is refused and reported as a level 2
    // warning with code 4010.
    QYRendererAddEventHook(renderer, 0x1, otherHook, nullptr);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 2u);
    EXPECT_EQ(reports[0].code, 4010u);
    EXPECT_EQ(reports[0].text, "Out of render event hooks - increase QYMaxRenderEventHooks.");
    QYRendererCallEventHooks(renderer, nullptr, 0x1);
    // Only the eight recordHook slots fire; the refused otherHook was never stored.
    EXPECT_EQ(calls.size(), 8u);
    QYRendererRemoveAllEventHooks(renderer);
    // After removing all hooks, raising the event reaches nothing and the count stays 8.
    QYRendererCallEventHooks(renderer, nullptr, 0x1);
    EXPECT_EQ(calls.size(), 8u);
}

TEST_F(RendererTest, NullRendererIsIgnoredWhereAllowed) {
    // The hook entry points and the empty frame accept a null renderer and do nothing; the getters
    // answer null and 0.
    QYRendererAddEventHook(nullptr, 0x1, recordHook, nullptr);
    QYRendererRemoveEventHook(nullptr, 0x1, recordHook, nullptr);
    QYRendererRemoveAllEventHooks(nullptr);
    QYRendererCallEventHooks(nullptr, nullptr, 0x1);
    QYRendererRenderEmptyFrame(nullptr, target);
    EXPECT_EQ(QYRendererGetDevice(nullptr), nullptr);
    EXPECT_EQ(QYRendererGetFlags(nullptr), 0u);
    // The non-null case, to show the getter does not just answer null.
    EXPECT_EQ(QYRendererGetDevice(renderer), device);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RendererTest, RendererJoinsTheDeviceAndLeavesItAtFinalize) {
    auto* second = static_cast<QYRenderer*>(QYGraphicsDeviceNewRenderer(device, 2));
    EXPECT_EQ(QYRendererGetFlags(second), 2u);
    // The fixture's renderer and this one are both in the device's list; releasing this one takes
    // it back out.
    EXPECT_EQ(device->renderers.length, 2);
    KZRelease(second);
    EXPECT_EQ(device->renderers.length, 1);
}

TEST_F(RendererTest, PrimitivesAreCountedByTypeWhileStatisticsAreOn) {
    struct Case {
        uint32_t type;
        uint32_t vertices;
        uint64_t points, lines, triangles;
    };
    // Type 4 counts vertices / 3 triangles with the remainder dropped (6 and 7 both give 2), type
    // 3 vertices - 1 lines, type 5 vertices - 2 triangles, type 1 one point per vertex, type 2
    // vertices / 2 lines (5 gives 2), and type 9 no primitive, though its draw and vertices still
    // count.
    const Case cases[] = {
        {4, 6, 0, 0, 2},
        {3, 5, 0, 4, 0},
        {5, 4, 0, 0, 2},
        {1, 7, 7, 0, 0},
        {2, 5, 0, 2, 0},
        {4, 7, 0, 0, 2},
        {9, 3, 0, 0, 0},
        // Strips too short for one primitive count none.
        {3, 0, 0, 0, 0},
        {5, 1, 0, 0, 0},
        {5, 0, 0, 0, 0},
    };
    QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsCounters);
    // Pausing does not stop CountPrimitives: every case still reads one draw call.
    QYRendererPauseStatistics(renderer, true);
    for (const Case& entry : cases) {
        SCOPED_TRACE(::testing::Message() << entry.type << " " << entry.vertices);
        // Reset before each case so counts do not add up across the table.
        QYRendererResetStatistics(renderer);
        QYRendererCountPrimitives(renderer, entry.type, entry.vertices);
        QYRendererStatistics current;
        ASSERT_TRUE(QYRendererGetStatistics(renderer, &current, nullptr, sizeof(current)));
        EXPECT_EQ(current.drawCalls, 1u);
        EXPECT_EQ(current.vertices, entry.vertices);
        EXPECT_EQ(current.points, entry.points);
        EXPECT_EQ(current.lines, entry.lines);
        EXPECT_EQ(current.triangles, entry.triangles);
    }
    QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsOff);
    QYRendererResetStatistics(renderer);
    QYRendererCountPrimitives(renderer, 4, 6);
    // Read from the field because GetStatistics answers false while statistics are off, as the
    // next test shows.
    EXPECT_EQ(renderer->currentStatistics.drawCalls, 0u);
}

TEST_F(RendererTest, StatisticsAreReadOnlyWhileOnAndNeverPastOneBlock) {
    QYRendererStatistics current;
    // A fill pattern shows which bytes each call writes.
    std::memset(&current, 0xAB, sizeof(current));
    // Off: the call answers false and writes nothing.
    EXPECT_FALSE(QYRendererGetStatistics(renderer, &current, nullptr, sizeof(current)));
    EXPECT_EQ(current.drawCalls, 0xABABABABABABABABu);

    QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsCounters);
    QYRendererCountPrimitives(renderer, 4, 3);
    // Two counters asked for: the third keeps what the caller had there.
    EXPECT_TRUE(QYRendererGetStatistics(renderer, &current, nullptr, 2 * sizeof(uint64_t)));
    EXPECT_EQ(current.drawCalls, 1u);
    EXPECT_EQ(current.vertices, 3u);
    EXPECT_EQ(current.points, 0xABABABABABABABABu);

    // Two blocks of 0xCD with one block's size passed: the byte just past the first block must
    // stay 0xCD.
    std::vector<uint8_t> large(2 * sizeof(QYRendererStatistics), 0xCD);
    QYRendererStatistics extremes;
    EXPECT_TRUE(QYRendererGetStatistics(renderer, reinterpret_cast<QYRendererStatistics*>(large.data()),
                                        &extremes, large.size() / 2));
    EXPECT_EQ(large[sizeof(QYRendererStatistics)], 0xCD);
    // With no memory statistics gathered, the local budget extreme reads -1.
    EXPECT_EQ(extremes.memory.localBudget, -1);
}

TEST_F(RendererTest, PauseCountNests) {
    // The return is the step applied, +1 to pause and -1 to resume, not the resulting count;
    // pauses nest, 2 and then back to 1.
    EXPECT_EQ(QYRendererPauseStatistics(renderer, true), 1);
    EXPECT_EQ(QYRendererPauseStatistics(renderer, true), 1);
    EXPECT_EQ(renderer->pauseCount, 2);
    EXPECT_EQ(QYRendererPauseStatistics(renderer, false), -1);
    EXPECT_EQ(renderer->pauseCount, 1);
}

TEST_F(RendererTest, FinishingAFrameResetsTheUploadCounterInEveryMode) {
    // Each of the three mode values; the upload counter returns to 0 at frame finish even with
    // statistics off.
    for (const uint32_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        QYRendererSetStatisticsEnabled(renderer, mode);
        QYGraphicsDeviceAddUploadBytes(device, 500);
        QYRendererFinishFrameStatistics(renderer);
        EXPECT_EQ(device->uploadBytes, 0u);
    }
}

TEST_F(RendererTest, CounterModeKeepsCounterMaximaAndLeavesTheReportExtremes) {
    QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsCounters);
    // Scripted video memory that counter mode leaves out of the extremes.
    QYTestGraphicsDeviceScriptVideoMemory(device, {{{10, 20}, {100, 200}}});
    // Two frames, three draws then one, each of 3 vertices of type 4, so one triangle per draw.
    for (const uint32_t draws : {3u, 1u}) {
        ASSERT_TRUE(slots()->beginFrame(renderer, target));
        for (uint32_t i = 0; i < draws; i++)
            QYRendererCountPrimitives(renderer, 4, 3);
        QYGraphicsDeviceAddUploadBytes(device, 64);
        slots()->endFrame(renderer);
    }
    QYRendererStatistics current;
    QYRendererStatistics extremes;
    ASSERT_TRUE(QYRendererGetStatistics(renderer, &current, &extremes, sizeof(current)));
    // Current holds only the last frame, 1 draw; the extremes keep the larger frame, 3 draws and 3
    // triangles.
    EXPECT_EQ(current.drawCalls, 1u);
    EXPECT_EQ(extremes.drawCalls, 3u);
    EXPECT_EQ(extremes.triangles, 3u);
    // No memory extreme moved: usage 0, budgets -1, counter 3 still all ones and no records.
    EXPECT_EQ(extremes.memory.uploadBytes, 0u);
    EXPECT_EQ(extremes.memory.localUsage, 0);
    EXPECT_EQ(extremes.memory.localBudget, -1);
    EXPECT_EQ(extremes.memory.nonLocalBudget, -1);
    // Counter 3 is kept as a minimum, as the memory test shows, so all ones is its value before
    // any frame.
    EXPECT_EQ(extremes.memory.records[0].counters[3], ~uint64_t{0});
    EXPECT_EQ(extremes.memory.recordCount, 0u);
}

TEST_F(RendererTest, MemoryModeKeepsUsageMaximaAndBudgetAndFreeMinima) {
    QYRendererSetStatisticsEnabled(renderer, QYRendererStatisticsMemory);
    // Each frame's script gives a usage pair then a budget pair, local first: usage maxima are
    // max(10, 30) = 30 and max(40, 20) = 40, budget minima min(100, 200) = 100 and min(300, 250) =
    // 250.
    QYTestGraphicsDeviceScriptVideoMemory(device, {{{10, 40}, {100, 300}}, {{30, 20}, {200, 250}}});
    const QYGraphicsMemoryStatistics first{"Heap", "H", {5, 50, 7, 900, 2}};
    const QYGraphicsMemoryStatistics second{"Heap", "H", {4, 60, 6, 1000, 3}};
    QYTestGraphicsDeviceScriptStatistics(device, {first});
    // Finishing a frame resets the device's upload counter, so the second frame reports 300, not
    // 1000, and the upload extreme keeps the larger 700.
    QYGraphicsDeviceAddUploadBytes(device, 700);
    QYRendererFinishFrameStatistics(renderer);
    // The second frame has two records, so recordCount becomes 2.
    QYTestGraphicsDeviceScriptStatistics(device, {second, second});
    QYGraphicsDeviceAddUploadBytes(device, 300);
    QYRendererFinishFrameStatistics(renderer);

    const QYGraphicsMemoryReport& extremes = renderer->extremeStatistics.memory;
    EXPECT_EQ(extremes.uploadBytes, 700u);
    EXPECT_EQ(extremes.localUsage, 30);
    EXPECT_EQ(extremes.nonLocalUsage, 40);
    EXPECT_EQ(extremes.localBudget, 100);
    EXPECT_EQ(extremes.nonLocalBudget, 250);
    EXPECT_EQ(extremes.recordCount, 2u);
    EXPECT_STREQ(extremes.records[0].name, "Heap");
    EXPECT_STREQ(extremes.records[0].shortName, "H");
    // Per counter: max(5, 4) = 5, max(50, 60) = 60, max(7, 6) = 7, min(900, 1000) = 900 and max(2,
    // 3) = 3; counter 3 is the one kept as a minimum.
    const uint64_t expected[5] = {5, 60, 7, 900, 3};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(extremes.records[0].counters[k], expected[k]) << "counter " << k;
    // Record 1 appears only in the second frame, so its minimum is that frame's 1000.
    EXPECT_EQ(extremes.records[1].counters[3], 1000u);
    EXPECT_EQ(renderer->currentStatistics.memory.uploadBytes, 300u);
}

TEST_F(RendererTest, ReadBackCopiesTheGPUCopyIntoTheStorage) {
    auto* texture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
    // Locked for writing before the format and storage are set and mapped.
    QYGraphicsResourceLockForWriting(&texture->base);
    // 0 means the format and size were accepted.
    ASSERT_EQ(QYTextureSetFormatAndSize(texture, QYPixelFormatX8, 4, 4, 0), 0u);
    const QYTextureMap map = QYTextureMapImage(texture, 0);
    ASSERT_NE(map.data, nullptr);
    // 16 bytes, one per pixel of the 4 by 4 image, holding 0 to 15.
    for (uint32_t i = 0; i < 16; i++)
        map.data[i] = static_cast<uint8_t>(i);
    // Unlocking uploads the image to the device copy as one level.
    QYGraphicsResourceUnlock(&texture->base);
    ASSERT_EQ(QYTestGraphicsTextureGetUpload(texture).levels.size(), 1u);
    // Overwriting the storage means only the read-back can bring 0 to 15 back.
    std::memset(map.data, 0xEE, 16);
    slots()->readBackTexture(renderer, texture);
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(map.data[i], i) << "byte " << i;
    // A null texture is accepted.
    slots()->readBackTexture(renderer, nullptr);
    KZRelease(texture);
}

TEST_F(RendererTest, ReservedSlotsAnswerNothing) {
    EXPECT_FALSE(slots()->reservedQuery(renderer));
    slots()->reservedOperation(renderer);
    // The reserved operation traces nothing.
    EXPECT_TRUE(steps().empty());
}

} // namespace
