// Shapes and shape instances on the recording device: bounds, normalising and centring, the SVG
// mirror, the tolerance rule, the mesh a build writes (streams, indices, submeshes, bounds), the
// empty build that keeps the old mesh, render instances through the mesh, and pool builds.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShape.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadPool.h"
#include "runtime/KZXML.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Builds shapes from rectangles, circles, strokes and SVG, turns them into shape instances on a
// recording test device, and reads back what each build uploaded. The fixture owns what it makes
// through keep and releases it in TearDown before the device, while shapeOf takes over each path's
// reference. builtMesh waits for an instance's mesh, then copies the vertex upload as 24-byte
// vertices, the index upload as 16-bit indices and the mesh's submesh list, so tests compare plain
// vectors. The last test runs the same build on a device with a thread pool and expects identical
// bytes.
struct ShapeVertex {
    float position[3];
    float texcoord[2];
    uint8_t color[4];
};
// Position, texture coordinate and colour packed as 12, 8 and 4 bytes; builtMesh slices the vertex
// upload by this size.
static_assert(sizeof(ShapeVertex) == 24);

// Plain copies of one build's uploads; vertexBytes keeps the raw bytes for exact comparison
// between builds.
struct BuiltMesh {
    std::vector<ShapeVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<QYSubmesh> submeshes;
    std::vector<uint8_t> vertexBytes;
};

class ShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZPushAutoreleasePool();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        QYReportRecorderClear();
    }
    void TearDown() override {
        // Owned shapes and instances go before the device the instances were made on.
        for (void* object : owned)
            KZRelease(object);
        KZRelease(device);
        KZPopAutoreleasePool();
    }

    template <typename T>
    T* keep(T* object) {
        owned.push_back(object);
        return object;
    }

    // The caller holds the new path until it hands it to shapeOf or releases it.
    QYPath* newPath() { return QYPathInit(KZAlloc(QYPathClass(), 0)); }

    QYShape* shapeOf(const std::vector<QYPath*>& paths, uint32_t flags) {
        void* list = KZInit(KZAlloc(KZMutableListClass(), 0));
        for (QYPath* path : paths) {
            // Each path is released right after appending, so the caller's reference is spent
            // here.
            KZListAppendObject(list, path);
            KZRelease(path);
        }
        auto* shape = QYShapeInit(KZAlloc(QYShapeClass(), 0), list, flags);
        KZRelease(list);
        return keep(shape);
    }

    QYPath* rectPath(float x, float y, float width, float height) {
        QYPath* path = newPath();
        QYPathAddRect(path, x, y, width, height);
        return path;
    }

    QYShapeInstance* instanceOf(QYShape* shape, float tolerance, QYGraphicsDevice* on = nullptr) {
        // With no device given, the fixture's device is used; no shader is passed.
        return keep(QYShapeInstanceInit(KZAlloc(QYShapeInstanceClass(), 0), on != nullptr ? on : device,
                                        shape, tolerance, 0.0f, nullptr));
    }

    static BuiltMesh builtMesh(QYShapeInstance* instance) {
        // The build may run on a thread pool, so the mesh is read only after waiting for it.
        QYShapeInstanceWaitForMesh(instance);
        QYRenderMesh* mesh = QYShapeInstanceGetRenderMesh(instance);
        BuiltMesh built;
        const QYTestVertexUpload vertices =
            QYTestGraphicsVertexBufferGetUpload(QYRenderMeshGetVertexBuffer(mesh));
        built.vertexBytes = vertices.vertices;
        // Bytes are divided into whole 24-byte vertices; any remainder is not copied.
        built.vertices.resize(vertices.vertices.size() / sizeof(ShapeVertex));
        std::memcpy(built.vertices.data(), vertices.vertices.data(),
                    built.vertices.size() * sizeof(ShapeVertex));
        const QYTestIndexUpload indices =
            QYTestGraphicsIndexBufferGetUpload(QYRenderMeshGetIndexBuffer(mesh));
        // Indices are 16-bit, two bytes each.
        built.indices.resize(indices.indices.size() / 2);
        std::memcpy(built.indices.data(), indices.indices.data(), built.indices.size() * 2);
        // The submesh array is sized from the mesh's count before the copy fills it.
        built.submeshes.resize(QYRenderMeshGetSubmeshCount(mesh));
        QYRenderMeshCopySubmeshes(mesh, built.submeshes.data(),
                                  static_cast<uint32_t>(built.submeshes.size()));
        return built;
    }

    QYGraphicsDevice* device = nullptr;
    std::vector<void*> owned;
};

void expectRect(const Rect2& rect, float x0, float y0, float x1, float y1) {
    // Each edge is compared within the few ULPs EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ(rect.x0, x0);
    EXPECT_FLOAT_EQ(rect.y0, y0);
    EXPECT_FLOAT_EQ(rect.x1, x1);
    EXPECT_FLOAT_EQ(rect.y1, y1);
}

bool operator==(const QYSubmesh& a, const QYSubmesh& b) {
    // Equality over the three fields, so tests can compare submeshes with EXPECT_TRUE.
    return a.primitiveType == b.primitiveType && a.first == b.first && a.count == b.count;
}

TEST_F(ShapeTest, AFilledRectangleBuildsOneTriangleSubmesh) {
    QYShapeInstance* instance = instanceOf(shapeOf({rectPath(0, 0, 10, 10)}, 0), 1.0f);
    const BuiltMesh built = builtMesh(instance);
    // The fifth vertex repeats the first corner and is the shared vertex of all three triangles.
    const float corners[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    ASSERT_EQ(built.vertices.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        const ShapeVertex& vertex = built.vertices[i];
        EXPECT_FLOAT_EQ(vertex.position[0], corners[i][0]);
        EXPECT_FLOAT_EQ(vertex.position[1], corners[i][1]);
        EXPECT_FLOAT_EQ(vertex.position[2], 0.0f);
        // Texture coordinates are half the position plus one half: x = 10 gives 5.5.
        EXPECT_FLOAT_EQ(vertex.texcoord[0], 0.5f * corners[i][0] + 0.5f);
        EXPECT_FLOAT_EQ(vertex.texcoord[1], 0.5f * corners[i][1] + 0.5f);
        for (uint8_t channel : vertex.color)
            EXPECT_EQ(channel, 0xFF);
    }
    // Three triangles of three indices each, every one starting at vertex 4.
    EXPECT_EQ(built.indices, (std::vector<uint16_t>{4, 0, 1, 4, 1, 2, 4, 2, 3}));
    ASSERT_EQ(built.submeshes.size(), 1u);
    // One submesh from index 0 spanning all nine indices.
    EXPECT_TRUE(built.submeshes[0] == (QYSubmesh{4, 0, 9}));
    float bounds[6];
    QYRenderMeshGetBounds(bounds, QYShapeInstanceGetRenderMesh(instance));
    // Minimum x, y, z then maximum x, y, z of the flat rectangle.
    const float expected[6] = {0, 0, 0, 10, 10, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(bounds[i], expected[i]);
    const QYVertexBuffer* buffer = QYRenderMeshGetVertexBuffer(QYShapeInstanceGetRenderMesh(instance));
    EXPECT_EQ(QYVertexBufferGetStreamCount(const_cast<QYVertexBuffer*>(buffer)), 3u);
}

TEST_F(ShapeTest, ANormalisedRectangleSpansTheSize) {
    QYShapeInstance* instance = instanceOf(shapeOf({rectPath(0, 0, 10, 10)}, QYShapeFlagNormalize), 1.0f);
    // Scale is the longer side over 256: 10 / 256 = 0.0390625.
    EXPECT_FLOAT_EQ(QYShapeInstanceGetScale(instance), 0.0390625f);
    const BuiltMesh built = builtMesh(instance);
    ASSERT_EQ(built.vertices.size(), 5u);
    // Corners land at minus and plus 128, so the normalised rectangle spans 256 and is centred on
    // the origin.
    EXPECT_FLOAT_EQ(built.vertices[0].position[0], -128.0f);
    EXPECT_FLOAT_EQ(built.vertices[0].position[1], -128.0f);
    EXPECT_FLOAT_EQ(built.vertices[2].position[0], 128.0f);
    EXPECT_FLOAT_EQ(built.vertices[2].position[1], 128.0f);
}

TEST_F(ShapeTest, AStrokeBuildsOneStripPerSubpath) {
    QYPath* path = newPath();
    // A fill with zero alpha leaves only the stroke's geometry, hence one submesh.
    const Color4 clear{1, 1, 1, 0};
    const Color4 red{1, 0, 0, 1};
    QYPathSetFillColor(path, &clear);
    QYPathSetStrokeColor(path, &red);
    QYPathSetStrokeWidth(path, 2);
    const Vector2 from{0, 0};
    const Vector2 to{10, 0};
    QYPathMoveTo(path, &from, 0);
    QYPathLineTo(path, &to);
    QYPathEndSubpath(path);
    const BuiltMesh built = builtMesh(instanceOf(shapeOf({path}, 0), 1.0f));
    ASSERT_EQ(built.submeshes.size(), 1u);
    // The single stroke submesh starts at index 0 and has four indices.
    EXPECT_TRUE(built.submeshes[0] == (QYSubmesh{5, 0, 4}));
    ASSERT_FALSE(built.vertices.empty());
    for (const ShapeVertex& vertex : built.vertices) {
        EXPECT_EQ(vertex.color[0], 0xFF);
        EXPECT_EQ(vertex.color[1], 0x00);
        EXPECT_EQ(vertex.color[2], 0x00);
        EXPECT_EQ(vertex.color[3], 0xFF);
        EXPECT_FLOAT_EQ(std::abs(vertex.position[1]), 1.0f); // half the width either side
    }
}

TEST_F(ShapeTest, AFillAndAStrokeGiveTrianglesThenStrips) {
    QYPath* path = rectPath(0, 0, 10, 10);
    const Color4 blue{0, 0, 1, 1};
    QYPathSetStrokeColor(path, &blue);
    QYPathSetStrokeWidth(path, 1);
    QYPath* second = rectPath(20, 0, 5, 5);
    QYPathSetFillColor(second, &blue);
    // The first rectangle gives a fill and a stroke, the second only a fill: three submeshes.
    const BuiltMesh built = builtMesh(instanceOf(shapeOf({path, second}, 0), 1.0f));
    ASSERT_EQ(built.submeshes.size(), 3u);
    EXPECT_EQ(built.submeshes[0].primitiveType, 4u);
    EXPECT_EQ(built.submeshes[1].primitiveType, 5u);
    EXPECT_EQ(built.submeshes[2].primitiveType, 4u);
    // The stroke begins after the first fill's nine indices.
    EXPECT_EQ(built.submeshes[1].first, 9u);
    EXPECT_EQ(built.submeshes[2].first, built.submeshes[1].first + built.submeshes[1].count);
    // Submeshes follow one another with no gap and end at the last index.
    EXPECT_EQ(built.submeshes[2].first + built.submeshes[2].count, built.indices.size());
}

TEST_F(ShapeTest, AnEmptyBuildReportsAndKeepsTheOldMesh) {
    QYPath* path = rectPath(0, 0, 10, 10);
    QYShapeInstance* instance = instanceOf(shapeOf({path}, 0), 1.0f);
    const BuiltMesh before = builtMesh(instance);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // An alpha this small yields no vertices once the tolerance change rebuilds.
    const Color4 faint{1, 1, 1, 0.003f};
    QYPathSetFillColor(path, &faint);
    // Changing the tolerance starts the rebuild that finds nothing to draw.
    QYShapeInstanceSetTolerance(instance, 2.0f);
    const BuiltMesh after = builtMesh(instance);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    // One report with code 1104, while the uploads stay byte for byte as before.
    EXPECT_EQ(reports[0].level, 2u);
    EXPECT_EQ(reports[0].code, 1104u);
    EXPECT_EQ(reports[0].text, "QYShape: No vertices in shape");
    EXPECT_EQ(after.vertexBytes, before.vertexBytes);
    EXPECT_EQ(after.indices, before.indices);
    ASSERT_EQ(after.submeshes.size(), 1u);
    EXPECT_TRUE(after.submeshes[0] == before.submeshes[0]);
}

TEST_F(ShapeTest, NormalisingScalesToTheSizeAndKeepsTheBounds) {
    struct Case {
        uint32_t flags;
        float size;
    };
    // Each case pairs a flag word with the half-height its normalised bounds must reach; the
    // rectangle is 40 high, so the scale is 40 / (2 × size): 20 / 128 = 0.15625 for 128 and 20 / 5
    // = 4 for 5.
    for (const Case c : {Case{0x1000, 128}, Case{0x1005, 5}, Case{0x1001, 128}}) {
        QYShape* shape = shapeOf({rectPath(10, 10, 20, 40)}, c.flags);
        expectRect(QYShapeGetNormalizedBounds(shape), -c.size / 2, -c.size, c.size / 2, c.size);
        // The shape's own bounds keep the original rectangle, while the path's bounds are
        // rewritten to the normalised ones.
        expectRect(QYShapeGetBounds(shape), 10, 10, 30, 50);
        EXPECT_FLOAT_EQ(QYShapeGetScale(shape), 20.0f / c.size);
        auto* path = static_cast<QYPath*>(KZListGetObjectAtIndex(QYShapeGetPaths(shape), 0));
        expectRect(QYPathGetBounds(path), -c.size / 2, -c.size, c.size / 2, c.size);
    }
    // The bounds size is the rectangle's 20 by 40; the normalised size is twice the half-extents,
    // 128 by 256.
    QYShape* shape = shapeOf({rectPath(10, 10, 20, 40)}, 0x1000);
    const Vector2 size = QYShapeGetBoundsSize(shape);
    EXPECT_FLOAT_EQ(size.x, 20.0f);
    EXPECT_FLOAT_EQ(size.y, 40.0f);
    const Vector2 normalized = QYShapeGetNormalizedSize(shape);
    EXPECT_FLOAT_EQ(normalized.x, 128.0f);
    EXPECT_FLOAT_EQ(normalized.y, 256.0f);
}

TEST_F(ShapeTest, CentringMovesByHalfTheSize) {
    QYShape* shape = shapeOf({rectPath(10, 10, 20, 40)}, QYShapeFlagCenter);
    // The rectangle moves by minus half its size: x0 = 10 − 10 = 0 and y0 = 10 − 20 = −10, and
    // shape, normalised and path bounds all agree.
    expectRect(QYShapeGetBounds(shape), 0, -10, 20, 30);
    expectRect(QYShapeGetNormalizedBounds(shape), 0, -10, 20, 30);
    auto* path = static_cast<QYPath*>(KZListGetObjectAtIndex(QYShapeGetPaths(shape), 0));
    expectRect(QYPathGetBounds(path), 0, -10, 20, 30);
    // Centring is ignored when normalising.
    expectRect(QYShapeGetNormalizedBounds(shapeOf({rectPath(10, 10, 20, 40)}, 0x3000)), -64, -128, 64, 128);
}

TEST_F(ShapeTest, AnEmptyShapeKeepsTheEmptyBounds) {
    // With no paths there is nothing to scale, so the scale stays 1.
    QYShape* shape = shapeOf({}, QYShapeFlagNormalize);
    EXPECT_FLOAT_EQ(QYShapeGetScale(shape), 1.0f);
    EXPECT_EQ(KZListGetCount(QYShapeGetPaths(shape)), 0);
    // Making the shape reports nothing; its instance's build reports once with the no-vertices
    // code.
    instanceOf(shape, 1.0f);
    const auto reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 1104u);
}

TEST_F(ShapeTest, SVGShapesAreMirroredAboutTheirHeight) {
    KZString* text = KZStringInitWithCString(
        KZAlloc(KZStringClass(), 0), "<svg><rect x=\"10\" y=\"10\" width=\"20\" height=\"40\"/></svg>");
    KZXMLElement* root = KZXMLParse(text, 0);
    KZRelease(text);
    // The shape's bounds keep the SVG rectangle's 10..30 by 10..50.
    auto* shape = keep(QYShapeInitWithSVG(KZAlloc(QYShapeClass(), 0), root, 0));
    ASSERT_EQ(KZListGetCount(QYShapeGetPaths(shape)), 1);
    expectRect(QYShapeGetBounds(shape), 10, 10, 30, 50);
    auto* path = static_cast<QYPath*>(KZListGetObjectAtIndex(QYShapeGetPaths(shape), 0));
    // The path is mirrored: each y becomes the height, 40, minus y, so 10..50 becomes −10..30.
    expectRect(QYPathGetBounds(path), 10, -10, 30, 30);
    const Color4 fill = QYPathGetFillColor(path);
    // With no fill given in the SVG, the path fills opaque black.
    EXPECT_FLOAT_EQ(fill.r + fill.g + fill.b, 0.0f);
    EXPECT_FLOAT_EQ(fill.a, 1.0f);
}

TEST_F(ShapeTest, ToleranceFollowsTheScale) {
    // Asked with a tolerance of 0, the instance reads 1.
    QYShapeInstance* small = instanceOf(shapeOf({rectPath(10, 10, 20, 40)}, 0x1000), 0.0f);
    EXPECT_FLOAT_EQ(QYShapeInstanceGetTolerance(small), 1.0f);
    // A shape of scale 100 flattens finer in shape units: 2t ÷ (default scale × scale).
    QYShapeInstance* large = instanceOf(shapeOf({rectPath(0, 0, 1000, 1000)}, 0x1005), 0.5f);
    // Here the scale is 1000 / (2 × 5) = 100 and 2 × 0.5 = 1, so the tolerance is 1 / (default
    // scale × 100).
    EXPECT_FLOAT_EQ(QYShapeInstanceGetTolerance(large),
                    2.0f * 0.5f / (QYGraphicsDeviceGetDefaultScale(device) * 100.0f));
}

TEST_F(ShapeTest, ARenderInstanceComesFromTheMesh) {
    auto* shader = keep(static_cast<QYShader*>(QYGraphicsDeviceNewShader(device)));
    QYGraphicsResourceLock(&shader->base, true);
    QYShaderSetVertexSource(shader, KZStringGetConstantString("constant tint 0x18000004\n", true));
    QYGraphicsResourceUnlock(&shader->base);
    auto* instance = keep(QYShapeInstanceInit(KZAlloc(QYShapeInstanceClass(), 0), device,
                                              shapeOf({rectPath(0, 0, 1, 1)}, 0), 1.0f, 0.0f, shader));
    // The render instance takes the instance's mesh as its render object.
    void* render = keep(QYRenderObjectNewRenderInstance(instance, nullptr));
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(QYRenderInstanceGetRenderObject(render), QYShapeInstanceGetRenderMesh(instance));
}

TEST_F(ShapeTest, APoolBuildMatchesTheInlineBuild) {
    // The same paths, tolerance and changes run on each device, so only where the build runs
    // differs.
    auto build = [this](QYGraphicsDevice* on) {
        QYPath* path = newPath();
        const Vector2 centre{20, 20};
        QYPathAddCircle(path, &centre, 15);
        const Color4 green{0, 1, 0, 0.5f};
        QYPathSetStrokeColor(path, &green);
        QYPathSetStrokeWidth(path, 3);
        QYPathSetStrokeStyle(path, QYPathRoundJoins);
        QYShapeInstance* instance = instanceOf(shapeOf({path, rectPath(0, 0, 5, 5)}, 0), 0.25f, on);
        // Each change waits for the running build before starting the next.
        for (float tolerance : {0.5f, 0.1f, 2.0f, 0.05f})
            QYShapeInstanceSetTolerance(instance, tolerance);
        return builtMesh(instance);
    };
    // The fixture device has no thread pool set.
    const BuiltMesh inline_ = build(device);
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    KZThreadPoolSetThreadCount(pool, 4);
    QYGraphicsDevice* pooled = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
    QYGraphicsDeviceSetThreadPool(pooled, pool);
    const BuiltMesh onPool = build(pooled);
    // The pooled build must match the other byte for byte.
    EXPECT_EQ(onPool.vertexBytes, inline_.vertexBytes);
    EXPECT_EQ(onPool.indices, inline_.indices);
    ASSERT_EQ(onPool.submeshes.size(), inline_.submeshes.size());
    for (size_t i = 0; i < onPool.submeshes.size(); i++)
        EXPECT_TRUE(onPool.submeshes[i] == inline_.submeshes[i]);
    // Instances are released here while the pooled device and its pool still exist; storing
    // KZRelease's result and clearing the list keeps TearDown from releasing them again.
    for (void*& object : owned)
        object = KZRelease(object);
    owned.clear();
    // The pool is detached before both the device and the pool are released.
    QYGraphicsDeviceSetThreadPool(pooled, nullptr);
    KZRelease(pooled);
    KZRelease(pool);
}

} // namespace
