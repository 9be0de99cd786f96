// Shapes and shape instances: a shape is an immutable list of paths with its bounds, optionally
// normalised to a size or centred; an instance turns it into one render mesh of a device, built
// as the mesh's asynchronous task (fills as triangles, strokes as triangle strips).
#pragma once

#include "platform/QYVector.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct KZSelector;
struct KZXMLElement;
struct QYGraphicsDevice;
struct QYGraphicsResource;
struct QYRenderMesh;

struct QYShape {
    KZObject header;
    void* paths; // a list of QYPath, owned
    Rect2 bounds;
    Rect2 normalizedBounds;
    float scale; // source units per normalised unit
};

struct QYShapeInstance {
    KZObject header;
    QYShape* shape;     // retained
    QYRenderMesh* mesh; // owned
    float tolerance;    // flattening tolerance in shape units
    float depth;        // z of every stroke vertex
};

// Init flags: bits 0-11 a size, normalise to it (0 or 1 means 128), centre (only without normalise).
enum : uint32_t {
    QYShapeFlagSizeMask = 0x0FFF,
    QYShapeFlagNormalize = 0x1000,
    QYShapeFlagCenter = 0x2000,
};

// "QYShape" and "QYShapeInstance" on the root object class, each made once.
KZClass* QYShapeClass();
KZClass* QYShapeInstanceClass();

QYShape* QYShapeInit(void* shape, void* paths, uint32_t flags);
// The document's paths mirrored about the bounds' height; the bounds are kept as they were.
QYShape* QYShapeInitWithSVG(void* shape, KZXMLElement* root, uint32_t flags);
void QYShapeFinalize(void* shape);
void QYShapeUpdateBounds(QYShape* shape);
// Scales and moves the paths to span -size..size along the larger axis, centred on the origin.
void QYShapeNormalize(QYShape* shape, float size);
// Moves by half the size (not to the centre): only bounds starting at the origin end up centred.
void QYShapeCenter(QYShape* shape);

void* QYShapeGetPaths(QYShape* shape);
Rect2 QYShapeGetBounds(QYShape* shape);
Rect2 QYShapeGetNormalizedBounds(QYShape* shape);
float QYShapeGetScale(QYShape* shape);
Vector2 QYShapeGetBoundsSize(QYShape* shape);
Vector2 QYShapeGetNormalizedSize(QYShape* shape);

// Makes the mesh and its buffers through the device and submits the first build; NULL, with the
// instance released, when the device makes no mesh.
QYShapeInstance* QYShapeInstanceInit(void* instance, QYGraphicsDevice* device, QYShape* shape,
                                     float tolerance, float depth, void* shader);
void QYShapeInstanceFinalize(void* instance);
// The QYNewRenderInstance handler: the mesh's own handler answers for the mesh and the argument.
intptr_t QYShapeInstanceNewRenderInstance(void* instance, KZSelector* selector, void* argument);
// True when the tolerance (0 becomes 1, scaled for a normalised shape) changed.
bool QYShapeInstanceUpdateTolerance(QYShapeInstance* instance, float tolerance);
// Waits for a running build, then rebuilds when the tolerance changed.
void QYShapeInstanceSetTolerance(QYShapeInstance* instance, float tolerance);
void QYShapeInstanceWaitForMesh(QYShapeInstance* instance);
// The build task: the resource is the mesh, the argument the instance.
void QYShapeInstanceBuildMesh(void* resource, void* instance);

QYShape* QYShapeInstanceGetShape(QYShapeInstance* instance);
QYRenderMesh* QYShapeInstanceGetRenderMesh(QYShapeInstance* instance);
float QYShapeInstanceGetTolerance(QYShapeInstance* instance);
Rect2 QYShapeInstanceGetBounds(QYShapeInstance* instance);
Rect2 QYShapeInstanceGetNormalizedBounds(QYShapeInstance* instance);
float QYShapeInstanceGetScale(QYShapeInstance* instance);
Vector2 QYShapeInstanceGetBoundsSize(QYShapeInstance* instance);
Vector2 QYShapeInstanceGetNormalizedSize(QYShapeInstance* instance);
