// Shapes and shape instances: the bounds, normalising and centring of a path list, and the mesh
// build that flattens every path, fills it with triangles and strokes each flattened subpath with
// a triangle strip into one vertex buffer of three streams, one Index16 buffer and the submeshes.
#include "platform/graphics/QYShape.h"

#include "platform/QYColor.h"
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYSVG.h"
#include "platform/graphics/QYShapeTessellate.h"
#include "platform/graphics/QYStroke.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZCopying.h"
#include "runtime/KZData.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZString.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Code of the warning given when a build ends with no vertices.
constexpr uint32_t QYReportCodeNoVertices = 1104;
// Single-precision epsilon; tolerances below it and extents near zero are treated as absent.
constexpr float Epsilon = 1.1920929e-7f;
// A fill or stroke is emitted only when its alpha is above this.
constexpr float VisibleAlpha = 0.003921f;
constexpr uint32_t BufferFlags = QYGraphicsResourceDropCPUData;

KZLazyClass shapeClass;
KZLazyClass instanceClass;

QYPath* pathAt(void* paths, int64_t index) {
    return static_cast<QYPath*>(KZListGetObjectAtIndex(paths, index));
}

// A NULL list counts as empty, which every loop over the paths relies on.
int64_t pathCount(void* paths) {
    return paths != nullptr ? KZListGetCount(paths) : 0;
}

// Moves the path points in place; callers set the bounds themselves afterwards.
void transformPaths(QYShape* shape, const Matrix4* matrix) {
    const int64_t count = pathCount(shape->paths);
    for (int64_t i = 0; i < count; i++)
        QYPathTransform(pathAt(shape->paths, i), matrix);
}

void applyFlags(QYShape* shape, uint32_t flags) {
    // Normalising wins when both bits are set. Flags 0x1040 take size 0x40, so the paths span
    // -64..64 along the larger axis, while 0x1000 and 0x1001 use 128.
    if ((flags & QYShapeFlagNormalize) != 0) {
        const uint32_t size = flags & QYShapeFlagSizeMask;
        QYShapeNormalize(shape, size > 1 ? static_cast<float>(size) : 128.0f);
    } else if ((flags & QYShapeFlagCenter) != 0) {
        QYShapeCenter(shape);
    }
}

void installInstanceHandlers(KZClass* cls) {
    KZInstallMsgHandler(cls, QYNewRenderInstance(), QYShapeInstanceNewRenderInstance);
}

KZData* newData() {
    return static_cast<KZData*>(KZInit(KZAlloc(KZMutableDataClass(), 0)));
}

// Closes the index run added since the last call as one submesh of the given type: built 30 and
// now 48 give start 30 and count 18. An empty run adds nothing, but built still advances.
void addSubmesh(std::vector<QYSubmesh>& submeshes, uint32_t type, uint32_t* built, uint32_t now) {
    if (now != *built) submeshes.push_back(QYSubmesh{type, *built, now - *built});
    *built = now;
}

// Index16 data holds two bytes per index.
uint32_t indexCount(KZData* indices) {
    return static_cast<uint32_t>(KZDataGetLength(indices) / 2);
}

// Every flattened subpath record of the outline stroked in order, one strip each.
void strokeOutline(QYShapeInstance* instance, QYPath* path, KZData* outline, KZData* const streams[4],
                   std::vector<QYSubmesh>& submeshes, uint32_t* built) {
    const Color4 color = QYPathGetStrokeColor(path);
    const uint32_t packed = QYColor4ToRGBA32(&color);
    // Half the stroke width, divided by the shape's scale because normalising scaled the paths by
    // its inverse: width 4 at scale 2 gives 1.
    const float halfWidth = 0.5f / instance->shape->scale * QYPathGetStrokeWidth(path);
    const int64_t length = KZDataGetLength(outline);
    int64_t offset = 0;
    // Stops once the bytes left can't hold a record header.
    while (offset + static_cast<int64_t>(sizeof(QYFlattenedSubpath)) <= length) {
        const auto* record = static_cast<const QYFlattenedSubpath*>(KZDataGetBytePtr(outline, offset));
        QYStrokeSubpath(record, QYPathGetStrokeStyle(path), halfWidth, instance->depth,
                        QYPathGetMiterLimit(path), packed, streams[0], streams[1], streams[2], streams[3]);
        // Each subpath's strip gets its own submesh, ending at the last index the stroker just
        // appended.
        addSubmesh(submeshes, QYPrimitiveTypeTriangleStrip, built, indexCount(streams[3]));
        // Steps over the header and the record's points, sized by the record's own point size.
        offset += static_cast<int64_t>(sizeof(QYFlattenedSubpath)) +
                  static_cast<int64_t>(record->pointCount) * record->pointSize;
    }
}

// Locks the mesh first and unlocks it last, with each buffer's lock nested inside, so the
// submeshes are set only after both buffers hold the new data.
void writeMesh(QYRenderMesh* mesh, KZData* const streams[4], const std::vector<QYSubmesh>& submeshes,
               uint32_t vertexCount) {
    QYGraphicsResourceLock(&mesh->base, true);
    QYVertexBuffer* vertices = mesh->vertexBuffer;
    QYGraphicsResourceLock(&vertices->base, true);
    // Three streams of vertexCount vertices, in the order the build appended them: positions,
    // texture coordinates, colours.
    QYVertexBufferSetSize(vertices, 3, vertexCount);
    QYVertexBufferSetStreamData(vertices, 0, KZStringGetConstantString("position", true),
                                QYVertexFormatPosition3f, streams[0]);
    QYVertexBufferSetStreamData(vertices, 1, KZStringGetConstantString("texcoord", true),
                                QYVertexFormatTexCoord2f, streams[1]);
    QYVertexBufferSetStreamData(vertices, 2, KZStringGetConstantString("color", true), QYVertexFormatColor4ub,
                                streams[2]);
    QYGraphicsResourceUnlock(&vertices->base);
    QYIndexBuffer* indices = mesh->indexBuffer;
    QYGraphicsResourceLock(&indices->base, true);
    QYIndexBufferSetData(indices, QYIndexTypeIndex16, 0, streams[3]);
    QYGraphicsResourceUnlock(&indices->base);
    QYRenderMeshSetSubmeshes(mesh, submeshes.data(), static_cast<uint32_t>(submeshes.size()));
    QYGraphicsResourceUnlock(&mesh->base);
}

} // namespace

KZClass* QYShapeClass() {
    static const KZClassDefinition definition{"QYShape", KZObjectClass,   sizeof(QYShape), 0,
                                              nullptr,   QYShapeFinalize, nullptr};
    return KZGetLazyClass(&shapeClass, definition);
}

KZClass* QYShapeInstanceClass() {
    static const KZClassDefinition definition{
        "QYShapeInstance", KZObjectClass,           sizeof(QYShapeInstance), 0,
        nullptr,           QYShapeInstanceFinalize, installInstanceHandlers};
    return KZGetLazyClass(&instanceClass, definition);
}

// Bounds are measured before the flags are applied, because normalising and centring both read
// them.
QYShape* QYShapeInit(void* object, void* paths, uint32_t flags) {
    auto* shape = static_cast<QYShape*>(KZInit(object));
    if (shape == nullptr) return nullptr;
    // A given list is stored through KZCopy; without one an empty mutable list is made, so paths
    // is never NULL after init.
    shape->paths = paths != nullptr ? KZCopy(paths) : KZInit(KZAlloc(KZMutableListClass(), 0));
    shape->scale = 1.0f;
    QYShapeUpdateBounds(shape);
    applyFlags(shape, flags);
    return shape;
}

QYShape* QYShapeInitWithSVG(void* object, KZXMLElement* root, uint32_t flags) {
    auto* shape = static_cast<QYShape*>(KZInit(object));
    if (shape == nullptr) return nullptr;
    // The loader fills the paths; an empty list is made when it leaves them NULL.
    QYLoadSVG(shape, root);
    if (shape->paths == nullptr) shape->paths = KZInit(KZAlloc(KZMutableListClass(), 0));
    shape->scale = 1.0f;
    QYShapeUpdateBounds(shape);
    // Document y points down; the mirror keeps the bounds as they were measured.
    const float height = shape->bounds.y1 - shape->bounds.y0;
    const int64_t count = pathCount(shape->paths);
    for (int64_t i = 0; i < count; i++)
        QYPathFlipVertically(pathAt(shape->paths, i), height);
    applyFlags(shape, flags);
    return shape;
}

void QYShapeFinalize(void* object) {
    auto* shape = static_cast<QYShape*>(object);
    shape->paths = KZRelease(shape->paths);
}

void QYShapeUpdateBounds(QYShape* shape) {
    // Starts inverted so the first union takes that path's bounds; with no paths the bounds stay
    // FLT_MAX..-FLT_MAX.
    Rect2 bounds{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    const int64_t count = pathCount(shape->paths);
    for (int64_t i = 0; i < count; i++) {
        const Rect2 pathBounds = QYPathGetBounds(pathAt(shape->paths, i));
        QYRect2Union(&bounds, &pathBounds, &bounds);
    }
    shape->bounds = bounds;
    shape->normalizedBounds = bounds;
    // Any earlier normalising is dropped: the normalised bounds equal the bounds and the scale
    // returns to 1.
    shape->scale = 1.0f;
}

void QYShapeNormalize(QYShape* shape, float size) {
    const Rect2 bounds = shape->bounds;
    const float hx = (bounds.x1 - bounds.x0) / 2.0f;
    const float hy = (bounds.y1 - bounds.y0) / 2.0f;
    const float extent = std::fmax(hx, hy);
    // Leaves everything unchanged for a zero, NaN or tiny extent, or one that is tiny against
    // size; the negated tests also catch NaN.
    if (!(std::fabs(extent) > Epsilon) || !(extent / size > Epsilon)) return;
    const float factor = size / extent;
    const Vector3 scale{factor, factor, 1.0f};
    // Bounds (0,0)-(200,100) with size 128 give extent 100, factor 1.28 and offset (-128,-64), so
    // the paths end up spanning (-128,-64)-(128,64).
    const Vector3 offset{-factor * (hx + bounds.x0), -factor * (hy + bounds.y0), 0.0f};
    Matrix4 matrix;
    QYMatrix4FromTransform(&matrix, nullptr, &scale, &offset);
    transformPaths(shape, &matrix);
    const Vector2 low{bounds.x0, bounds.y0};
    const Vector2 high{bounds.x1, bounds.y1};
    Vector2 lowOut;
    Vector2 highOut;
    QYMatrix4TransformVector2(&matrix, &low, 1.0f, &lowOut);
    QYMatrix4TransformVector2(&matrix, &high, 1.0f, &highOut);
    // Only the normalised bounds change, and bounds keep the source rectangle; in the example the
    // scale becomes 100/128 = 0.78125.
    shape->normalizedBounds = Rect2{lowOut.x, lowOut.y, highOut.x, highOut.y};
    shape->scale = extent / size;
}

void QYShapeCenter(QYShape* shape) {
    // Bounds (10,0)-(30,20) give a = b = -10 and end at (0,-10)-(20,10), which is not centred on
    // the origin.
    const float a = -(shape->bounds.x1 - shape->bounds.x0) / 2.0f;
    const float b = -(shape->bounds.y1 - shape->bounds.y0) / 2.0f;
    const Vector3 offset{a, b, 0.0f};
    Matrix4 matrix;
    QYMatrix4FromTransform(&matrix, nullptr, nullptr, &offset);
    transformPaths(shape, &matrix);
    shape->bounds =
        Rect2{shape->bounds.x0 + a, shape->bounds.y0 + b, shape->bounds.x1 + a, shape->bounds.y1 + b};
    shape->normalizedBounds = shape->bounds;
}

void* QYShapeGetPaths(QYShape* shape) {
    return shape->paths;
}

Rect2 QYShapeGetBounds(QYShape* shape) {
    return shape->bounds;
}

Rect2 QYShapeGetNormalizedBounds(QYShape* shape) {
    return shape->normalizedBounds;
}

float QYShapeGetScale(QYShape* shape) {
    return shape->scale;
}

// Width and height of the source bounds; for a shape with no paths they come out negative.
Vector2 QYShapeGetBoundsSize(QYShape* shape) {
    return Vector2{shape->bounds.x1 - shape->bounds.x0, shape->bounds.y1 - shape->bounds.y0};
}

Vector2 QYShapeGetNormalizedSize(QYShape* shape) {
    return Vector2{shape->normalizedBounds.x1 - shape->normalizedBounds.x0,
                   shape->normalizedBounds.y1 - shape->normalizedBounds.y0};
}

QYShapeInstance* QYShapeInstanceInit(void* object, QYGraphicsDevice* device, QYShape* shape, float tolerance,
                                     float depth, void* shader) {
    auto* instance = static_cast<QYShapeInstance*>(KZInit(object));
    if (instance == nullptr) return nullptr;
    instance->shape = static_cast<QYShape*>(KZRetain(shape));
    auto* mesh = static_cast<QYRenderMesh*>(
        QYGraphicsDeviceNewRenderMesh(device, QYPrimitiveTypeTriangles, nullptr, nullptr, shader));
    if (mesh == nullptr) {
        KZRelease(instance);
        return nullptr;
    }
    // The device's buffers go straight into the mesh's fields, and the build fills them later.
    mesh->vertexBuffer = static_cast<QYVertexBuffer*>(QYGraphicsDeviceNewVertexBuffer(device, BufferFlags));
    mesh->indexBuffer = static_cast<QYIndexBuffer*>(QYGraphicsDeviceNewIndexBuffer(device, BufferFlags));
    instance->mesh = mesh;
    const Rect2 bounds = shape->normalizedBounds;
    // Six floats from the normalised bounds: the minimum corner, then the maximum, both at z 0.
    const float box[6] = {bounds.x0, bounds.y0, 0.0f, bounds.x1, bounds.y1, 0.0f};
    QYGraphicsResourceLock(&mesh->base, true);
    QYRenderMeshSetBounds(mesh, box);
    QYGraphicsResourceUnlock(&mesh->base);
    // Tolerance and depth are set before the task is submitted, because the build reads both.
    QYShapeInstanceUpdateTolerance(instance, tolerance);
    instance->depth = depth;
    QYGraphicsResourceSubmitAsyncTask(&mesh->base, QYShapeInstanceBuildMesh, instance);
    return instance;
}

// Forwards the message to the mesh's own handler for the same selector, so a shape instance
// renders as its mesh.
intptr_t QYShapeInstanceNewRenderInstance(void* object, KZSelector* selector, void* argument) {
    QYRenderMesh* mesh = static_cast<QYShapeInstance*>(object)->mesh;
    KZMsgHandler* handler = KZGetMsgHandler(mesh, selector);
    return handler->method(mesh, selector, argument);
}

void QYShapeInstanceFinalize(void* object) {
    auto* instance = static_cast<QYShapeInstance*>(object);
    instance->shape = static_cast<QYShape*>(KZRelease(instance->shape));
    instance->mesh = static_cast<QYRenderMesh*>(KZRelease(instance->mesh));
}

bool QYShapeInstanceUpdateTolerance(QYShapeInstance* instance, float tolerance) {
    // The negated test sends zero, negative and NaN tolerances to 1.
    if (!(tolerance >= Epsilon)) tolerance = 1.0f;
    const float scale = instance->shape->scale;
    // Only a shrunk shape is adjusted: tolerance 1, a device default scale of 2 and a shape scale
    // of 4 give 2*1/(2*4) = 0.25. The mesh must already exist, since its device is read here.
    if (scale > 1.0f)
        tolerance = 2.0f * tolerance / (QYGraphicsDeviceGetDefaultScale(instance->mesh->base.device) * scale);
    // An unchanged value answers false, so the caller submits no rebuild.
    if (tolerance == instance->tolerance) return false;
    instance->tolerance = tolerance;
    return true;
}

void QYShapeInstanceSetTolerance(QYShapeInstance* instance, float tolerance) {
    // Waiting first keeps a running build from reading the tolerance while it changes.
    QYGraphicsResourceWaitForAsyncTask(&instance->mesh->base);
    if (QYShapeInstanceUpdateTolerance(instance, tolerance))
        QYGraphicsResourceSubmitAsyncTask(&instance->mesh->base, QYShapeInstanceBuildMesh, instance);
}

void QYShapeInstanceWaitForMesh(QYShapeInstance* instance) {
    QYGraphicsResourceWaitForAsyncTask(&instance->mesh->base);
}

void QYShapeInstanceBuildMesh(void*, void* object) {
    auto* instance = static_cast<QYShapeInstance*>(object);
    KZData* outline = newData();
    KZData* const streams[4] = {newData(), newData(), newData(), newData()};
    void* paths = instance->shape->paths;
    const int64_t count = pathCount(paths);
    std::vector<QYSubmesh> submeshes;
    // Summed only to size the submesh reservation below.
    size_t subpaths = 0;
    for (int64_t i = 0; i < count; i++)
        subpaths += QYPathGetSubpathCount(pathAt(paths, i));
    submeshes.reserve(2 * subpaths);
    uint32_t built = 0;
    for (int64_t i = 0; i < count; i++) {
        QYPath* path = pathAt(paths, i);
        // One outline buffer serves every path, so it is emptied before each flattening to keep
        // earlier records out.
        KZDataSetLength(outline, 0);
        QYPathFlatten(path, instance->tolerance, outline);
        const Color4 fill = QYPathGetFillColor(path);
        if (fill.a > VisibleAlpha) {
            // Fill and stroke read the same flattened outline; when holes are merged, the fill
            // works on its own copy, so the stroke still sees the original records.
            QYShapeTessellate(outline, &fill, streams[0], streams[1], streams[2], streams[3]);
            addSubmesh(submeshes, QYPrimitiveTypeTriangles, &built, indexCount(streams[3]));
        }
        if (QYPathGetStrokeWidth(path) > 0.0f && QYPathGetStrokeColor(path).a > VisibleAlpha)
            strokeOutline(instance, path, outline, streams, submeshes, &built);
    }
    // Positions are three floats, 12 bytes, per vertex.
    const auto vertexCount = static_cast<uint32_t>(KZDataGetLength(streams[0]) / 12);
    // With no vertices, the warning is the only effect and the mesh keeps whatever it held before.
    if (vertexCount == 0)
        QYReport(QYReportLevelWarning, QYReportCodeNoVertices, 0, "QYShape: No vertices in shape");
    else
        writeMesh(instance->mesh, streams, submeshes, vertexCount);
    // Every temporary buffer is released on both branches.
    KZRelease(outline);
    for (KZData* data : streams)
        KZRelease(data);
}

QYShape* QYShapeInstanceGetShape(QYShapeInstance* instance) {
    return instance->shape;
}

QYRenderMesh* QYShapeInstanceGetRenderMesh(QYShapeInstance* instance) {
    return instance->mesh;
}

float QYShapeInstanceGetTolerance(QYShapeInstance* instance) {
    return instance->tolerance;
}

// Instance bounds, scale and sizes are read straight from the shared shape.
Rect2 QYShapeInstanceGetBounds(QYShapeInstance* instance) {
    return QYShapeGetBounds(instance->shape);
}

Rect2 QYShapeInstanceGetNormalizedBounds(QYShapeInstance* instance) {
    return QYShapeGetNormalizedBounds(instance->shape);
}

float QYShapeInstanceGetScale(QYShapeInstance* instance) {
    return QYShapeGetScale(instance->shape);
}

Vector2 QYShapeInstanceGetBoundsSize(QYShapeInstance* instance) {
    return QYShapeGetBoundsSize(instance->shape);
}

Vector2 QYShapeInstanceGetNormalizedSize(QYShapeInstance* instance) {
    return QYShapeGetNormalizedSize(instance->shape);
}
