// The camera interface's wrappers with their null-camera answers, the frustum, view ray and
// screen-world conversions built on them, the projection-matrix builders and the viewport
// projections. Matrices are column-major for column vectors, the translation in elements 12-14.
#include "platform/graphics/QYRenderCamera.h"

#include "platform/QYMatrix.h"
#include "platform/QYRay.h"
#include "platform/QYVector.h"
#include "runtime/KZEnum.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZSpinLock.h"

#include <cmath>

namespace {

// Half a degree in radians: the builders take the tangent of half the field of view.
constexpr float halfDegree = 0.008726647f;

// Every camera query goes through the QYRenderCamera interface, looked up on each call, and each
// wrapper gives a fixed answer for a null camera, so the conversions still run without one. Each
// conversion reads the type, the depth range mode and both matrices once through readCamera. The
// perspective types then invert projection × view as a whole. The orthographic types invert the
// view alone and take the projection back element by element, which depends on the
// diagonal-plus-translation layout the builders here write. The selector and the projection-type
// enum are each made on first use.
KZLazySelector cameraSelector;
// Filled once by QYProjectionTypeEnum under projectionTypeLock. It lists only types 0 to 2, so
// type 3 has no name in it.
KZEnum* projectionTypeTable;
uint32_t projectionTypeLock;

// Looks the interface up on every call and does not test the camera. The public wrappers check for
// null before they reach it.
QYRenderCameraInterface* slots(void* camera) {
    return reinterpret_cast<QYRenderCameraInterface*>(KZGetInterface(camera, KZSelector_QYRenderCamera()));
}

// The camera's matrices and conventions, read once per conversion.
struct CameraState {
    Matrix4 projection;
    Matrix4 view;
    uint32_t type;
    uint32_t mode;
};

// Reads through the public wrappers rather than the slots, so a null camera gives identity
// matrices, type 0 and mode 0 instead of a lookup on null.
CameraState readCamera(void* camera) {
    CameraState state{};
    QYRenderCameraGetProjectionMatrix(&state.projection, camera);
    QYRenderCameraGetViewMatrix(&state.view, camera);
    state.type = QYRenderCameraGetProjectionType(camera);
    state.mode = QYRenderCameraGetDepthRangeMode(camera);
    return state;
}

// The depth of the near plane in clip space.
float nearDepth(uint32_t mode) {
    // Any nonzero mode means the −1..1 range, so modes 2 and 7 give −1 just as 1 does.
    return mode != 0 ? -1.0f : 0.0f;
}

Vector3 xyz(const Vector4& v) {
    return {v.x, v.y, v.z};
}

Vector3 subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 normalized(const Vector3& v) {
    Vector3 out{};
    QYVector3Normalize(&v, &out);
    return out;
}

// The point q of an orthographic projection with clip-space x and y at clip depth z: the clip
// coordinates taken back through the diagonal and translation of the projection.
Vector4 orthographicPoint(const Matrix4& p, float x, float y, float depthNumerator) {
    // Example: QYMatrix4MakeOrthographic with left −2 and right 2 writes m[0] 0.5 and m[12] 0, so
    // clip x 1 comes back as 2. z is the given numerator over m[10], and w is 1, so the result can
    // go straight through a 4×4 transform.
    return {(x - p.m[12]) / p.m[0], (y - p.m[13]) / p.m[5], depthNumerator / p.m[10], 1.0f};
}

// The point of an orthographic projection with a perspective term whose view-space depth is z.
Vector3 orthographicPerspectivePoint(const Matrix4& p, float x, float y, float z) {
    const float y0 = (y - p.m[13]) / p.m[5];
    // u scales the taken-back x and y for the perspective term held in m[7] and m[11]. With k = 0
    // both elements are zero, u is 1, and x and y match orthographicPoint.
    const float u = (z * p.m[11] + 1.0f) / (1.0f - y0 * p.m[7]);
    return {(x - p.m[12]) / p.m[0] * u, y0 * u, z};
}

// (P × V)⁻¹ applied to the clip point (x, y, z, 1) and divided by w; false when P × V has no
// inverse or the point lies at infinity.
bool unprojectClipPoint(const Matrix4& projection, const Matrix4& view, float x, float y, float z,
                        Vector3* out) {
    Matrix4 viewProjection{};
    Matrix4 inverse{};
    QYMatrix4Multiply(&projection, &view, &viewProjection);
    // A singular P × V returns false before out is written.
    if (!QYMatrix4Invert(&viewProjection, &inverse)) return false;
    const Vector4 clip{x, y, z, 1.0f};
    Vector4 p{};
    QYMatrix4TransformVector4(&inverse, &clip, &p);
    // w = 0 puts the point at infinity, so false is returned and out is left as it was.
    if (p.w == 0.0f) return false;
    *out = {p.x / p.w, p.y / p.w, p.z / p.w};
    return true;
}

// The clip-space x and y of a screen point in the viewport.
float viewportToClip(float value, float origin, float extent) {
    // Example: origin 0 and extent 640 map 0 to −1, 320 to 0, 480 to 0.5 and 640 to 1.
    return (value - origin) * 2.0f / extent - 1.0f;
}

// The depth numerator of the orthographic unprojections: the screen depth taken back through
// element 14.
float orthographicDepthNumerator(const Matrix4& p, float z, uint32_t mode) {
    // Mode 0 adds the screen depth to m[14] and any other mode subtracts it. With m[14] 0.5 and z
    // 0.25 that gives 0.75 or 0.25.
    return mode != 0 ? p.m[14] - z : p.m[14] + z;
}

// Writes only the depth elements and w, leaving the x and y scale to the caller. m[11] = −1 makes
// clip w the negated view depth, and g is the near plane's clip depth as in nearDepth. Example
// with near 1 and far 3: mode 0 gives m[10] = m[14] = −1.5, so view z −1 reaches depth 0 and −3
// reaches 3 / 3 = 1. Mode 1 gives m[10] −2 and m[14] −3, which map the same two points to −1 and
// 1.
void setPerspectiveDepth(Matrix4* out, float nearZ, float farZ, uint32_t mode) {
    const float g = mode != 0 ? -1.0f : 0.0f;
    out->m[10] = (farZ - g * nearZ) / (nearZ - farZ);
    out->m[11] = -1.0f;
    out->m[14] = (1.0f - g) * farZ * nearZ / (nearZ - farZ);
    out->m[15] = 0.0f;
}

} // namespace

// Built from the static definition through cameraSelector. slots() uses it for every interface
// lookup.
KZSelector* KZSelector_QYRenderCamera() {
    static const KZSelectorDefinition definition{"QYRenderCamera", sizeof(QYRenderCameraInterface), nullptr,
                                                 -1};
    return KZGetLazySelector(&cameraSelector, definition);
}

KZEnum* QYProjectionTypeEnum() {
    // The table is made through KZCreateOnce with projectionTypeLock, and its name-value list ends
    // with nullptr.
    return KZCreateOnce(&projectionTypeTable, &projectionTypeLock, [] {
        return KZEnumInitWithCStringsAndValues(KZAlloc(KZEnumClass(), 0), "Orthographic",
                                               static_cast<int32_t>(QYProjectionOrthographic), "Perspective",
                                               static_cast<int32_t>(QYProjectionPerspective), "FOV",
                                               static_cast<int32_t>(QYProjectionFOV), nullptr);
    });
}

uint32_t QYRenderCameraGetProjectionType(void* camera) {
    return camera == nullptr ? QYProjectionOrthographic : slots(camera)->projectionType(camera);
}

uint32_t QYRenderCameraGetDepthRangeMode(void* camera) {
    return camera == nullptr ? 0 : slots(camera)->depthRangeMode(camera);
}

float QYRenderCameraGetNear(void* camera) {
    return camera == nullptr ? 0.0f : slots(camera)->nearDistance(camera);
}

float QYRenderCameraGetFar(void* camera) {
    return camera == nullptr ? 1.0f : slots(camera)->farDistance(camera);
}

Matrix4* QYRenderCameraGetProjectionMatrix(Matrix4* out, void* camera) {
    // The slot's own return pointer is passed back, so callers should use the returned pointer
    // rather than assume it is out.
    if (camera != nullptr) return slots(camera)->projectionMatrix(out, camera);
    QYMatrix4SetIdentity(out);
    return out;
}

Matrix4* QYRenderCameraGetViewMatrix(Matrix4* out, void* camera) {
    if (camera != nullptr) return slots(camera)->viewMatrix(out, camera);
    QYMatrix4SetIdentity(out);
    return out;
}

QYCameraRect* QYRenderCameraGetViewport(QYCameraRect* out, void* camera) {
    // The null-camera viewport is the clip square. QYMatrix4ProjectToViewport with it gives (x +
    // 1) × 0.5 × 2 − 1, which is the clip x itself.
    if (camera != nullptr) return slots(camera)->viewport(out, camera);
    *out = {-1.0f, -1.0f, 2.0f, 2.0f};
    return out;
}

QYCameraRect* QYRenderCameraGetVisibleRect(QYCameraRect* out, void* camera) {
    if (camera != nullptr) return slots(camera)->visibleRect(out, camera);
    *out = {0.0f, 0.0f, 640.0f, 480.0f};
    return out;
}

void QYRenderCameraSetVisibleRect(void* camera, const QYCameraRect* rect) {
    if (camera != nullptr) slots(camera)->setVisibleRect(camera, rect);
}

void QYRenderCameraGetFrustumPlanes(Vector4* out, void* camera) {
    // Projection is multiplied on the left of view, so the planes come out in the space the view
    // matrix takes its points from.
    const CameraState state = readCamera(camera);
    Matrix4 viewProjection{};
    QYMatrix4Multiply(&state.projection, &state.view, &viewProjection);
    QYMatrix4GetFrustumPlanes(&viewProjection, state.mode, out);
}

// A singular view has no eye to read: the identity stands in for its inverse.
void QYRenderCameraGetViewRay(Ray3* out, void* camera) {
    Matrix4 view{};
    Matrix4 inverse{};
    QYRenderCameraGetViewMatrix(&view, camera);
    QYMatrix4SetIdentity(&inverse);
    QYMatrix4Invert(&view, &inverse);
    // The third column of the inverse view is the view's z axis; its negation is the look
    // direction, and the fourth column is the eye. With the identity view this is the origin
    // looking along (0, 0, −1).
    const Vector3 direction = normalized({-inverse.m[8], -inverse.m[9], -inverse.m[10]});
    *out = {inverse.m[12], inverse.m[13], inverse.m[14], direction.x, direction.y, direction.z};
}

bool QYRenderCameraWorldToScreen(void* camera, float x, float y, float z, float* outX, float* outY) {
    // There is no null test here: a null camera reads as identity matrices, so (3, 4, 5) returns
    // (3, 4). The result is the divided clip x and y, not viewport pixels, and the clip z is
    // dropped.
    const CameraState state = readCamera(camera);
    Matrix4 viewProjection{};
    QYMatrix4Multiply(&state.projection, &state.view, &viewProjection);
    const Vector4 world{x, y, z, 1.0f};
    Vector4 clip{};
    QYMatrix4TransformVector4(&viewProjection, &world, &clip);
    if (clip.w == 0.0f) return false;
    *outX = clip.x / clip.w;
    *outY = clip.y / clip.w;
    return true;
}

bool QYRenderCameraScreenToWorldPoint(void* camera, Vector2 point, Vector2* out) {
    if (camera == nullptr || out == nullptr) return false;
    const CameraState state = readCamera(camera);
    const Matrix4& p = state.projection;
    Matrix4 inverseView{};
    // Every case returns only the x and y of the world point; the depth used differs by type.
    switch (state.type) {
    case QYProjectionOrthographic: {
        // Only the view is inverted here. The projection is taken back by orthographicPoint with
        // m[14] as the depth numerator, and the result is transformed with w = 1.
        if (!QYMatrix4Invert(&state.view, &inverseView)) return false;
        const Vector4 q = orthographicPoint(p, point.x, point.y, p.m[14]);
        Vector4 world{};
        QYMatrix4TransformVector4(&inverseView, &q, &world);
        *out = {world.x, world.y};
        return true;
    }
    case QYProjectionPerspective:
    case QYProjectionFOV: {
        Vector3 world{};
        // The full P × V is inverted, and the point is taken at the near plane's clip depth for
        // the camera's mode.
        if (!unprojectClipPoint(p, state.view, point.x, point.y, nearDepth(state.mode), &world)) return false;
        *out = {world.x, world.y};
        return true;
    }
    case QYProjectionOrthographicPerspective: {
        if (!QYMatrix4Invert(&state.view, &inverseView)) return false;
        // The view depth used is m[14] / m[10], and the point is transformed as a position with w
        // = 1.
        const Vector3 q = orthographicPerspectivePoint(p, point.x, point.y, p.m[14] / p.m[10]);
        Vector3 world{};
        QYMatrix4TransformVector3(&inverseView, &q, 1.0f, &world);
        *out = {world.x, world.y};
        return true;
    }
    default:
        // Any type value not listed fails without writing out.
        return false;
    }
}

bool QYRenderCameraScreenToWorldRay(void* camera, Vector2 point, Ray3* out) {
    if (camera == nullptr || out == nullptr) return false;
    const CameraState state = readCamera(camera);
    const Matrix4& p = state.projection;
    // b is the clip depth of the near plane, used by every branch below.
    const float b = nearDepth(state.mode);
    Matrix4 inverseView{};
    // Inverted once up front because both orthographic branches need it and the direction step
    // reads the eye from it. The perspective branches carry on even when it fails.
    const bool viewInverts = QYMatrix4Invert(&state.view, &inverseView);
    Vector3 nearPoint{};
    Vector3 farPoint{};
    switch (state.type) {
    case QYProjectionOrthographic: {
        if (!viewInverts) return false;
        // The orthographic near point uses the numerator m[14] − b and is taken back through the
        // inverse view as a position.
        const Vector4 q = orthographicPoint(p, point.x, point.y, p.m[14] - b);
        Vector4 world{};
        QYMatrix4TransformVector4(&inverseView, &q, &world);
        nearPoint = xyz(world);
        break;
    }
    case QYProjectionPerspective:
    case QYProjectionFOV:
        if (!unprojectClipPoint(p, state.view, point.x, point.y, b, &nearPoint)) return false;
        break;
    case QYProjectionOrthographicPerspective: {
        if (!viewInverts) return false;
        const float nearZ = (p.m[14] - b) / p.m[10];
        // The far numerator is m[14] + 1 in mode 0 (b is 0 there) and m[14] − 1 in the other
        // modes. This type's direction runs from the near point to the far one, so the eye is not
        // used for it.
        const float farZ = state.mode == 0 ? (p.m[14] - b + 1.0f) / p.m[10] : (p.m[14] - 1.0f) / p.m[10];
        const Vector3 nearQ = orthographicPerspectivePoint(p, point.x, point.y, nearZ);
        const Vector3 farQ = orthographicPerspectivePoint(p, point.x, point.y, farZ);
        QYMatrix4TransformVector3(&inverseView, &nearQ, 1.0f, &nearPoint);
        QYMatrix4TransformVector3(&inverseView, &farQ, 1.0f, &farPoint);
        break;
    }
    default:
        return false;
    }
    // Only the perspective types get here with a view that does not invert (P × V inverted
    // within the threshold while V did not): the ray starts at the point found and looks down −z.
    if (!viewInverts) {
        *out = {nearPoint.x, nearPoint.y, nearPoint.z, 0.0f, 0.0f, -1.0f};
        return true;
    }
    // The eye is the translation column of the inverse view.
    const Vector3 eye{inverseView.m[12], inverseView.m[13], inverseView.m[14]};
    Vector3 origin = nearPoint;
    Vector3 direction{};
    switch (state.type) {
    case QYProjectionPerspective:
    case QYProjectionFOV:
        // Perspective rays point from the eye through the near point, and the ray starts at the
        // near point, not at the eye.
        direction = normalized(subtract(nearPoint, eye));
        break;
    case QYProjectionOrthographicPerspective:
        direction = normalized(subtract(farPoint, nearPoint));
        break;
    default: {
        // Only the orthographic type reaches this case. Every ray is parallel to the view's −z
        // axis, taken from the inverse view's third column without normalising.
        direction = {-inverseView.m[8], -inverseView.m[9], -inverseView.m[10]};
        const float nearDistance = QYRenderCameraGetNear(camera);
        // A negative near in the 0..1 convention (a render target's camera) puts the visible
        // volume behind the eye: the ray starts on the plane through the eye moved by near.
        if (!(nearDistance >= 0.0f) && state.mode == 0) {
            // Example: eye at the origin, direction (0, 0, −1) and near −2 give moved (0, 0, 2).
            // The plane has the direction as its normal and d = direction · moved, and the near
            // point is projected onto it.
            const Vector3 moved{eye.x + nearDistance * direction.x, eye.y + nearDistance * direction.y,
                                eye.z + nearDistance * direction.z};
            const Plane plane{direction.x, direction.y, direction.z,
                              direction.x * moved.x + direction.y * moved.y + direction.z * moved.z};
            QYPlaneProjectPoint(&nearPoint, &plane, &origin);
        }
        break;
    }
    }
    *out = {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z};
    return true;
}

void QYMatrix4MakeOrthographic(Matrix4* out, float left, float right, float bottom, float top, float nearZ,
                               float farZ, uint32_t mode) {
    // Starting from the identity leaves m[15] at 1 and the off-diagonal terms at zero, which
    // orthographicPoint relies on.
    QYMatrix4SetIdentity(out);
    out->m[0] = 2.0f / (right - left);
    out->m[12] = -(left + right) / (right - left);
    out->m[5] = 2.0f / (top - bottom);
    out->m[13] = -(bottom + top) / (top - bottom);
    // Example with near 1 and far 3: mode 0 gives m[10] −0.5 and m[14] 0.5, and mode 1 gives m[10]
    // 1 and m[14] −2. fabs uses near's magnitude, so near −1 and far 3 in mode 0 give m[14] 0.25.
    if (mode == 0) {
        out->m[10] = 1.0f / (nearZ - farZ);
        out->m[14] = -std::fabs(nearZ) / (nearZ - farZ);
    } else {
        out->m[10] = 2.0f / (farZ - nearZ);
        out->m[14] = -(nearZ + farZ) / (farZ - nearZ);
    }
}

void QYMatrix4MakeOrthographicWithPerspective(Matrix4* out, float left, float right, float bottom, float top,
                                              float nearZ, float farZ, float k, uint32_t mode) {
    QYMatrix4MakeOrthographic(out, left, right, bottom, top, nearZ, farZ, mode);
    // Only elements 7 and 11 change, so k = 0 gives back the plain orthographic matrix.
    out->m[7] = k;
    out->m[11] = -k;
}

void QYMatrix4MakePerspective(Matrix4* out, float left, float right, float bottom, float top, float nearZ,
                              float farZ, uint32_t mode) {
    QYMatrix4SetIdentity(out);
    // m[8] and m[9] shift an off-centre frustum; a symmetric one (left = −right) leaves them 0.
    // Example: left −1, right 1 and near 1 give m[0] 1.
    out->m[0] = 2.0f * nearZ / (right - left);
    out->m[5] = 2.0f * nearZ / (top - bottom);
    out->m[8] = (right + left) / (right - left);
    out->m[9] = (top + bottom) / (top - bottom);
    setPerspectiveDepth(out, nearZ, farZ, mode);
}

void QYMatrix4MakePerspectiveFOV(Matrix4* out, float fieldOfView, float aspect, float nearZ, float farZ,
                                 uint32_t mode) {
    QYMatrix4SetIdentity(out);
    // fieldOfView × halfDegree is half the angle in radians. Example: 90 degrees gives e = 1, so
    // m[5] is 1, and with aspect 2 m[0] is 0.5.
    const float e = std::tan(fieldOfView * halfDegree);
    out->m[5] = 1.0f / e;
    out->m[0] = 1.0f / e / aspect;
    setPerspectiveDepth(out, nearZ, farZ, mode);
}

// Row j of m is (m[j], m[4 + j], m[8 + j], m[12 + j]). A plane of zero normal (a degenerate
// matrix) stays as it is rather than turn into NaN.
void QYMatrix4GetFrustumPlanes(const Matrix4* m, uint32_t mode, Vector4* out) {
    // The planes combine row 3 with rows 0 to 2. Left is w + x ≥ 0 and right is w − x ≥ 0, and the
    // same pattern holds for y. Far is w − z ≥ 0. Near is w + z ≥ 0 in the −1..1 mode and z ≥ 0
    // alone in mode 0. Example: the identity matrix in mode 1 gives left (1, 0, 0, 1), inside
    // where x ≥ −1.
    auto row = [m](int j) { return Vector4{m->m[j], m->m[4 + j], m->m[8 + j], m->m[12 + j]}; };
    auto add = [](const Vector4& a, const Vector4& b) {
        return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    };
    auto sub = [](const Vector4& a, const Vector4& b) {
        return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    };
    const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    out[0] = add(r3, r0);
    out[1] = sub(r3, r0);
    out[2] = add(r3, r1);
    out[3] = sub(r3, r1);
    out[4] = mode != 0 ? add(r3, r2) : r2;
    out[5] = sub(r3, r2);
    // Dividing all four terms by the normal's length makes d a signed distance, and the
    // zero-length test keeps a degenerate plane from being divided by zero.
    for (int i = 0; i < 6; i++) {
        const Vector3 normal{out[i].x, out[i].y, out[i].z};
        const float length = QYVector3Length(&normal);
        if (length == 0.0f) continue;
        const float inverse = 1.0f / length;
        out[i] = {out[i].x * inverse, out[i].y * inverse, out[i].z * inverse, out[i].w * inverse};
    }
}

bool QYMatrix4ProjectToViewport(const Vector3* world, const Matrix4* view, const Matrix4* projection,
                                const QYCameraRect* viewport, Vector3* out) {
    Matrix4 viewProjection{};
    // The viewport maps the divided clip x and y from −1..1 onto x..x + width and y..y + height. z
    // stays the divided clip depth and is not remapped for the mode. Example: viewport (0, 0, 640,
    // 480) and clip x 0 give 320.
    QYMatrix4Multiply(projection, view, &viewProjection);
    const Vector4 point{world->x, world->y, world->z, 1.0f};
    Vector4 clip{};
    QYMatrix4TransformVector4(&viewProjection, &point, &clip);
    if (clip.w == 0.0f) return false;
    *out = {(clip.x / clip.w + 1.0f) * 0.5f * viewport->width + viewport->x,
            (clip.y / clip.w + 1.0f) * 0.5f * viewport->height + viewport->y, clip.z / clip.w};
    return true;
}

bool QYMatrix4UnprojectPerspective(const Vector3* screen, const Matrix4* view, const Matrix4* projection,
                                   const QYCameraRect* viewport, uint32_t mode, Vector3* out) {
    // Screen x and y go back to clip through viewportToClip. Screen z is read as 0..1 and, in the
    // −1..1 mode, mapped by 2z − 1, so 0.5 becomes 0. The full P × V is then inverted.
    return unprojectClipPoint(*projection, *view, viewportToClip(screen->x, viewport->x, viewport->width),
                              viewportToClip(screen->y, viewport->y, viewport->height),
                              mode != 0 ? 2.0f * screen->z - 1.0f : screen->z, out);
}

bool QYMatrix4UnprojectOrthographic(const Vector3* screen, const Matrix4* view, const Matrix4* projection,
                                    const QYCameraRect* viewport, uint32_t mode, Vector3* out) {
    Matrix4 inverseView{};
    // Only the view is inverted. Once it succeeds, out is always written and true returned.
    if (!QYMatrix4Invert(view, &inverseView)) return false;
    const Vector4 q = orthographicPoint(*projection, viewportToClip(screen->x, viewport->x, viewport->width),
                                        viewportToClip(screen->y, viewport->y, viewport->height),
                                        orthographicDepthNumerator(*projection, screen->z, mode));
    Vector4 world{};
    QYMatrix4TransformVector4(&inverseView, &q, &world);
    *out = xyz(world);
    return true;
}

bool QYMatrix4UnprojectOrthographicWithPerspective(const Vector3* screen, const Matrix4* view,
                                                   const Matrix4* projection, const QYCameraRect* viewport,
                                                   uint32_t mode, Vector3* out) {
    Matrix4 inverseView{};
    if (!QYMatrix4Invert(view, &inverseView)) return false;
    // The view depth is the depth numerator over m[10], as in the camera's
    // orthographic-perspective case, and the point is then transformed with w = 1.
    const float z = orthographicDepthNumerator(*projection, screen->z, mode) / projection->m[10];
    const Vector3 q =
        orthographicPerspectivePoint(*projection, viewportToClip(screen->x, viewport->x, viewport->width),
                                     viewportToClip(screen->y, viewport->y, viewport->height), z);
    QYMatrix4TransformVector3(&inverseView, &q, 1.0f, out);
    return true;
}
