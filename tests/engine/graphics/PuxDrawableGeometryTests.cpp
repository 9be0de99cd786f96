// The drawable's geometry: quad indices, grids (with the 16-bit limit and counts that are not
// finite), quads and the full-screen quad, corner builders, streams and their numbering, buffer
// creation flags and options, CPU meshes and the shared quad-batch layout, and the write locks
// held between a begin and its commit.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/graphics/PuxGraphicsDrawable.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

using MeshWriter = PuxGraphicsDrawable::MeshWriter;

// Corner order is (x0,y0), (x1,y0), (x0,y1), (x1,y1), and the expected position and texcoord
// streams below follow this order.
const PuxQuad unitQuad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};

// Builds a quad from two opposite corners with the same corner order as unitQuad.
PuxQuad rectQuad(float x0, float y0, float x1, float y1) {
    return PuxQuad{{PuxPoint(x0, y0), PuxPoint(x1, y0), PuxPoint(x0, y1), PuxPoint(x1, y1)}};
}

// PuxFillQuadIndices gives quad q the indices 4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1, so the third quad
// (q = 2) gets 8, 9, 10, 11, 10, 9.
TEST(QuadIndicesTest, SixIndicesAQuadInTwoTriangles) {
    // The vector starts at 0xFFFF so that any entry the fill skipped would show up in the
    // comparison.
    std::vector<uint16_t> indices(18, 0xFFFF);
    PuxFillQuadIndices(indices.data(), 3);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9}));
    // A zero count and a null destination are both accepted here; the test only needs these calls
    // to return.
    PuxFillQuadIndices(indices.data(), 0);
    PuxFillQuadIndices(nullptr, 3);
}

// Builds on DrawableTest, which supplies newDrawable and the stream, index and lock readers used
// throughout this file.
class DrawableGeometryTest : public DrawableTest {};

// Columns and rows count vertices, not cells, so 3 x 2 gives six vertices and two cells: x takes
// 10, 20, 30 and y takes 20, 40.
TEST_F(DrawableGeometryTest, AThreeByTwoGridSpreadsItsVerticesEvenly) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    drawable->buildGridDefault(rectQuad(10, 20, 30, 40), rectQuad(0, 0, 1, 0.5f), 3, 2);
    EXPECT_EQ(drawable->renderFlags, 0x10001u);
    // Each cell with top-left vertex a emits a, a+1, a+3, a+3, a+1, a+4 (three columns), so cell 0
    // is 0,1,3,3,1,4 and cell 1 is 1,2,4,4,2,5.
    EXPECT_EQ(indicesOf(drawable), (std::vector<uint16_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
    EXPECT_EQ(streamFloats(drawable, "position"),
              (std::vector<float>{10, 20, 20, 20, 30, 20, 10, 40, 20, 40, 30, 40}));
    // Texcoords span the texture quad (0,0)-(1,0.5) in the same steps: s takes 0, 0.5, 1 and t
    // takes 0, 0.5.
    EXPECT_EQ(streamFloats(drawable, "texcoord"),
              (std::vector<float>{0, 0, 0.5f, 0, 1, 0, 0, 0.5f, 0.5f, 0.5f, 1, 0.5f}));
    EXPECT_EQ(QYIndexBufferGetFormat(indexBufferOf(drawable)), QYIndexTypeIndex16);
}

// vertices is the exact vertex count that the grid must end up with after clamping and reduction.
struct GridCountCase {
    const char* name;
    int32_t columns;
    int32_t rows;
    uint32_t vertices;
};

class GridCountTest : public DrawableTest, public ::testing::WithParamInterface<GridCountCase> {};

// Fewer than two along a side gives two; a grid past 16-bit indices is reduced keeping its ratio.
TEST_P(GridCountTest, GivesAGridThatItsIndicesAddress) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    drawable->buildGridDefault(unitQuad, unitQuad, GetParam().columns, GetParam().rows);
    const uint32_t vertices = vertexCountOf(drawable);
    EXPECT_EQ(vertices, GetParam().vertices);
    const std::vector<uint16_t> indices = indicesOf(drawable);
    ASSERT_FALSE(indices.empty());
    // The largest index must be below the vertex count, so no triangle reaches past the buffer
    // after a reduction.
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), vertices);
}

// 300 x 300 = 90,000 is over 65,536 and comes down to 256 x 256 = 65,536. 1000 x 100 becomes 809 x
// 80 = 64,720. INT_MAX x 2 becomes 32,768 x 2 = 65,536. Negative counts, INT_MIN among them,
// become 2 x 2.
const GridCountCase gridCountCases[] = {
    {"OneByOne", 1, 1, 4},
    {"NegativeCounts", -5, INT_MIN, 4},
    {"ThreeHundredSquared", 300, 300, 256 * 256},
    {"WideBeyondTheLimit", 1000, 100, 809 * 80},
    {"IntMaxByTwo", INT_MAX, 2, 32768 * 2},
};

// Test names come from each case's name field, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(Counts, GridCountTest, ::testing::ValuesIn(gridCountCases),
                         [](const ::testing::TestParamInfo<GridCountCase>& info) { return info.param.name; });

// A 1 x 1 request becomes a single 2 x 2 cell, whose six indices follow the same a, a+1, a+2, a+2,
// a+1, a+3 pattern with two columns.
TEST_F(DrawableGeometryTest, OneByOneGridHasFourVerticesAndSixIndices) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    drawable->buildGridDefault(unitQuad, unitQuad, 1, 1);
    EXPECT_EQ(vertexCountOf(drawable), 4u);
    EXPECT_EQ(indicesOf(drawable), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

struct CellCase {
    const char* name;
    PuxQuad quad;
    float cellWidth;
    float cellHeight;
    uint32_t vertices; // 0: at most 65,536
};

class GridByCellSizeTest : public DrawableTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(GridByCellSizeTest, CountsComeFromTheCellSize) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    const CellCase& c = GetParam();
    drawable->buildGridByCellSizeDefault(c.quad, unitQuad, c.cellWidth, c.cellHeight);
    const uint32_t vertices = vertexCountOf(drawable);
    // A zero expectation is used for huge grids, where only the 16-bit ceiling is checked rather
    // than an exact reduced count.
    if (c.vertices != 0)
        EXPECT_EQ(vertices, c.vertices);
    else
        EXPECT_LE(vertices, 65536u);
    const std::vector<uint16_t> indices = indicesOf(drawable);
    ASSERT_FALSE(indices.empty());
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), vertices);
}

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The expected 8 x 5 is one more than the rounded-up cell count: 100/16 = 6.25 gives 7 cells, and
// 50/16 = 3.125 gives 4. An infinite cell width gives 100/inf = 0 cells, which still ends at two
// columns. Zero, negative, NaN and infinite-extent inputs all fall back to 2 x 2.
const CellCase cellCases[] = {
    {"HundredByFiftyIn16", rectQuad(0, 0, 100, 50), 16, 16, 8 * 5},
    {"ZeroCells", rectQuad(0, 0, 100, 50), 0, 0, 4},
    {"NegativeCells", rectQuad(0, 0, 100, 50), -3, -3, 4},
    {"ThousandSquaredInUnitCells", rectQuad(0, 0, 1000, 1000), 1, 1, 0},
    {"TinyCells", rectQuad(0, 0, 1000, 1000), 1e-30f, 1e-30f, 0},
    {"InfiniteQuad", rectQuad(0, 0, Infinity, 50), 16, 16, 4},
    {"NaNQuad", rectQuad(0, NaN, 100, 50), 16, 16, 4},
    {"NaNCells", rectQuad(0, 0, 100, 50), NaN, NaN, 4},
    {"InfiniteCells", rectQuad(0, 0, 100, 50), Infinity, 16, 2 * 5},
};

INSTANTIATE_TEST_SUITE_P(Cells, GridByCellSizeTest, ::testing::ValuesIn(cellCases),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return info.param.name; });

// 7 x 4 cells x 6 indices = 168, matching the 8 x 5 vertex grid of the cell-size case.
TEST_F(DrawableGeometryTest, HundredByFiftyGridHasItsIndexCount) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    drawable->buildGridByCellSizeDefault(rectQuad(0, 0, 100, 50), unitQuad, 16, 16);
    EXPECT_EQ(indicesOf(drawable).size(), 168u);
}

// The callback sees every vertex once, with the attribute flags' streams (and texcoord) present.
TEST_F(DrawableGeometryTest, GridCallbackWritesTheAskedStreams) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    std::vector<uint32_t> seen;
    // Only the attribute flags passed here decide which writer streams exist. Fx1 is asked for and
    // vertex colour is not, yet texcoord is still present.
    drawable->buildGrid(PuxDrawableFx1, unitQuad, unitQuad, 2, 2,
                        [&](MeshWriter& writer, uint32_t vertex, float x, float y, float s, float t) {
                            seen.push_back(vertex);
                            EXPECT_NE(writer.texcoord, nullptr);
                            EXPECT_NE(writer.fx1, nullptr);
                            EXPECT_EQ(writer.vtxcolor, nullptr);
                            // The default callback writes position and texcoord. fx1 is then
                            // filled by hand with the vertex position followed by 7 and 8.
                            PuxGraphicsDrawable::defaultVertexCallback(writer, vertex, x, y, s, t);
                            writer.setFx1(vertex, x, y, 7, 8);
                        });
    // Vertices are visited in row-major order with x varying fastest, so the 2 x 2 grid yields
    // (0,0), (1,0), (0,1), (1,1) as vertices 0 to 3.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(streamNames(drawable), (std::vector<std::string>{"position", "texcoord", "fx1"}));
    EXPECT_EQ(streamFloats(drawable, "fx1"),
              (std::vector<float>{0, 0, 7, 8, 1, 0, 7, 8, 0, 1, 7, 8, 1, 1, 7, 8}));
}

// The language's empty-callable error, before any lock is taken: the drawable builds afterwards.
TEST_F(DrawableGeometryTest, AnEmptyCallbackEndsInTheEmptyCallableError) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    const PuxGraphicsDrawable::VertexCallback empty;
    // Each of the three builders throws when handed an empty callable. The build and lock check
    // that follow show that none of them left the drawable half-built or locked.
    EXPECT_THROW(drawable->buildGrid(0, unitQuad, unitQuad, 4, 4, empty), std::bad_function_call);
    EXPECT_THROW(drawable->buildGridByCellSize(0, unitQuad, unitQuad, 0.5f, 0.5f, empty),
                 std::bad_function_call);
    EXPECT_THROW(drawable->buildCorners(0, unitQuad, unitQuad, empty), std::bad_function_call);
    drawable->buildGridDefault(unitQuad, unitQuad, 3, 3);
    EXPECT_EQ(vertexCountOf(drawable), 9u);
    expectUnlocked(drawable);
}

TEST_F(DrawableGeometryTest, FullScreenQuadCoversClipSpace) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    // With false, the positions are the clip-space corners from (-1,1) to (1,-1), no index buffer
    // is made, and the flags match those of un-indexed quads.
    drawable->setFullScreenQuad(false);
    EXPECT_EQ(drawable->renderFlags, 0x2u);
    EXPECT_EQ(streamFloats(drawable, "position"), (std::vector<float>{-1, 1, 1, 1, -1, -1, 1, -1}));
    EXPECT_EQ(streamFloats(drawable, "texcoord"), (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(indicesOf(drawable).empty());

    // Passing true mirrors t only, turning 0,0,1,0,0,1,1,1 into 0,1,1,1,0,0,1,0, while the
    // positions stay the same.
    drawable->setFullScreenQuad(true);
    EXPECT_EQ(streamFloats(drawable, "texcoord"), (std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}));
}

// For the rectangle (10,20)-(30,40), p2 = (10,40), p3 = (30,40), p0 = (10,20) and p1 = (30,20)
// give the expected position order.
TEST_F(DrawableGeometryTest, CornersWriteVerticesFromP2P3P0P1) {
    PuxGraphicsDrawable* drawable = newDrawable(0x10001);
    const PuxQuad quad = rectQuad(10, 20, 30, 40);
    const PuxQuad tex = rectQuad(0, 0, 1, 1);
    drawable->buildCorners(PuxDrawableTexcoord | PuxDrawableFx1, quad, tex,
                           [](MeshWriter& writer, uint32_t vertex, float x, float y, float s, float t) {
                               PuxGraphicsDrawable::defaultVertexCallback(writer, vertex, x, y, s, t);
                               writer.setFx1(vertex, static_cast<float>(vertex), 0, 0, 0);
                           });
    // The drawable was created with 0x10001, but buildCorners replaces its flags with its own.
    EXPECT_EQ(drawable->renderFlags, 0x2u);
    EXPECT_EQ(streamFloats(drawable, "position"), (std::vector<float>{10, 40, 30, 40, 10, 20, 30, 20}));
    EXPECT_EQ(streamFloats(drawable, "texcoord"), (std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(streamNames(drawable), (std::vector<std::string>{"position", "texcoord", "fx1"}));
}

TEST_F(DrawableGeometryTest, QuadsWithIndicesAreAnIndexedStripWithoutAPlainOne) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    const PuxQuad quads[2] = {rectQuad(0, 0, 1, 1), rectQuad(2, 0, 3, 1)};
    const PuxQuad texQuads[2] = {rectQuad(0, 0, 0.5f, 1), rectQuad(0.5f, 0, 1, 1)};
    const uint16_t indices[7] = {0, 1, 2, 3, 4, 5, 6};
    // Seven indices are copied exactly as given. The two quads contribute four vertices each, in
    // corner order, with their own texture quads.
    drawable->setQuads(quads, texQuads, 2, indices, 7);
    EXPECT_EQ(drawable->renderFlags, 0x10002u);
    EXPECT_EQ(indicesOf(drawable), std::vector<uint16_t>(indices, indices + 7));
    EXPECT_EQ(streamFloats(drawable, "position"),
              (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1, 2, 0, 3, 0, 2, 1, 3, 1}));
    EXPECT_EQ(streamFloats(drawable, "texcoord"),
              (std::vector<float>{0, 0, 0.5f, 0, 0, 1, 0.5f, 1, 0.5f, 0, 1, 0, 0.5f, 1, 1, 1}));

    // Without indices the flags change, the index buffer is dropped, and the vertex count is 2
    // quads x 4 = 8.
    drawable->setQuads(quads, texQuads, 2, nullptr, 0);
    EXPECT_EQ(drawable->renderFlags, 0x2u);
    EXPECT_EQ(indexBufferOf(drawable), nullptr);
    EXPECT_EQ(vertexCountOf(drawable), 8u);

    // setQuad replaces the whole vertex set with the four corners of one quad.
    drawable->setQuad(quads[1], texQuads[1]);
    EXPECT_EQ(streamFloats(drawable, "position"), (std::vector<float>{2, 0, 3, 0, 2, 1, 3, 1}));
    expectUnlocked(drawable);
}

struct StreamCase {
    uint32_t flags;
    std::vector<std::string> names;
    std::vector<QYVertexFormat> formats;
};

TEST_F(DrawableGeometryTest, StreamsAreNumberedInOrderWithAbsentOnesSkipped) {
    // fx1 and fx2 differ from plain TexCoord4f, and from each other, only in the OR'd high bits.
    const QYVertexFormat fx1 = QYVertexFormatTexCoord4f | 0x01000000;
    const QYVertexFormat fx2 = QYVertexFormatTexCoord4f | 0x02000000;
    // Flag bits map to streams as 0x1 texcoord, 0x2 vtxcolor, 0x4 normal, 0x8 fx1 and 0x10 fx2.
    // Streams keep that order after position with absent ones skipped, so 0x12 gives position,
    // vtxcolor, fx2.
    const StreamCase cases[] = {
        {0x0, {"position"}, {QYVertexFormatPosition2f}},
        {0x9, {"position", "texcoord", "fx1"}, {QYVertexFormatPosition2f, QYVertexFormatTexCoord2f, fx1}},
        {0x12, {"position", "vtxcolor", "fx2"}, {QYVertexFormatPosition2f, QYVertexFormatColor4f, fx2}},
        {0x1F,
         {"position", "texcoord", "vtxcolor", "normal", "fx1", "fx2"},
         {QYVertexFormatPosition2f, QYVertexFormatTexCoord2f, QYVertexFormatColor4f, QYVertexFormatNormal3f,
          fx1, fx2}},
    };
    for (const StreamCase& c : cases) {
        PuxGraphicsDrawable* drawable = newDrawable(0);
        MeshWriter writer;
        drawable->beginVerticesNoIndex(writer, c.flags, 3);
        EXPECT_EQ(writer.vertexCount, 3u);
        EXPECT_EQ(writer.texcoord != nullptr, (c.flags & 0x1) != 0);
        EXPECT_EQ(writer.vtxcolor != nullptr, (c.flags & 0x2) != 0);
        EXPECT_EQ(writer.normal != nullptr, (c.flags & 0x4) != 0);
        EXPECT_EQ(writer.fx1 != nullptr, (c.flags & 0x8) != 0);
        EXPECT_EQ(writer.fx2 != nullptr, (c.flags & 0x10) != 0);
        EXPECT_NE(writer.position, nullptr);
        // The streams are read only after commitVertices, which ends the write started by
        // beginVerticesNoIndex.
        drawable->commitVertices(writer);
        EXPECT_EQ(streamNames(drawable), c.names) << "flags " << c.flags;
        EXPECT_EQ(streamFormats(drawable), c.formats) << "flags " << c.flags;
    }
}

TEST_F(DrawableGeometryTest, WriterOperationsFillTheirStreams) {
    PuxGraphicsDrawable* drawable = newDrawable(0x10000);
    MeshWriter writer;
    // Three vertices and four indices are requested. The copies below offer more data than that,
    // to show the writer keeps to its counts.
    drawable->beginVertices(
        writer, PuxDrawableTexcoord | PuxDrawableVertexColor | PuxDrawableNormal | PuxDrawableFx2, 3, 4);
    const float positions[] = {1, 2, 99, 99, 3, 4, 99, 99, 5, 6, 99, 99};
    // A 16-byte stride takes two floats out of every four, so the 99 padding is skipped and the
    // positions come out as 1,2 then 3,4 then 5,6.
    writer.copyPositions(positions, 3, 16);
    const float texcoords[] = {0, 1, 2, 3, 4, 5, 6, 7}; // more than the writer holds
    // A zero stride reads packed pairs, and of the four pairs offered only three fit the three
    // vertices.
    writer.copyTexcoords(texcoords, 4, 0);
    writer.fillColor(PuxColor{0.5f, 0.25f, 1, 1});
    writer.setColor(1, 1, 0, 0, 1);
    // setFx2 touches vertex 2 only, and the expected fx2 stream shows the other vertices read as
    // zeros.
    writer.fillNormal(0, 0, 1);
    writer.setFx2(2, 1, 2, 3, 4);
    const uint16_t indices[] = {2, 1, 0, 1, 9, 9};
    // Only the first four of six indices fit, giving 2,1,0,1, and setIndex(3, 2) then turns the
    // last one into 2.
    writer.copyIndices(indices, 6);
    writer.setIndex(3, 2);
    writer.setIndex(4, 7); // past the count: ignored
    drawable->commitVertices(writer);

    EXPECT_EQ(streamFloats(drawable, "position"), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(streamFloats(drawable, "texcoord"), (std::vector<float>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(streamFloats(drawable, "vtxcolor"),
              (std::vector<float>{0.5f, 0.25f, 1, 1, 1, 0, 0, 1, 0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(streamFloats(drawable, "normal"), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(streamFloats(drawable, "fx2"), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(indicesOf(drawable), (std::vector<uint16_t>{2, 1, 0, 2}));
}

TEST_F(DrawableGeometryTest, AnIndexCountWithoutTheIndexedFlagWritesNoIndex) {
    PuxGraphicsDrawable* drawable = newDrawable(0x2);
    MeshWriter writer;
    // One quad requests four vertices, and the index count of 6 is ignored, leaving writer.index
    // null.
    drawable->beginQuadVertices(writer, PuxDrawableTexcoord, 1, 6);
    EXPECT_EQ(writer.index, nullptr);
    EXPECT_EQ(writer.vertexCount, 4u);
    // Both index writes must do nothing while the index pointer is null.
    writer.setIndex(0, 1);
    writer.copyIndices(std::vector<uint16_t>(6, 1).data(), 6);
    drawable->commitVertices(writer);
    EXPECT_EQ(indexBufferOf(drawable), nullptr);
    expectUnlocked(drawable);
}

struct UsageCase {
    PuxDrawableOptions options;
    uint32_t creationFlags;
};

TEST_F(DrawableGeometryTest, UsageHintsGiveTheBuffersCreationFlags) {
    // Only the low four bits of each buffer's flags are compared, and the vertex and index buffers
    // must get the same bits.
    const UsageCase cases[] = {
        {PuxDrawableOptions{}, 0x1},
        {PuxDrawableOptions{{0, 0, 1}, 2, 2}, 0x5},
        {PuxDrawableOptions{{1, 0, 0}, 2, 2}, 0x1},
        {PuxDrawableOptions{{0, 0, 0}, 2, 2}, 0x8},
    };
    for (const UsageCase& c : cases) {
        PuxGraphicsDrawable* drawable = newDrawable(0x10000, c.options);
        // The buffers are read after prepareRenderInstance, which the test calls before every
        // check of their flags.
        drawable->prepareRenderInstance();
        EXPECT_EQ(vertexBufferOf(drawable)->base.flags & 0xF, c.creationFlags);
        EXPECT_EQ(indexBufferOf(drawable)->base.flags & 0xF, c.creationFlags);
    }
}

// Deferred commit and asynchronous upload (which needs a device pool) are the device's own
// choice for 2, on for 1 and off for 0.
TEST_F(DrawableGeometryTest, CommitOptionsReachTheBuffersAndMeshOnlyWhenNotTwo) {
    // A single-thread pool is installed on the device for the length of the test, since
    // asynchronous upload needs it.
    auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
    KZThreadPoolSetThreadCount(pool, 1);
    QYGraphicsDeviceSetThreadPool(device, pool);
    const uint32_t bits[2] = {QYGraphicsResourceDeferredCommit, QYGraphicsResourceAsyncUpload};
    // A plain vertex buffer and render mesh made directly on the device give its default bits,
    // which the value-2 cases expect to see unchanged.
    void* plainBuffer = QYGraphicsDeviceNewVertexBuffer(device, QYGraphicsResourceCPUWritable);
    void* plainMesh =
        QYGraphicsDeviceNewRenderMesh(device, QYPrimitiveTypeTriangles, nullptr, nullptr, nullptr);
    const uint32_t bufferDefault = static_cast<QYGraphicsResource*>(plainBuffer)->flags;
    const uint32_t meshDefault = static_cast<QYGraphicsResource*>(plainMesh)->flags;
    KZRelease(plainBuffer);
    KZRelease(plainMesh);

    for (int option = 0; option < 2; option++) {
        const uint32_t bit = bits[option];
        for (uint8_t value : {0, 1, 2}) {
            PuxDrawableOptions options;
            (option == 0 ? options.deferredCommit : options.asyncUpload) = value;
            PuxGraphicsDrawable* drawable = newDrawable(0x10000, options);
            drawable->prepareRenderInstance();
            // Value 1 sets the bit, value 0 clears it, and value 2 takes the device default for
            // buffers and mesh separately.
            const uint32_t chosen = value == 1 ? bit : 0u;
            const uint32_t buffers = value == 2 ? bufferDefault & bit : chosen;
            EXPECT_EQ(vertexBufferOf(drawable)->base.flags & bit, buffers) << option << " " << int(value);
            EXPECT_EQ(indexBufferOf(drawable)->base.flags & bit, buffers) << option << " " << int(value);
            EXPECT_EQ(meshOf(drawable)->base.flags & bit, value == 2 ? meshDefault & bit : chosen)
                << option << " " << int(value);
        }
    }
    // The pool is detached from the device before its release so the device holds no pointer to
    // it.
    QYGraphicsDeviceSetThreadPool(device, nullptr);
    KZRelease(pool);
}

TEST_F(DrawableGeometryTest, ACPUMeshUploadsEveryQuadAndTheIndicesOfTheLimit) {
    // Each of the three quads has four vertices: 8 position floats, 8 texcoords, 16 colour floats
    // (4 x RGBA) and 2 origin floats.
    std::vector<float> positions(3 * 8), texCoords(3 * 8), colors(3 * 16), origins(3 * 2);
    for (size_t i = 0; i < positions.size(); i++)
        positions[i] = static_cast<float>(i);
    for (size_t i = 0; i < texCoords.size(); i++)
        texCoords[i] = static_cast<float>(i) / 32;
    for (size_t i = 0; i < colors.size(); i++)
        colors[i] = static_cast<float>(i % 4) / 4;
    std::vector<uint16_t> indices(18);
    PuxFillQuadIndices(indices.data(), 3);
    const PuxTextMesh mesh{
        3, positions.data(), texCoords.data(), indices.data(), origins.data(), colors.data()};

    PuxGraphicsDrawable* drawable = newDrawable(0x10001);
    // With a limit of 2, all three quads' 12 vertices are uploaded but only 2 x 6 = 12 indices.
    // The origins get no stream of their own.
    drawable->setMesh(mesh, 2);
    EXPECT_EQ(streamNames(drawable), (std::vector<std::string>{"position", "texcoord", "vtxcolor"}));
    EXPECT_EQ(vertexCountOf(drawable), 12u);
    EXPECT_EQ(streamFloats(drawable, "position"), positions);
    EXPECT_EQ(streamFloats(drawable, "texcoord"), texCoords);
    EXPECT_EQ(streamFloats(drawable, "vtxcolor"), colors);
    EXPECT_EQ(indicesOf(drawable), std::vector<uint16_t>(indices.begin(), indices.begin() + 12));
    expectUnlocked(drawable);

    // A limit of 0 leaves no vertices and an index buffer that exists with a count of zero.
    drawable->setMesh(mesh, 0);
    EXPECT_EQ(vertexCountOf(drawable), 0u);
    EXPECT_TRUE(indicesOf(drawable).empty());
    EXPECT_EQ(QYIndexBufferGetCount(indexBufferOf(drawable)), 0u);

    // A limit above the quad count indexes every quad.
    drawable->setMesh(mesh, 100);
    EXPECT_EQ(indicesOf(drawable).size(), 18u);
}

TEST_F(DrawableGeometryTest, QuadBatchSharesOneDataObjectAcrossThreeStreams) {
    PuxGraphicsDrawable* drawable = newDrawable(0x10001);
    EXPECT_EQ(drawable->quadVertexData(0), nullptr);
    EXPECT_EQ(drawable->quadVertexData(-2), nullptr);
    // Past 16,384 quads the 16-bit indices would wrap onto earlier vertices.
    EXPECT_EQ(drawable->quadVertexData(PuxGraphicsDrawable::PuxMaxBatchQuads + 1), nullptr);

    // 3 quads x 4 vertices x 20 bytes = 240 bytes, all zeroed. The vertex buffer and mesh stay
    // write-locked until setQuadRange.
    uint8_t* bytes = drawable->quadVertexData(3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(KZDataGetLength(drawable->quadData), 240);
    EXPECT_EQ(std::count(bytes, bytes + 240, 0), 240);
    QYVertexBuffer* vertices = vertexBufferOf(drawable);
    EXPECT_EQ(vertices->base.lockWord, QYGraphicsResourceWriteLocked);
    EXPECT_EQ(meshOf(drawable)->base.lockWord, QYGraphicsResourceWriteLocked);
    ASSERT_EQ(QYVertexBufferGetStreamCount(vertices), 3u);
    EXPECT_EQ(QYVertexBufferGetVertexCount(vertices), 12u);
    // The 20-byte stride is 8 bytes of Position2f, then 4 bytes of Color4ub at offset 8, then 8
    // bytes of TexCoord2f at offset 12, all interleaved in the one KZData.
    const struct {
        const char* name;
        QYVertexFormat format;
        uint32_t offset;
    } expected[3] = {{"position", QYVertexFormatPosition2f, 0},
                     {"vtxcolor", QYVertexFormatColor4ub, 8},
                     {"texcoord", QYVertexFormatTexCoord2f, 12}};
    for (uint32_t i = 0; i < 3; i++) {
        const QYVertexStream* stream = QYVertexBufferGetStream(vertices, i);
        EXPECT_EQ(textOf(stream->name), expected[i].name);
        EXPECT_EQ(stream->format, expected[i].format);
        EXPECT_EQ(stream->dataOffset, expected[i].offset);
        EXPECT_EQ(stream->dataStride, 20u);
        EXPECT_EQ(stream->data, drawable->quadData);
    }
    std::vector<uint16_t> quadIndices(18);
    PuxFillQuadIndices(quadIndices.data(), 3);
    EXPECT_EQ(indicesOf(drawable), quadIndices);

    // The mask is cleared first so the value read afterwards comes from setQuadRange alone.
    vertices->dataChangedMask = 0;
    // Quad range (1, 2) becomes a submesh starting at 1 x 6 = 6 indices and covering 2 x 6 = 12.
    // The call also releases the locks taken by quadVertexData.
    drawable->setQuadRange(1, 2);
    EXPECT_EQ(vertices->dataChangedMask, 0x7u);
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(meshOf(drawable)), 1u);
    const QYSubmesh submesh = QYRenderMeshGetSubmesh(meshOf(drawable), 0);
    EXPECT_EQ(submesh.primitiveType, QYPrimitiveTypeTriangles);
    EXPECT_EQ(submesh.first, 6u);
    EXPECT_EQ(submesh.count, 12u);
    expectUnlocked(drawable);

    // The same size keeps the data.
    KZData* kept = drawable->quadData;
    // Asking again for the same quad count keeps the same data object. setQuadRange follows to
    // release the locks taken again.
    EXPECT_NE(drawable->quadVertexData(3), nullptr);
    EXPECT_EQ(drawable->quadData, kept);
    drawable->setQuadRange(0, 3);

    // Streams of the same counts written afterwards get storage of their own: positions do not
    // land in the shared bytes that the colours and texcoords read.
    MeshWriter writer;
    // After this write quadData is null, and each stream has offset 0 with a stride equal to its
    // own format size.
    drawable->beginVerticesNoIndex(writer, PuxDrawableTexcoord | PuxDrawableVertexColor, 12);
    for (uint32_t i = 0; i < 12; i++)
        writer.setPosition(i, static_cast<float>(i), -1);
    writer.fillColor(1, 1, 1, 1);
    drawable->commitVertices(writer);
    EXPECT_EQ(drawable->quadData, nullptr);
    for (uint32_t i = 0; i < 3; i++) {
        const QYVertexStream* stream = QYVertexBufferGetStream(vertices, i);
        EXPECT_EQ(stream->dataOffset, 0u);
        EXPECT_EQ(stream->dataStride, QYVertexFormatGetSize(stream->format));
    }
    EXPECT_NE(QYVertexBufferGetStream(vertices, 0)->data, QYVertexBufferGetStream(vertices, 1)->data);
    const std::vector<float> positions = streamFloats(drawable, "position");
    ASSERT_EQ(positions.size(), 24u);
    // positions[22] is the x of vertex 11. Texcoords were never written and read as zeros, and the
    // colours give 12 x 4 = 48 floats.
    EXPECT_EQ(positions[22], 11.0f);
    EXPECT_EQ(streamFloats(drawable, "vtxcolor"), std::vector<float>(48, 1.0f));
    EXPECT_EQ(streamFloats(drawable, "texcoord"), std::vector<float>(24, 0.0f));
    expectUnlocked(drawable);
}

TEST_F(DrawableGeometryTest, AWriterOnAnotherThreadWaitsForTheCommit) {
    PuxGraphicsDrawable* drawable = newDrawable(0);
    MeshWriter writer;
    // The vertex buffer stays write-locked from this begin until commitVertices.
    drawable->beginQuadVerticesNoIndex(writer, PuxDrawableTexcoord, 1);
    QYVertexBuffer* vertices = vertexBufferOf(drawable);
    std::atomic<bool> locked{false};
    std::thread other([&] {
        QYGraphicsResourceLock(&vertices->base, true);
        locked = true;
        QYGraphicsResourceUnlockChanged(&vertices->base, false);
    });
    // The wait of up to about 50 ms only bounds the check. The other thread cannot get the lock
    // while the writer is open, so locked must still be false.
    for (int i = 0; i < 50 && !locked; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(locked);
    // Committing releases the lock, and the thread's lock and unlock then finish before the join.
    drawable->commitVertices(writer);
    other.join();
    EXPECT_TRUE(locked);
}

} // namespace
