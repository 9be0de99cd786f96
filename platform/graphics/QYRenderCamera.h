// Render cameras: the nine-slot interface through which anything supplies a renderer with a
// projection, a view and a viewport (render targets are the cameras of this system), the
// projection-matrix builders, and the projections between screen and world.
#pragma once

#include "runtime/KZInterface.h"

#include <cstdint>

struct KZEnum;
struct KZSelector;
struct Matrix4;
struct Ray3;
struct Vector2;
struct Vector3;
struct Vector4;

// A rectangle as cameras and viewports give it: origin, then extent.
struct QYCameraRect {
    float x, y, width, height;
};

// Projection types. The screen-to-world functions also take QYProjectionOrthographicPerspective,
// an orthographic projection with a perspective term, which has no name in the table.
enum : uint32_t {
    QYProjectionOrthographic = 0,
    QYProjectionPerspective = 1,
    QYProjectionFOV = 2,
    QYProjectionOrthographicPerspective = 3,
};

// The interface "QYRenderCamera", on no fixed cache line. Each slot takes the camera; those that
// produce a matrix or rectangle take the output record first and return it. A depth range mode
// of 0 means clip depth 0..1, any other −1..1.
struct QYRenderCameraInterface {
    KZInterface base;
    uint32_t (*projectionType)(void* camera);
    uint32_t (*depthRangeMode)(void* camera);
    float (*nearDistance)(void* camera);
    float (*farDistance)(void* camera);
    Matrix4* (*projectionMatrix)(Matrix4* out, void* camera);
    Matrix4* (*viewMatrix)(Matrix4* out, void* camera);
    QYCameraRect* (*viewport)(QYCameraRect* out, void* camera);
    QYCameraRect* (*visibleRect)(QYCameraRect* out, void* camera);
    void (*setVisibleRect)(void* camera, const QYCameraRect* rect);
};

KZSelector* KZSelector_QYRenderCamera();
// "Orthographic" 0, "Perspective" 1, "FOV" 2; made on first use and kept.
KZEnum* QYProjectionTypeEnum();

// The slot wrappers. A null camera answers type 0, mode 0, near 0, far 1.0, identity matrices,
// the viewport (−1, −1, 2, 2) and the visible rectangle (0, 0, 640, 480); setting does nothing.
uint32_t QYRenderCameraGetProjectionType(void* camera);
uint32_t QYRenderCameraGetDepthRangeMode(void* camera);
float QYRenderCameraGetNear(void* camera);
float QYRenderCameraGetFar(void* camera);
Matrix4* QYRenderCameraGetProjectionMatrix(Matrix4* out, void* camera);
Matrix4* QYRenderCameraGetViewMatrix(Matrix4* out, void* camera);
QYCameraRect* QYRenderCameraGetViewport(QYCameraRect* out, void* camera);
QYCameraRect* QYRenderCameraGetVisibleRect(QYCameraRect* out, void* camera);
void QYRenderCameraSetVisibleRect(void* camera, const QYCameraRect* rect);

// The six normalised planes (a, b, c, d: inside where a x + b y + c z + d ≥ 0) of projection ×
// view, in the order left, right, bottom, top, near, far.
void QYRenderCameraGetFrustumPlanes(Vector4* out, void* camera);
// The eye and the unit direction the view looks along (its −z axis); a view without an inverse
// reads as the identity.
void QYRenderCameraGetViewRay(Ray3* out, void* camera);
// The clip-space point of a world point; false when it lies at infinity (w = 0).
bool QYRenderCameraWorldToScreen(void* camera, float x, float y, float z, float* outX, float* outY);
// The screen point is in clip-space units (−1..1 across the view). False for a null camera, a
// singular matrix, a point at infinity, an unknown projection type or a null out; out is then
// untouched.
bool QYRenderCameraScreenToWorldPoint(void* camera, Vector2 point, Vector2* out);
bool QYRenderCameraScreenToWorldRay(void* camera, Vector2 point, Ray3* out);

// The builders start from the identity and write their elements; mode is the depth range mode.
void QYMatrix4MakeOrthographic(Matrix4* out, float left, float right, float bottom, float top, float nearZ,
                               float farZ, uint32_t mode);
// The orthographic matrix with the perspective term k in elements 7 and 11 (−k).
void QYMatrix4MakeOrthographicWithPerspective(Matrix4* out, float left, float right, float bottom, float top,
                                              float nearZ, float farZ, float k, uint32_t mode);
void QYMatrix4MakePerspective(Matrix4* out, float left, float right, float bottom, float top, float nearZ,
                              float farZ, uint32_t mode);
// The vertical field of view in degrees; aspect is width ÷ height.
void QYMatrix4MakePerspectiveFOV(Matrix4* out, float fieldOfView, float aspect, float nearZ, float farZ,
                                 uint32_t mode);
// The six normalised planes of a view-projection matrix, as QYRenderCameraGetFrustumPlanes; a
// plane whose normal is zero (a degenerate matrix) is left as it is.
void QYMatrix4GetFrustumPlanes(const Matrix4* m, uint32_t mode, Vector4* out);

// Between world points and screen points in the viewport rectangle; screen z is the depth.
// False for a point at infinity or a singular matrix, with out untouched.
bool QYMatrix4ProjectToViewport(const Vector3* world, const Matrix4* view, const Matrix4* projection,
                                const QYCameraRect* viewport, Vector3* out);
bool QYMatrix4UnprojectPerspective(const Vector3* screen, const Matrix4* view, const Matrix4* projection,
                                   const QYCameraRect* viewport, uint32_t mode, Vector3* out);
bool QYMatrix4UnprojectOrthographic(const Vector3* screen, const Matrix4* view, const Matrix4* projection,
                                    const QYCameraRect* viewport, uint32_t mode, Vector3* out);
bool QYMatrix4UnprojectOrthographicWithPerspective(const Vector3* screen, const Matrix4* view,
                                                   const Matrix4* projection, const QYCameraRect* viewport,
                                                   uint32_t mode, Vector3* out);
