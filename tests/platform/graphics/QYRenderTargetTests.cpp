// Render targets on the recording device: the size protocol and its scale rules, the visible
// rectangle, the size and pitch getters, attachment textures resized under their own locks, the
// attachment setters and getters, and the follower sync.
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYRenderCamera.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Reads the retain count from the object's count word, masking off the other bits, so tests can
// see which setters and getters retain a texture.
uint32_t renderTargetCountOf(void* object) {
    return static_cast<KZObject*>(object)->countWord & KZObjectCountMask;
}

// Each test gets a fresh recording device and one target. TearDown releases the target before the
// device that created it.
class RenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        target = newTarget();
    }
    void TearDown() override {
        KZRelease(target);
        KZRelease(device);
    }
    // The device returns an untyped pointer. The caller owns the reference and must release it, as
    // TearDown does for target.
    QYRenderTarget* newTarget() {
        return static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
    }
    QYTexture* newTexture() { return static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0)); }
    // Wraps the out-parameter getter so assertions can read a returned rectangle.
    QYCameraRect visible() {
        QYCameraRect rect{};
        QYRenderCameraGetVisibleRect(&rect, target);
        return rect;
    }
    QYGraphicsDevice* device = nullptr;
    QYRenderTarget* target = nullptr;
};

// A new target starts with vertical sync 1, clear depth 1, transparent clear alpha, and scale 0
// until the first SetSize. It is unlocked and has no attachments or flags set.
TEST_F(RenderTargetTest, NewTargetHasTheDefaults) {
    ASSERT_TRUE(KZIsKindOfClass(target, QYRenderTargetClass()));
    EXPECT_TRUE(KZIsKindOfClass(target, QYTestGraphicsRenderTargetClass()));
    EXPECT_EQ(target->verticalSync, 1u);
    EXPECT_EQ(target->clearDepth, 1.0f);
    EXPECT_EQ(target->clearColor[3], 0.0f);
    EXPECT_EQ(target->clearStencil, 0u);
    EXPECT_EQ(target->scale, 0.0f);
    EXPECT_EQ(target->width, 0u);
    EXPECT_EQ(target->colorTexture, nullptr);
    EXPECT_FALSE(target->followsSize || target->followsAttachments || target->flipped ||
                 target->visibleRectSet || target->cube);
    EXPECT_EQ(target->base.lockWord, QYGraphicsResourceUnlocked);
}

// SetSize rebuilds and restamps only when width, height or scale differ from what is stored. The
// first call stamps a nonzero value and leaves the target unlocked again. Repeating 1280x720 at
// 1.0 changes nothing, while changing only the scale to 1.5 builds a second time. The trace line
// shows the backend saw the pixel size and scale.
TEST_F(RenderTargetTest, SetSizeActsOnlyOnADifferenceAndStampsIt) {
    QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    const uint64_t first = target->base.updateStamp;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(target->base.lockWord, QYGraphicsResourceUnlocked);
    EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(target), 1u);
    EXPECT_NE(QYTestGraphicsDeviceGetTrace(device).find("QYTestGraphicsRenderTarget build 1280x720 scale=1"),
              std::string::npos);

    QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    EXPECT_EQ(target->base.updateStamp, first);
    EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(target), 1u);

    QYRenderTargetSetSize(target, 1280, 720, 1.5f);
    EXPECT_GT(target->base.updateStamp, first);
    EXPECT_EQ(target->scale, 1.5f);
    EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(target), 2u);

    // A null target is ignored without crashing.
    QYRenderTargetSetSize(nullptr, 1, 1, 1.0f);
}

// A scale of 0 stores the device's default, so the same call differs again next time.
TEST_F(RenderTargetTest, ScaleAtOrBelowEpsilonTakesTheDeviceDefault) {
    QYGraphicsDeviceSetDefaultScale(device, 2.0f);
    QYRenderTargetSetSize(target, 400, 300, 0.0f);
    EXPECT_EQ(target->scale, 2.0f);
    const uint64_t first = target->base.updateStamp;
    QYRenderTargetSetSize(target, 400, 300, 0.0f);
    // The requested 0 compares unequal to the stored 2.0, so the build count reaches 2.
    EXPECT_GT(target->base.updateStamp, first);
    EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(target), 2u);

    // The three cases are exactly float epsilon, a negative scale and NaN, and each resolves to
    // the device default. The NaN case shows the check rejects anything not strictly above
    // epsilon, because a plain "<= epsilon" test would be false for NaN.
    for (float scale : {1.1920929e-7f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        target->scale = 9.0f;
        // ApplySize is called directly, so the scale is resolved even though the size is
        // unchanged. Presetting 9 proves the default was written rather than left in place.
        QYRenderTargetApplySize(target, 400, 300, scale);
        EXPECT_EQ(target->scale, 2.0f) << scale;
    }
    // 1.2e-7 is just above epsilon, so it is kept as given.
    QYRenderTargetApplySize(target, 400, 300, 1.2e-7f);
    EXPECT_EQ(target->scale, 1.2e-7f);
}

// With no rectangle set, the visible rectangle covers the full pixel size: 800x600 even at scale
// 2, not points. A set rectangle is returned as stored. A rectangle with zero width, a height at
// epsilon, or a negative width counts as empty: it clears the flag, zeroes the stored rectangle
// and falls back to the full size.
TEST_F(RenderTargetTest, VisibleRectangleIsStoredOrCleared) {
    QYRenderTargetSetSize(target, 800, 600, 2.0f);
    QYCameraRect rect = visible();
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.width, 800.0f);
    EXPECT_EQ(rect.height, 600.0f);

    const QYCameraRect part{10.0f, 20.0f, 300.0f, 200.0f};
    QYRenderCameraSetVisibleRect(target, &part);
    rect = visible();
    EXPECT_EQ(rect.x, 10.0f);
    EXPECT_EQ(rect.y, 20.0f);
    EXPECT_EQ(rect.width, 300.0f);
    EXPECT_EQ(rect.height, 200.0f);

    for (const QYCameraRect& empty :
         {QYCameraRect{5, 5, 0, 100}, QYCameraRect{5, 5, 100, 1.1920929e-7f}, QYCameraRect{5, 5, -4, 100}}) {
        // The rectangle is set again before each empty case, so every case clears a rectangle that
        // was really set.
        QYRenderCameraSetVisibleRect(target, &part);
        QYRenderCameraSetVisibleRect(target, &empty);
        EXPECT_FALSE(target->visibleRectSet);
        EXPECT_EQ(target->visibleRect.x, 0.0f);
        rect = visible();
        EXPECT_EQ(rect.x, 0.0f);
        EXPECT_EQ(rect.width, 800.0f);
        EXPECT_EQ(rect.height, 600.0f);
    }
}

// Unlike the visible rectangle, the viewport is in points: 1280/2 = 640 and 720/2 = 360.
TEST_F(RenderTargetTest, ViewportIsInPoints) {
    QYRenderTargetSetSize(target, 1280, 720, 2.0f);
    QYCameraRect viewport{};
    QYRenderCameraGetViewport(&viewport, target);
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.width, 640.0f);
    EXPECT_EQ(viewport.height, 360.0f);
}

// The expected values are computed in double and then narrowed, so a getter that divided in float
// could round differently and fail. Point size is 1000/3 and 333/3 = 111. Pixel pitch is 1/1000 =
// 0.001. Point pitch is 1/3/1000.
TEST_F(RenderTargetTest, SizesAndPitchesInDoublePrecision) {
    QYRenderTargetSetSize(target, 1000, 333, 3.0f);
    Vector2 v = QYRenderTargetGetPixelSize(target);
    EXPECT_EQ(v.x, 1000.0f);
    EXPECT_EQ(v.y, 333.0f);
    v = QYRenderTargetGetSize(target);
    EXPECT_EQ(v.x, static_cast<float>(1000.0 / 3.0));
    EXPECT_EQ(v.y, 111.0f);
    v = QYRenderTargetGetPixelPitch(target);
    EXPECT_EQ(v.x, 0.001f);
    EXPECT_EQ(v.y, static_cast<float>(1.0 / 333.0));
    v = QYRenderTargetGetPointPitch(target);
    EXPECT_EQ(v.x, static_cast<float>(1.0 / 3.0 / 1000.0));
    EXPECT_EQ(QYRenderTargetGetScale(target), 3.0f);

    // A zero width gives an infinite x pitch, since the division is unguarded. Height 50 still
    // gives 1/50 = 0.02.
    QYRenderTargetSetSize(target, 0, 50, 1.0f);
    v = QYRenderTargetGetPixelPitch(target);
    EXPECT_TRUE(std::isinf(v.x));
    EXPECT_EQ(v.y, 0.02f);
}

// The longer side maps to 1 and the shorter to short/long. For example, 200x100 gives (1, 0.5) and
// 300x100 gives (1, 1/3).
TEST_F(RenderTargetTest, AspectScaleShortensTheShorterSide) {
    const struct {
        uint32_t width, height;
        float x, y;
    } cases[] = {
        {100, 100, 1.0f, 1.0f}, {200, 100, 1.0f, 0.5f}, {100, 200, 0.5f, 1.0f}, {300, 100, 1.0f, 1.0f / 3}};
    for (const auto& c : cases) {
        QYRenderTargetSetSize(target, c.width, c.height, 1.0f);
        const Vector2 aspect = QYRenderTargetGetAspectScale(target);
        EXPECT_FLOAT_EQ(aspect.x, c.x) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(aspect.y, c.y) << c.width << "x" << c.height;
    }
}

// On a null target, sizes answer 0, while pitches, the aspect scale and the scale all answer 1.
TEST_F(RenderTargetTest, NullTargetGettersAnswerDefaults) {
    const struct {
        Vector2 (*getter)(QYRenderTarget*);
        float value;
    } getters[] = {{QYRenderTargetGetPixelSize, 0.0f},
                   {QYRenderTargetGetSize, 0.0f},
                   {QYRenderTargetGetPixelPitch, 1.0f},
                   {QYRenderTargetGetPointPitch, 1.0f},
                   {QYRenderTargetGetAspectScale, 1.0f}};
    for (const auto& g : getters) {
        const Vector2 v = g.getter(nullptr);
        EXPECT_EQ(v.x, g.value);
        EXPECT_EQ(v.y, g.value);
    }
    EXPECT_EQ(QYRenderTargetGetScale(nullptr), 1.0f);
}

// Each attachment gets the private format at the pixel size under its own lock, a new stamp,
// the target's flipped flag and its own sampler mode and storage flags back.
TEST_F(RenderTargetTest, ResizeGivesAttachmentsThePrivateFormat) {
    constexpr uint32_t flags = uint32_t{QYTextureLinearMin} | QYTextureStorageNoPadding;
    QYTexture* color = newTexture();
    QYTexture* depth = newTexture();
    // The texture is locked only around its format change, so the resize below finds it unlocked
    // and must leave it so.
    QYGraphicsResourceLock(&color->base, true);
    QYTextureSetFormatAndSize(color, QYPixelFormatRGBA8, 4, 4, flags);
    QYGraphicsResourceUnlock(&color->base);
    QYRenderTargetSetColorTexture(target, QYAttachmentFormatRGBA8, color);
    QYRenderTargetSetDepthTexture(target, QYAttachmentFormatDepth32f, depth);
    // The stamps are captured after attaching, so any increase below comes from SetSize.
    const uint64_t colorStamp = color->base.updateStamp;
    const uint64_t depthStamp = depth->base.updateStamp;

    target->flipped = true;
    // Flipped is set directly, without a setter, to check that the resize copies it to each
    // attachment.
    QYRenderTargetSetSize(target, 320, 200, 1.0f);
    for (QYTexture* texture : {color, depth}) {
        EXPECT_EQ(texture->pixelFormat, QYPixelFormatPrivate);
        EXPECT_EQ(texture->type, 1);
        EXPECT_EQ(texture->width, 320u);
        EXPECT_EQ(texture->height, 200u);
        EXPECT_TRUE(texture->flipped);
        EXPECT_EQ(texture->base.lockWord, QYGraphicsResourceUnlocked);
    }
    EXPECT_GT(color->base.updateStamp, colorStamp);
    EXPECT_GT(depth->base.updateStamp, depthStamp);
    // Only color had flags of its own, and the resize keeps them despite replacing the format.
    EXPECT_EQ(color->flags, flags);

    // The cube path sets the cube flag and gives attachments type 2 with six layers at the new
    // size.
    QYRenderTargetApplyCubeSize(target, 64, 64, 1.0f);
    EXPECT_TRUE(target->cube);
    EXPECT_EQ(color->type, 2);
    EXPECT_EQ(color->layerCount, 6u);
    EXPECT_EQ(color->width, 64u);
    KZRelease(color);
    KZRelease(depth);
}

// Setting a texture retains it once and resizes it to the target's pixel size in the private
// format. Setting the same texture again adds no retain. Replacing it releases the old one, so
// first drops from 2 to 1 and second rises to 2.
TEST_F(RenderTargetTest, AttachmentSettersSwapRetainedTextures) {
    QYRenderTargetSetSize(target, 50, 40, 1.0f);
    QYTexture* first = newTexture();
    QYTexture* second = newTexture();
    QYRenderTargetSetStencilTexture(target, QYAttachmentFormatStencil8, first);
    EXPECT_EQ(renderTargetCountOf(first), 2u);
    EXPECT_EQ(target->stencilFormat, QYAttachmentFormatStencil8);
    EXPECT_EQ(first->width, 50u);
    EXPECT_EQ(first->pixelFormat, QYPixelFormatPrivate);

    QYRenderTargetSetStencilTexture(target, QYAttachmentFormatStencil8, first);
    EXPECT_EQ(renderTargetCountOf(first), 2u);
    QYRenderTargetSetStencilTexture(target, QYAttachmentFormatDepth24Stencil8, second);
    EXPECT_EQ(renderTargetCountOf(first), 1u);
    EXPECT_EQ(renderTargetCountOf(second), 2u);

    // The getter returns a retained and autoreleased reference: the count is 3 inside the pool and
    // back to 2 after the pop.
    KZPushAutoreleasePool();
    EXPECT_EQ(QYRenderTargetGetStencilTexture(target), second);
    EXPECT_EQ(renderTargetCountOf(second), 3u);
    EXPECT_EQ(QYRenderTargetGetColorTexture(target), nullptr);
    EXPECT_EQ(QYRenderTargetGetDepthTexture(target), nullptr);
    KZPopAutoreleasePool();
    EXPECT_EQ(renderTargetCountOf(second), 2u);

    // The window controller's form: formats alone, with no texture.
    QYRenderTargetSetColorTexture(target, QYAttachmentFormatRGBA8, nullptr);
    // Passing a null texture releases the one held, leaving second with only the test's own
    // reference.
    QYRenderTargetSetStencilTexture(target, QYAttachmentFormatNone, nullptr);
    EXPECT_EQ(target->colorFormat, QYAttachmentFormatRGBA8);
    EXPECT_EQ(target->stencilTexture, nullptr);
    EXPECT_EQ(renderTargetCountOf(second), 1u);
    KZRelease(first);
    KZRelease(second);
}

// These setters only store values: the update stamp stays 0, because nothing is rebuilt.
TEST_F(RenderTargetTest, PlainSettersStore) {
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    QYRenderTargetSetClearValues(target, color, 0.5f, 7);
    QYRenderTargetSetMultisampleLevel(target, 2);
    QYRenderTargetSetVerticalSync(target, 0);
    QYRenderTargetSetCube(target, true);
    QYRenderTargetSetFollowsSize(target, true);
    QYRenderTargetSetFollowsAttachments(target, true);
    EXPECT_EQ(target->clearColor[2], 0.3f);
    EXPECT_EQ(target->clearDepth, 0.5f);
    EXPECT_EQ(target->clearStencil, 7u);
    EXPECT_EQ(target->multisampleLevel, 2u);
    EXPECT_EQ(target->verticalSync, 0u);
    EXPECT_TRUE(target->cube && target->followsSize && target->followsAttachments);
    EXPECT_EQ(target->base.updateStamp, 0u);
}

// Other is 640x480 at scale 2, with RGBA16f color and Depth32f depth formats, no textures, and
// multisample level 3. Target is 10x10 at scale 1, so every followed value visibly differs.
class RenderTargetSyncTest : public RenderTargetTest {
protected:
    void SetUp() override {
        RenderTargetTest::SetUp();
        other = newTarget();
        QYRenderTargetSetSize(other, 640, 480, 2.0f);
        QYRenderTargetSetColorTexture(other, QYAttachmentFormatRGBA16f, nullptr);
        QYRenderTargetSetDepthTexture(other, QYAttachmentFormatDepth32f, nullptr);
        QYRenderTargetSetMultisampleLevel(other, 3);
        QYRenderTargetSetSize(target, 10, 10, 1.0f);
    }
    void TearDown() override {
        KZRelease(other);
        RenderTargetTest::TearDown();
    }
    QYRenderTarget* other = nullptr;
};

// With neither follow flag set, sync copies nothing and does not restamp. FollowsSize copies
// width, height and scale only, then restamps and unlocks. FollowsAttachments copies formats and
// multisample level but not size, so width stays 640 even after other grows to 1000.
TEST_F(RenderTargetSyncTest, FollowFlagsChooseWhatIsCopied) {
    const uint64_t stamp = target->base.updateStamp;
    QYRenderTargetSyncWith(target, other);
    EXPECT_EQ(target->width, 10u);
    EXPECT_EQ(target->colorFormat, 0u);
    EXPECT_EQ(target->base.updateStamp, stamp);

    QYRenderTargetSetFollowsSize(target, true);
    QYRenderTargetSyncWith(target, other);
    EXPECT_EQ(target->width, 640u);
    EXPECT_EQ(target->height, 480u);
    EXPECT_EQ(target->scale, 2.0f);
    EXPECT_EQ(target->colorFormat, 0u);
    EXPECT_EQ(target->multisampleLevel, 0u);
    EXPECT_GT(target->base.updateStamp, stamp);
    EXPECT_EQ(target->base.lockWord, QYGraphicsResourceUnlocked);

    QYRenderTargetSetFollowsSize(target, false);
    QYRenderTargetSetFollowsAttachments(target, true);
    QYTexture* depth = newTexture();
    // Format 0 is overwritten by other's Depth32f on sync. The attached texture is resized at the
    // target's own 640, not other's 1000.
    QYRenderTargetSetDepthTexture(target, 0, depth);
    QYRenderTargetSetSize(other, 1000, 1000, 1.0f);
    QYRenderTargetSyncWith(target, other);
    EXPECT_EQ(target->width, 640u);
    EXPECT_EQ(target->colorFormat, QYAttachmentFormatRGBA16f);
    EXPECT_EQ(target->depthFormat, QYAttachmentFormatDepth32f);
    EXPECT_EQ(target->multisampleLevel, 3u);
    EXPECT_EQ(depth->width, 640u);
    EXPECT_EQ(depth->pixelFormat, QYPixelFormatPrivate);
    KZRelease(depth);
}

// A second sync with nothing changed leaves the stamp alone. A differing vertical sync on other
// forces a rebuild, yet the target keeps its own value of 1.
TEST_F(RenderTargetSyncTest, VerticalSyncIsComparedButNotCopied) {
    QYRenderTargetSetFollowsSize(target, true);
    QYRenderTargetSyncWith(target, other);
    const uint64_t stamp = target->base.updateStamp;
    QYRenderTargetSyncWith(target, other);
    EXPECT_EQ(target->base.updateStamp, stamp);

    QYRenderTargetSetVerticalSync(other, 0);
    QYRenderTargetSyncWith(target, other);
    EXPECT_GT(target->base.updateStamp, stamp);
    EXPECT_EQ(target->verticalSync, 1u);
}

// A null on either side, or syncing a target with itself, leaves size and stamp untouched even
// with followsSize set.
TEST_F(RenderTargetSyncTest, NullOrSameTargetDoesNothing) {
    QYRenderTargetSetFollowsSize(target, true);
    const uint64_t stamp = target->base.updateStamp;
    QYRenderTargetSyncWith(target, nullptr);
    QYRenderTargetSyncWith(nullptr, other);
    QYRenderTargetSyncWith(target, target);
    EXPECT_EQ(target->base.updateStamp, stamp);
    EXPECT_EQ(target->width, 10u);
}

// Under the budget-tracking profile a new target carries the deferred-commit flag. SetSize then
// only restamps, and the build happens at Commit, which records the update stamp it built as the
// commit stamp.
TEST_F(RenderTargetTest, DeferredCommitBuildsAtTheNextCommit) {
    QYTestGraphicsProfile profile;
    profile.deviceFlags = QYGraphicsDeviceBudgetTracking;
    // The profile is switched after the fixture's target exists, so only the target created next
    // is checked for the flag.
    QYTestGraphicsDeviceSetProfile(device, profile);
    QYRenderTarget* deferred = newTarget();
    EXPECT_NE(deferred->base.flags & QYGraphicsResourceDeferredCommit, 0u);
    QYRenderTargetSetSize(deferred, 64, 32, 1.0f);
    EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(deferred), 0u);
    QYGraphicsResourceCommit(&deferred->base);
    EXPECT_EQ(QYTestGraphicsRenderTargetGetBuildCount(deferred), 1u);
    EXPECT_EQ(deferred->base.commitStamp, deferred->base.updateStamp);
    KZRelease(deferred);
}

} // namespace
