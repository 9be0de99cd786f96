// Render cameras: a render target's orthographic camera (matrices, frustum planes, screen to
// world), the null camera's answers, a scripted camera for the perspective and
// orthographic-with-perspective paths, the matrix builders and the viewport projections.
#include "platform/QYMatrix.h"
#include "platform/QYRay.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderCamera.h"
#include "platform/graphics/QYRenderTarget.h"
#include "runtime/KZClass.h"
#include "runtime/KZEnum.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Returns the identity by value, so each call gives a fresh matrix; the fixture resets both
// scripted matrices to it, and tests compare whole matrices against it element by element.
Matrix4 identity() {
    Matrix4 m{};
    QYMatrix4SetIdentity(&m);
    return m;
}

// Compares a plane's four coefficients. The normal parts use a fixed 1e-6, while the offset adds a
// tolerance in proportion to its size, because floats near 65535 are spaced about 0.004 apart and
// could never meet 1e-6 alone.
void expectPlane(const Vector4& plane, float a, float b, float c, float d) {
    EXPECT_NEAR(plane.x, a, 1e-6f);
    EXPECT_NEAR(plane.y, b, 1e-6f);
    EXPECT_NEAR(plane.z, c, 1e-6f);
    EXPECT_NEAR(plane.w, d, std::fabs(d) * 1e-6f + 1e-6f);
}

// A camera whose every answer a test sets.
struct ScriptedCamera {
    // Kept first so the runtime object header sits at the start of the block that KZAlloc sizes
    // from sizeof(ScriptedCamera), letting one pointer serve both as the object and as this
    // struct.
    KZObject header;
    Matrix4 projection;
    Matrix4 view;
    // Answered as the projection type. Tests store QYProjection values here, and also 4, which the
    // conversions refuse.
    uint32_t type;
    // The depth convention the tests pair with their projection builders: 0 for the 0..1 depth
    // range, 1 for −1..1.
    uint32_t mode;
    // Answered as the near and far distances; the ray tests show a negative near moving the ray
    // origin behind the eye.
    float nearZ;
    float farZ;
};

// Turns the untyped camera pointer that every interface slot receives back into the struct; this
// holds only for objects of scriptedCameraClass.
ScriptedCamera* scripted(void* camera) {
    return static_cast<ScriptedCamera*>(camera);
}

void installScriptedCamera(KZClass* cls) {
    // A fresh QYRenderCamera interface is filled slot by slot as a QYRenderCameraInterface table.
    // Every slot except the two rectangles answers straight from the object's fields, so a test
    // steers the camera just by writing those fields.
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderCamera());
    auto* slots = reinterpret_cast<QYRenderCameraInterface*>(interface);
    slots->projectionType = [](void* camera) { return scripted(camera)->type; };
    slots->depthRangeMode = [](void* camera) { return scripted(camera)->mode; };
    slots->nearDistance = [](void* camera) { return scripted(camera)->nearZ; };
    slots->farDistance = [](void* camera) { return scripted(camera)->farZ; };
    slots->projectionMatrix = [](Matrix4* out, void* camera) {
        *out = scripted(camera)->projection;
        return out;
    };
    slots->viewMatrix = [](Matrix4* out, void* camera) {
        *out = scripted(camera)->view;
        return out;
    };
    // The viewport and the visible rectangle are both fixed at the unit rectangle, whatever else
    // the camera holds.
    slots->viewport = [](QYCameraRect* out, void*) {
        *out = {0.0f, 0.0f, 1.0f, 1.0f};
        return out;
    };
    slots->visibleRect = [](QYCameraRect* out, void*) {
        *out = {0.0f, 0.0f, 1.0f, 1.0f};
        return out;
    };
    // Setting the visible rectangle is accepted and dropped, so visibleRect keeps answering the
    // unit rectangle.
    slots->setVisibleRect = [](void*, const QYCameraRect*) {};
    KZInstallInterface(cls, interface);
    // Once the interface is installed on the class, this function's own reference is no longer
    // needed and is released.
    KZRelease(interface);
}

KZClass* scriptedCameraClass() {
    // Both statics live for the whole run, so KZGetLazyClass builds the class on first use and
    // later calls answer that same class. The definition names KZObjectClass as parent, gives
    // sizeof(ScriptedCamera) as the instance size and ends with installScriptedCamera.
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "RenderCameraTestsCamera", KZObjectClass, sizeof(ScriptedCamera), 0, nullptr, nullptr,
        installScriptedCamera};
    return KZGetLazyClass(&lazy, definition);
}

// A view from a viewer at eye looking at the origin.
Matrix4 lookAtView(Vector3 eye) {
    const Vector3 target{0.0f, 0.0f, 0.0f};
    const Vector3 up{0.0f, 1.0f, 0.0f};
    Matrix4 viewer{};
    Matrix4 view{};
    // FromLookAt places the viewer in the world with +y up. Its inverse is the world-to-view
    // transform the cameras answer, and a failed inversion fails the calling test.
    QYMatrix4FromLookAt(&viewer, &eye, &target, &up);
    EXPECT_TRUE(QYMatrix4Invert(&viewer, &view));
    return view;
}

class RenderCameraTest : public ::testing::Test {
protected:
    // Every test gets its own recording device, a render target made by that device, and a
    // scripted camera whose two matrices start as identities.
    void SetUp() override {
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        target = static_cast<QYRenderTarget*>(QYGraphicsDeviceNewRenderTarget(device));
        camera = static_cast<ScriptedCamera*>(KZAlloc(scriptedCameraClass(), 0));
        camera->projection = identity();
        camera->view = identity();
    }
    // Releases run in the reverse order of creation, so the target made by the device goes before
    // the device.
    void TearDown() override {
        KZRelease(camera);
        KZRelease(target);
        KZRelease(device);
    }
    QYGraphicsDevice* device = nullptr;
    QYRenderTarget* target = nullptr;
    ScriptedCamera* camera = nullptr;
};

TEST_F(RenderCameraTest, TargetCameraIsOrthographicOverItsPoints) {
    QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    Matrix4 p{};
    QYRenderCameraGetProjectionMatrix(&p, target);
    Matrix4 expected{};
    // Scales of 2/1280 = 0.0015625 and 2/720 = 0.0027778 fit the points into −1..1, and elements
    // 12 and 13 shift by −1 so that point 0 lands on −1.
    expected.m[0] = 0.0015625f;
    expected.m[5] = 0.0027777778f;
    // Depth over near −65535 and far 65535 in the 0..1 convention: the scale is −1/131070 and the
    // offset 0.5. View z = 65535 gives −0.5 + 0.5 = 0, and z = −65535 gives 1, the same numbers
    // the builder test gets below.
    expected.m[10] = -7.6295109e-6f;
    expected.m[12] = -1.0f;
    expected.m[13] = -1.0f;
    expected.m[14] = 0.5f;
    expected.m[15] = 1.0f;
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(p.m[i], expected.m[i]) << "element " << i;

    Matrix4 view{};
    QYRenderCameraGetViewMatrix(&view, target);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(view.m[i], identity().m[i]);
    // The target is orthographic with an identity view, and its near and far are the ±65535 used
    // in the depth terms above.
    EXPECT_EQ(QYRenderCameraGetProjectionType(target), QYProjectionOrthographic);
    EXPECT_EQ(QYRenderCameraGetNear(target), -65535.0f);
    EXPECT_EQ(QYRenderCameraGetFar(target), 65535.0f);

    Vector4 planes[6];
    QYRenderCameraGetFrustumPlanes(planes, target);
    // Planes come in the order left, right, bottom, top, near, far, with normals pointing inward
    // and offsets in points: x ≥ 0, x ≤ 1280, y ≥ 0, y ≤ 720, then the near plane at view z =
    // 65535 and the far plane at −65535.
    expectPlane(planes[0], 1, 0, 0, 0);
    expectPlane(planes[1], -1, 0, 0, 1280);
    expectPlane(planes[2], 0, 1, 0, 0);
    expectPlane(planes[3], 0, -1, 0, 720);
    expectPlane(planes[4], 0, 0, -1, 65535);
    expectPlane(planes[5], 0, 0, 1, 65535);
}

TEST_F(RenderCameraTest, TargetCameraTakesTheDeviceDepthRangeMode) {
    // Mode 1 is the −1..1 depth convention. It is set on the device and read back through the
    // target.
    device->depthRangeMode = 1;
    QYRenderTargetSetSize(target, 200, 100, 1.0f);
    EXPECT_EQ(QYRenderCameraGetDepthRangeMode(target), 1u);
    Matrix4 p{};
    QYRenderCameraGetProjectionMatrix(&p, target);
    // In −1..1 the depth scale is 2 / (65535 − (−65535)) = 2/131070, and the offset −(far + near)
    // / (far − near) is 0 for this symmetric range.
    EXPECT_FLOAT_EQ(p.m[10], 2.0f / 131070.0f);
    EXPECT_FLOAT_EQ(p.m[14], 0.0f);
}

TEST_F(RenderCameraTest, ScreenCentreOfTargetIsTheMiddleOfItsPoints) {
    QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    Vector2 world{};
    // Screen points run from −1 to 1 across the target, so (0, 0) is the middle of the 1280 × 720
    // points.
    ASSERT_TRUE(QYRenderCameraScreenToWorldPoint(target, {0.0f, 0.0f}, &world));
    EXPECT_FLOAT_EQ(world.x, 640.0f);
    EXPECT_FLOAT_EQ(world.y, 360.0f);
    // Screen y runs upward, so (−1, 1) is the top-left corner, which is world (0, 720).
    ASSERT_TRUE(QYRenderCameraScreenToWorldPoint(target, {-1.0f, 1.0f}, &world));
    EXPECT_FLOAT_EQ(world.x, 0.0f);
    EXPECT_FLOAT_EQ(world.y, 720.0f);

    // At scale 2 the same 1280 × 720 target covers 640 × 360 points, so its middle moves to (320,
    // 180).
    QYRenderTargetSetSize(target, 1280, 720, 2.0f);
    ASSERT_TRUE(QYRenderCameraScreenToWorldPoint(target, {0.0f, 0.0f}, &world));
    EXPECT_FLOAT_EQ(world.x, 320.0f);
    EXPECT_FLOAT_EQ(world.y, 180.0f);
}

TEST_F(RenderCameraTest, TargetRayStartsOnTheFarSideOfTheEye) {
    QYRenderTargetSetSize(target, 1280, 720, 1.0f);
    Ray3 ray{};
    ASSERT_TRUE(QYRenderCameraScreenToWorldRay(target, {0.0f, 0.0f}, &ray));
    EXPECT_FLOAT_EQ(ray.originX, 640.0f);
    EXPECT_FLOAT_EQ(ray.originY, 360.0f);
    // The ray starts on the near plane, which for near −65535 lies at z = 65535 in front of all
    // content, and it runs toward −z.
    EXPECT_FLOAT_EQ(ray.originZ, 65535.0f);
    EXPECT_EQ(ray.directionX, 0.0f);
    EXPECT_EQ(ray.directionY, 0.0f);
    EXPECT_EQ(ray.directionZ, -1.0f);

    float x = 0.0f;
    float y = 0.0f;
    // World x 1280 is the right edge and y 0 is the bottom, so the point lands at screen (1, −1).
    ASSERT_TRUE(QYRenderCameraWorldToScreen(target, 1280.0f, 0.0f, 0.0f, &x, &y));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
}

TEST_F(RenderCameraTest, NullCameraAnswersDefaults) {
    // Without a camera, every query answers a fixed default: type 0, mode 0, near 0 and far 1.
    EXPECT_EQ(QYRenderCameraGetProjectionType(nullptr), 0u);
    EXPECT_EQ(QYRenderCameraGetDepthRangeMode(nullptr), 0u);
    EXPECT_EQ(QYRenderCameraGetNear(nullptr), 0.0f);
    EXPECT_EQ(QYRenderCameraGetFar(nullptr), 1.0f);
    Matrix4 m{};
    // Element 3 is spoiled first so that the identity check proves the call wrote every element;
    // the call also returns its output pointer.
    m.m[3] = 5.0f;
    EXPECT_EQ(QYRenderCameraGetProjectionMatrix(&m, nullptr), &m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m.m[i], identity().m[i]);
    m.m[3] = 5.0f;
    QYRenderCameraGetViewMatrix(&m, nullptr);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m.m[i], identity().m[i]);
    // The null viewport covers the whole −1..1 screen, while the null visible rectangle is a 640 ×
    // 480 area at the origin.
    QYCameraRect rect{};
    QYRenderCameraGetViewport(&rect, nullptr);
    EXPECT_EQ(rect.x, -1.0f);
    EXPECT_EQ(rect.y, -1.0f);
    EXPECT_EQ(rect.width, 2.0f);
    EXPECT_EQ(rect.height, 2.0f);
    QYRenderCameraGetVisibleRect(&rect, nullptr);
    EXPECT_EQ(rect.x, 0.0f);
    EXPECT_EQ(rect.y, 0.0f);
    EXPECT_EQ(rect.width, 640.0f);
    EXPECT_EQ(rect.height, 480.0f);
    QYRenderCameraSetVisibleRect(nullptr, &rect);

    // The outputs are preset so that a false answer is seen to leave them untouched.
    Vector2 point{7.0f, 8.0f};
    EXPECT_FALSE(QYRenderCameraScreenToWorldPoint(nullptr, {0.0f, 0.0f}, &point));
    EXPECT_EQ(point.x, 7.0f);
    Ray3 ray{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(QYRenderCameraScreenToWorldRay(nullptr, {0.0f, 0.0f}, &ray));
    EXPECT_EQ(ray.originX, 1.0f);

    // The null view ray starts at the origin and looks down −z, which is the ray of an identity
    // view.
    QYRenderCameraGetViewRay(&ray, nullptr);
    EXPECT_EQ(ray.originX, 0.0f);
    EXPECT_EQ(ray.originZ, 0.0f);
    EXPECT_EQ(ray.directionZ, -1.0f);

    // The unit cube of the identity, with the near plane at z = 0 in the 0..1 convention.
    Vector4 planes[6];
    QYRenderCameraGetFrustumPlanes(planes, nullptr);
    // Left x ≥ −1 and top y ≤ 1 bound the sides of the cube.
    expectPlane(planes[0], 1, 0, 0, 1);
    expectPlane(planes[3], 0, -1, 0, 1);
    expectPlane(planes[4], 0, 0, 1, 0);
    expectPlane(planes[5], 0, 0, -1, 1);
}

TEST_F(RenderCameraTest, ProjectionTypeTableNamesTheThreeTypes) {
    // The table is made once, so both calls give the same pointer.
    KZEnum* table = QYProjectionTypeEnum();
    EXPECT_EQ(table, QYProjectionTypeEnum());
    const struct {
        const char* name;
        int64_t value;
    } rows[] = {{"Orthographic", 0}, {"Perspective", 1}, {"FOV", 2}};
    for (const auto& row : rows) {
        KZString* name = KZStringFromEnum(table, row.value);
        ASSERT_NE(name, nullptr) << row.name;
        EXPECT_STREQ(KZStringGetCStringPtr(name), row.name);
    }
    // Only 0, 1 and 2 are named; 3 answers no string.
    EXPECT_EQ(KZStringFromEnum(table, 3), nullptr);
}

// Perspective cameras in both depth conventions: a world point taken to the screen and back lies
// on the ray through that screen point, which runs away from the eye and starts on the near plane.
TEST_F(RenderCameraTest, PerspectiveRayPassesThroughTheProjectedPoint) {
    const Vector3 eye{3.0f, 2.0f, 10.0f};
    // Each of the two perspective types runs in both depth conventions, four cases in all, each
    // with its own trace label.
    for (uint32_t type : {QYProjectionPerspective, QYProjectionFOV}) {
        for (uint32_t mode : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " mode " << mode);
            camera->type = type;
            camera->mode = mode;
            camera->nearZ = 1.0f;
            camera->farZ = 100.0f;
            if (type == QYProjectionFOV) {
                // A 60° field with aspect 1.5, near 1 and far 100. The other branch builds an
                // off-centre frustum with sides −0.8..0.6 and −0.5..0.7 over the same near and
                // far.
                QYMatrix4MakePerspectiveFOV(&camera->projection, 60.0f, 1.5f, 1.0f, 100.0f, mode);
            } else {
                QYMatrix4MakePerspective(&camera->projection, -0.8f, 0.6f, -0.5f, 0.7f, 1.0f, 100.0f, mode);
            }
            camera->view = lookAtView(eye);
            const Vector3 world{0.5f, -0.25f, 1.0f};
            float sx = 0.0f;
            float sy = 0.0f;
            ASSERT_TRUE(QYRenderCameraWorldToScreen(camera, world.x, world.y, world.z, &sx, &sy));
            Ray3 ray{};
            ASSERT_TRUE(QYRenderCameraScreenToWorldRay(camera, {sx, sy}, &ray));
            EXPECT_NEAR(QYRay3PointDistance(&world, &ray), 0.0f, 1e-3f);
            const Vector3 origin{ray.originX, ray.originY, ray.originZ};
            // Near is 1, so the origin lies on the plane one unit ahead of the eye. Off the axis,
            // that point sits a little farther than 1 from the eye, which the 0.5 tolerance
            // allows.
            EXPECT_NEAR(QYVector3Distance(&origin, &eye), 1.0f, 0.5f);
            const Vector3 toWorld{world.x - eye.x, world.y - eye.y, world.z - eye.z};
            // A positive dot product with the eye-to-point vector shows the ray heading away from
            // the eye toward the point, not back through it.
            EXPECT_GT(toWorld.x * ray.directionX + toWorld.y * ray.directionY + toWorld.z * ray.directionZ,
                      0.0f);

            Vector2 point{};
            ASSERT_TRUE(QYRenderCameraScreenToWorldPoint(camera, {sx, sy}, &point));
            // For a perspective camera, the world point of a screen point is the x and y of that
            // ray's origin.
            EXPECT_NEAR(point.x, ray.originX, 1e-4f);
            EXPECT_NEAR(point.y, ray.originY, 1e-4f);
        }
    }
}

// An orthographic projection with a perspective term: points of one view depth come back from
// their screen point, and every depth along the ray projects to the same screen point.
TEST_F(RenderCameraTest, OrthographicWithPerspectiveRoundTrips) {
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        camera->type = QYProjectionOrthographicPerspective;
        camera->mode = mode;
        // A box of −4..4 by −3..3 with near −10 and far 10, plus a perspective term of 0.05.
        QYMatrix4MakeOrthographicWithPerspective(&camera->projection, -4.0f, 4.0f, -3.0f, 3.0f, -10.0f, 10.0f,
                                                 0.05f, mode);
        const Matrix4& p = camera->projection;
        // The perspective term lands exactly in elements 7 and 11, with opposite signs.
        EXPECT_EQ(p.m[7], 0.05f);
        EXPECT_EQ(p.m[11], -0.05f);
        camera->view = identity();
        // The view translates by (2, −1), so world (−0.5, 1.75) becomes view (1.5, 0.75).
        camera->view.m[12] = 2.0f;
        camera->view.m[13] = -1.0f;
        // Translated by (−2, 1) into view space, the point sits at the depth the conversion reads.
        const float depth = p.m[14] / p.m[10];
        const Vector3 world{1.5f - 2.0f, 0.75f + 1.0f, depth};
        float sx = 0.0f;
        float sy = 0.0f;
        ASSERT_TRUE(QYRenderCameraWorldToScreen(camera, world.x, world.y, world.z, &sx, &sy));
        Vector2 point{};
        ASSERT_TRUE(QYRenderCameraScreenToWorldPoint(camera, {sx, sy}, &point));
        EXPECT_NEAR(point.x, world.x, 1e-4f);
        EXPECT_NEAR(point.y, world.y, 1e-4f);

        Ray3 ray{};
        ASSERT_TRUE(QYRenderCameraScreenToWorldRay(camera, {sx, sy}, &ray));
        // Three distances along the ray, including its origin, must all land on the starting
        // screen point, which shows that the ray runs along the line projecting to that single
        // point.
        for (float t : {0.0f, 3.0f, 7.5f}) {
            float rx = 0.0f;
            float ry = 0.0f;
            ASSERT_TRUE(QYRenderCameraWorldToScreen(camera, ray.originX + t * ray.directionX,
                                                    ray.originY + t * ray.directionY,
                                                    ray.originZ + t * ray.directionZ, &rx, &ry));
            EXPECT_NEAR(rx, sx, 1e-4f);
            EXPECT_NEAR(ry, sy, 1e-4f);
        }
        // The direction comes back normalised.
        EXPECT_NEAR(std::hypot(ray.directionX, ray.directionY, ray.directionZ), 1.0f, 1e-6f);
    }
}

TEST_F(RenderCameraTest, OrthographicRayWithPositiveNearStartsAtTheNearPoint) {
    camera->type = QYProjectionOrthographic;
    camera->nearZ = 1.0f;
    camera->farZ = 50.0f;
    // A box of −2..2 by −1..1 with near 1 and far 50 in the 0..1 convention; the view moves world
    // content 5 along −z.
    QYMatrix4MakeOrthographic(&camera->projection, -2.0f, 2.0f, -1.0f, 1.0f, 1.0f, 50.0f, 0);
    camera->view = identity();
    camera->view.m[14] = -5.0f;
    Ray3 ray{};
    ASSERT_TRUE(QYRenderCameraScreenToWorldRay(camera, {0.5f, -0.5f}, &ray));
    // Screen (0.5, −0.5) scaled by the half-widths 2 and 1 gives x = 1 and y = −0.5; the view's z
    // shift does not touch x or y.
    EXPECT_FLOAT_EQ(ray.originX, 1.0f);
    EXPECT_FLOAT_EQ(ray.originY, -0.5f);
    EXPECT_EQ(ray.directionZ, -1.0f);

    // A negative near with the −1..1 convention keeps the point as the origin too.
    camera->nearZ = -1.0f;
    camera->mode = 1;
    QYMatrix4MakeOrthographic(&camera->projection, -2.0f, 2.0f, -1.0f, 1.0f, -1.0f, 50.0f, 1);
    ASSERT_TRUE(QYRenderCameraScreenToWorldRay(camera, {0.0f, 0.0f}, &ray));
    const Matrix4& p = camera->projection;
    // Adding 5 undoes the view's −5 shift in z, which turns the view depth of the origin into
    // world depth.
    EXPECT_FLOAT_EQ(ray.originZ, (p.m[14] + 1.0f) / p.m[10] + 5.0f);
}

// A target-like camera looking along a turned view: the origin lands on the plane through the
// eye moved by near along the view direction.
TEST_F(RenderCameraTest, NegativeNearMovesTheOriginAlongATurnedView) {
    // Near −20 with a ±5 box and far 20, in the 0..1 convention.
    camera->type = QYProjectionOrthographic;
    camera->mode = 0;
    camera->nearZ = -20.0f;
    QYMatrix4MakeOrthographic(&camera->projection, -5.0f, 5.0f, -5.0f, 5.0f, -20.0f, 20.0f, 0);
    const Vector3 eye{4.0f, 0.0f, 3.0f};
    camera->view = lookAtView(eye);
    Ray3 ray{};
    ASSERT_TRUE(QYRenderCameraScreenToWorldRay(camera, {0.2f, 0.4f}, &ray));
    // The view looks from the eye to the origin: direction −eye ÷ 5.
    EXPECT_NEAR(ray.directionX, -0.8f, 1e-5f);
    EXPECT_NEAR(ray.directionZ, -0.6f, 1e-5f);
    // A near of −20 puts the origin's plane 20 behind the eye: eye + 20 · (0.8, 0, 0.6) = (20, 0,
    // 15).
    const Vector3 moved{eye.x + 20.0f * 0.8f, eye.y, eye.z + 20.0f * 0.6f};
    const float along = (ray.originX - moved.x) * ray.directionX + (ray.originY - moved.y) * ray.directionY +
                        (ray.originZ - moved.z) * ray.directionZ;
    // The origin's offset from that point, measured along the unit direction, is zero, so the
    // origin lies on the plane through it square to the view.
    EXPECT_NEAR(along, 0.0f, 1e-3f);
}

TEST_F(RenderCameraTest, SingularMatricesAndUnknownTypesGiveFalse) {
    Matrix4 zero{};
    Vector2 point{9.0f, 9.0f};
    Ray3 ray{1, 1, 1, 1, 1, 1};
    // A zero view has no inverse, so all four types fail, and the point and ray keep their preset
    // values.
    for (uint32_t type : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        camera->type = type;
        camera->view = zero;
        camera->projection = identity();
        EXPECT_FALSE(QYRenderCameraScreenToWorldPoint(camera, {0.0f, 0.0f}, &point));
        EXPECT_FALSE(QYRenderCameraScreenToWorldRay(camera, {0.0f, 0.0f}, &ray));
    }
    EXPECT_EQ(point.x, 9.0f);
    EXPECT_EQ(ray.originX, 1.0f);

    camera->view = identity();
    camera->type = QYProjectionOrthographic;
    // A null output is refused even when the view can be inverted.
    EXPECT_FALSE(QYRenderCameraScreenToWorldPoint(camera, {0.0f, 0.0f}, nullptr));
    EXPECT_FALSE(QYRenderCameraScreenToWorldRay(camera, {0.0f, 0.0f}, nullptr));
    // 4 is not a projection type, so both conversions refuse it.
    camera->type = 4;
    EXPECT_FALSE(QYRenderCameraScreenToWorldPoint(camera, {0.0f, 0.0f}, &point));
    EXPECT_FALSE(QYRenderCameraScreenToWorldRay(camera, {0.0f, 0.0f}, &ray));

    // The eye itself lies at infinity on the screen of a perspective projection.
    camera->type = QYProjectionPerspective;
    QYMatrix4MakePerspectiveFOV(&camera->projection, 60.0f, 1.0f, 1.0f, 10.0f, 0);
    float x = 0.0f;
    float y = 0.0f;
    // The FOV builder gives w = −z (element 11 is −1 and element 15 is 0, as tested below). Under
    // an identity view the eye at the origin therefore has w = 0 and no screen point.
    EXPECT_FALSE(QYRenderCameraWorldToScreen(camera, 0.0f, 0.0f, 0.0f, &x, &y));
}

// The eye (0, 6, 8) is 10 from the origin, so the direction toward the origin is −eye ÷ 10 = (0,
// −0.6, −0.8); the ray's origin is the eye read from the inverted view.
TEST_F(RenderCameraTest, ViewRayReadsTheInverseView) {
    const Vector3 eye{0.0f, 6.0f, 8.0f};
    camera->view = lookAtView(eye);
    Ray3 ray{};
    QYRenderCameraGetViewRay(&ray, camera);
    EXPECT_NEAR(ray.originY, 6.0f, 1e-5f);
    EXPECT_NEAR(ray.originZ, 8.0f, 1e-5f);
    EXPECT_NEAR(ray.directionY, -0.6f, 1e-6f);
    EXPECT_NEAR(ray.directionZ, -0.8f, 1e-6f);

    // A singular view has no eye: the identity stands in.
    camera->view = Matrix4{};
    QYRenderCameraGetViewRay(&ray, camera);
    EXPECT_EQ(ray.originY, 0.0f);
    EXPECT_EQ(ray.directionZ, -1.0f);
}

TEST(RenderCameraMatrices, OrthographicBuilderInBothConventions) {
    Matrix4 m{};
    // A box of 0..100 by 0..50 gives scales of 2/100 = 0.02 and 2/50 = 0.04, with shifts of −1 so
    // that 0 maps to −1. The depth terms are the ones the target camera answered.
    QYMatrix4MakeOrthographic(&m, 0.0f, 100.0f, 0.0f, 50.0f, -65535.0f, 65535.0f, 0);
    EXPECT_FLOAT_EQ(m.m[10], -1.0f / (2.0f * 65535.0f));
    EXPECT_FLOAT_EQ(m.m[14], 0.5f);
    EXPECT_FLOAT_EQ(m.m[0], 0.02f);
    EXPECT_FLOAT_EQ(m.m[12], -1.0f);
    EXPECT_FLOAT_EQ(m.m[5], 0.04f);
    EXPECT_FLOAT_EQ(m.m[13], -1.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    // A positive near keeps its magnitude in element 14.
    QYMatrix4MakeOrthographic(&m, -1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 10.0f, 0);
    // In 0..1 with near 2 and far 10: −1/(10 − 2) = −0.125 and 2/8 = 0.25.
    EXPECT_FLOAT_EQ(m.m[10], -0.125f);
    EXPECT_FLOAT_EQ(m.m[14], 0.25f);
    QYMatrix4MakeOrthographic(&m, -1.0f, 1.0f, -1.0f, 1.0f, 2.0f, 10.0f, 1);
    // In −1..1 with the same box: 2/8 = 0.25 and −(10 + 2)/8 = −1.5.
    EXPECT_FLOAT_EQ(m.m[10], 0.25f);
    EXPECT_FLOAT_EQ(m.m[14], -1.5f);
}

TEST(RenderCameraMatrices, PerspectiveFOVOfNinetyDegreesIsUnitScale) {
    Matrix4 m{};
    // At 90° the tangent of the half-angle is 1, so both scales are 1. Element 11 of −1 together
    // with element 15 of 0 makes w = −z, the view depth in front of the eye.
    QYMatrix4MakePerspectiveFOV(&m, 90.0f, 1.0f, 1.0f, 100.0f, 0);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[5], 1.0f);
    EXPECT_EQ(m.m[11], -1.0f);
    EXPECT_EQ(m.m[15], 0.0f);
    QYMatrix4MakePerspectiveFOV(&m, 90.0f, 2.0f, 1.0f, 100.0f, 0);
    // Aspect 2 halves only the horizontal scale, so the angle sets the vertical scale.
    EXPECT_FLOAT_EQ(m.m[0], 0.5f);

    // The symmetric frustum of the same angle is the same matrix, in both conventions.
    for (uint32_t mode : {0u, 1u}) {
        Matrix4 fov{};
        Matrix4 frustum{};
        QYMatrix4MakePerspectiveFOV(&fov, 90.0f, 1.0f, 2.0f, 50.0f, mode);
        // At near 2, a 90° field spans ±2, which the frustum states directly.
        QYMatrix4MakePerspective(&frustum, -2.0f, 2.0f, -2.0f, 2.0f, 2.0f, 50.0f, mode);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(fov.m[i], frustum.m[i], 1e-5f) << "mode " << mode << " " << i;
    }
    // Depth: the near plane goes to 0 (0..1) or −1 (−1..1), the far plane to 1.
    for (uint32_t mode : {0u, 1u}) {
        QYMatrix4MakePerspectiveFOV(&m, 60.0f, 1.0f, 2.0f, 50.0f, mode);
        // −2 is the near plane and −50 the far plane of this matrix.
        for (float z : {-2.0f, -50.0f}) {
            const Vector4 point{0.0f, 0.0f, z, 1.0f};
            Vector4 clip{};
            QYMatrix4TransformVector4(&m, &point, &clip);
            const float expected = z == -50.0f ? 1.0f : (mode != 0 ? -1.0f : 0.0f);
            EXPECT_NEAR(clip.z / clip.w, expected, 1e-5f) << "mode " << mode << " z " << z;
        }
    }
}

TEST(RenderCameraMatrices, FrustumPlanesOfADegenerateMatrixStayFinite) {
    Matrix4 zero{};
    Vector4 planes[6];
    // A zero matrix gives zero-length normals. The planes must come back as plain zeros, which a
    // NaN from dividing by that length would never equal.
    QYMatrix4GetFrustumPlanes(&zero, 0, planes);
    for (const Vector4& plane : planes) {
        EXPECT_EQ(plane.x, 0.0f);
        EXPECT_EQ(plane.w, 0.0f);
    }
}

TEST(RenderCameraMatrices, FrustumPlanesHoldThePerspectiveVolume) {
    Matrix4 p{};
    // A 90° field with near 1 and far 10 in the −1..1 convention, with the planes read in the same
    // mode.
    QYMatrix4MakePerspectiveFOV(&p, 90.0f, 1.0f, 1.0f, 10.0f, 1);
    Vector4 planes[6];
    QYMatrix4GetFrustumPlanes(&p, 1, planes);
    auto side = [](const Vector4& plane, Vector3 v) {
        return plane.x * v.x + plane.y * v.y + plane.z * v.z + plane.w;
    };
    for (int i = 0; i < 6; i++) {
        // (0, 0, −5) lies inside all six planes, and every normal has length 1.
        EXPECT_GT(side(planes[i], {0.0f, 0.0f, -5.0f}), 0.0f) << i;
        EXPECT_NEAR(std::hypot(planes[i].x, planes[i].y, planes[i].z), 1.0f, 1e-6f) << i;
    }
    // Each test point lies just outside one plane: z −0.5 is nearer than 1 and −11 is beyond 10.
    // At depth 5 the 90° field spans ±5, so x −6 and y 6 lie past the left and top planes.
    EXPECT_LT(side(planes[4], {0.0f, 0.0f, -0.5f}), 0.0f);
    EXPECT_LT(side(planes[5], {0.0f, 0.0f, -11.0f}), 0.0f);
    EXPECT_LT(side(planes[0], {-6.0f, 0.0f, -5.0f}), 0.0f);
    EXPECT_LT(side(planes[3], {0.0f, 6.0f, -5.0f}), 0.0f);
}

TEST(RenderCameraMatrices, ViewportProjectionsRoundTrip) {
    const QYCameraRect viewport{10.0f, 20.0f, 640.0f, 480.0f};
    const Matrix4 view = lookAtView({2.0f, 3.0f, 9.0f});
    const Vector3 world{0.5f, 1.0f, -0.5f};
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Matrix4 p{};
        QYMatrix4MakePerspectiveFOV(&p, 50.0f, 4.0f / 3.0f, 1.0f, 100.0f, mode);
        Vector3 screen{};
        // A 50° field with aspect 4/3, near 1 and far 100, into a 640 × 480 viewport at (10, 20);
        // x must land between 10 and 650.
        ASSERT_TRUE(QYMatrix4ProjectToViewport(&world, &view, &p, &viewport, &screen));
        EXPECT_GT(screen.x, viewport.x);
        EXPECT_LT(screen.x, viewport.x + viewport.width);
        // The perspective unprojection reads window depth 0..1 in the −1..1 convention.
        Vector3 depth = screen;
        if (mode != 0) depth.z = (screen.z + 1.0f) * 0.5f;
        Vector3 back{};
        ASSERT_TRUE(QYMatrix4UnprojectPerspective(&depth, &view, &p, &viewport, mode, &back));
        EXPECT_NEAR(back.x, world.x, 1e-3f);
        EXPECT_NEAR(back.y, world.y, 1e-3f);
        EXPECT_NEAR(back.z, world.z, 1e-3f);
    }

    // The orthographic forms give back x and y under a view that keeps depth out of them.
    Matrix4 shifted = identity();
    shifted.m[12] = -3.0f;
    shifted.m[13] = 4.0f;
    Matrix4 ortho{};
    // A box of −8..8 by −6..6 with near 1 and far 30. The shifted view moves only x and y, so
    // depth stays out of them.
    QYMatrix4MakeOrthographic(&ortho, -8.0f, 8.0f, -6.0f, 6.0f, 1.0f, 30.0f, 0);
    Vector3 screen{};
    ASSERT_TRUE(QYMatrix4ProjectToViewport(&world, &shifted, &ortho, &viewport, &screen));
    Vector3 back{};
    ASSERT_TRUE(QYMatrix4UnprojectOrthographic(&screen, &shifted, &ortho, &viewport, 0, &back));
    EXPECT_NEAR(back.x, world.x, 1e-4f);
    EXPECT_NEAR(back.y, world.y, 1e-4f);
    // The orthographic form reads view z = (m[14] + screen z) ÷ m[10]; with an identity z part,
    // that is also world z.
    EXPECT_FLOAT_EQ(back.z, (ortho.m[14] + screen.z) / ortho.m[10]);

    // With a perspective term and a symmetric box, a screen point at the depth of a view-space
    // point gives that point back.
    Matrix4 bent{};
    // A symmetric box with near −10 and far 10, a perspective term of 0.02, in the −1..1
    // convention.
    QYMatrix4MakeOrthographicWithPerspective(&bent, -8.0f, 8.0f, -6.0f, 6.0f, -10.0f, 10.0f, 0.02f, 1);
    const Matrix4 still = identity();
    const Vector3 deep{0.5f, 1.0f, -4.0f};
    ASSERT_TRUE(QYMatrix4ProjectToViewport(&deep, &still, &bent, &viewport, &screen));
    // This is the depth the unprojection reads back as view z: m[14] − z · m[10], here with z =
    // −4.
    const Vector3 atDepth{screen.x, screen.y, bent.m[14] - deep.z * bent.m[10]};
    ASSERT_TRUE(QYMatrix4UnprojectOrthographicWithPerspective(&atDepth, &still, &bent, &viewport, 1, &back));
    EXPECT_NEAR(back.x, deep.x, 1e-4f);
    EXPECT_NEAR(back.y, deep.y, 1e-4f);
    EXPECT_NEAR(back.z, deep.z, 1e-4f);

    Matrix4 singular{};
    // A zero view cannot be inverted, so all three unprojections answer false.
    EXPECT_FALSE(QYMatrix4UnprojectOrthographic(&screen, &singular, &ortho, &viewport, 0, &back));
    EXPECT_FALSE(
        QYMatrix4UnprojectOrthographicWithPerspective(&screen, &singular, &bent, &viewport, 0, &back));
    EXPECT_FALSE(QYMatrix4UnprojectPerspective(&screen, &singular, &ortho, &viewport, 0, &back));
    Matrix4 p{};
    QYMatrix4MakePerspectiveFOV(&p, 60.0f, 1.0f, 1.0f, 10.0f, 0);
    const Vector3 eyePoint{0.0f, 0.0f, 0.0f};
    // Under an identity view, the FOV matrix gives w = 0 at the eye (0, 0, 0), so the eye has no
    // viewport point.
    EXPECT_FALSE(QYMatrix4ProjectToViewport(&eyePoint, &still, &p, &viewport, &screen));
}

} // namespace
