// The engine's unit of drawing: one mesh (vertex buffer, optional 16-bit index buffer, render
// mesh), one engine shader with the platform shader instance that holds its parameter values,
// and the render instance the platform renderer draws. Geometry goes in through a MeshWriter
// handed out between a begin and a commit call, or through the ready-made builders.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <functional>

struct KZData;
struct QYShaderInstance;
struct QYShapeInstance;
class PuxGraphicsTexture;
class PuxShader;
struct PuxGraphicsPath;

// Buffer options of a drawable.
struct PuxDrawableOptions {
    // Creation flags of new buffers: double-buffered and CPU-writable (5) when the third hint is
    // set, else CPU-writable (1) when either of the first two is, else CPU data dropped after
    // upload (8).
    uint8_t usageHints[3] = {0, 1, 0};
    // 0 off, 1 on, 2 the device default.
    uint8_t deferredCommit = 2;
    uint8_t asyncUpload = 2;
};

// renderFlags: the primitive (the first bit set of strip, lines, line strip; triangles without
// any) and whether the mesh has an index buffer. Callers also set 0x1 and 0x20000 for their own
// bookkeeping; the drawable gives them no meaning.
enum : uint32_t {
    PuxDrawableTriangleStrip = 0x2,
    PuxDrawableLines = 0x4,
    PuxDrawableLineStrip = 0x8,
    PuxDrawableIndexed = 0x10000,
};

// Vertex attribute flags. Position is always present; streams are numbered in this order with
// absent ones skipped.
enum : uint32_t {
    PuxDrawableTexcoord = 0x1,    // "texcoord", two floats
    PuxDrawableVertexColor = 0x2, // "vtxcolor", four floats
    PuxDrawableNormal = 0x4,      // "normal", three floats
    PuxDrawableFx1 = 0x8,         // "fx1", four floats with semantic index 1
    PuxDrawableFx2 = 0x10,        // "fx2", four floats with semantic index 2
};

// Laid-out quads on the CPU, four corners a quad in the order p0..p3; the text layout fills one
// per text sprite and setMesh uploads it.
struct PuxTextMesh {
    int32_t quadCount;
    float* positions;  // 8 a quad
    float* texCoords;  // 8 a quad
    uint16_t* indices; // 6 a quad
    float* origins;    // 2 a quad: the quad's layout position
    float* colors;     // 16 a quad: r, g, b, a of each corner
};

// Writes the two triangles of each quad i: 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1.
void PuxFillQuadIndices(uint16_t* indices, int32_t quadCount);

class PuxGraphicsDrawable : public PuxObject {
public:
    // The writable arrays of one begin/commit pair. A pointer is null when its stream is absent.
    // Every operation stays within the counts the writer was made with and ignores an absent
    // stream.
    struct MeshWriter {
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        float* position = nullptr; // 2 a vertex
        float* texcoord = nullptr; // 2 a vertex
        float* vtxcolor = nullptr; // 4 a vertex
        float* normal = nullptr;   // 3 a vertex
        float* fx1 = nullptr;      // 4 a vertex
        float* fx2 = nullptr;      // 4 a vertex
        uint16_t* index = nullptr;

        void setPosition(uint32_t i, float x, float y);
        void setTexcoord(uint32_t i, float s, float t);
        void setColor(uint32_t i, float r, float g, float b, float a);
        void setColor(uint32_t i, PuxColor colour);
        void setNormal(uint32_t i, float x, float y, float z);
        void setFx1(uint32_t i, float x, float y, float z, float w);
        void setFx2(uint32_t i, float x, float y, float z, float w);
        void setIndex(uint32_t i, uint16_t value);
        // n elements from the first one; stride 0 reads them packed, otherwise element k is read
        // at source + k x stride bytes. Positions and texcoords are 8 bytes, colours 16.
        void copyPositions(const void* source, uint32_t n, uint32_t stride);
        void copyTexcoords(const void* source, uint32_t n, uint32_t stride);
        void copyColors(const void* source, uint32_t n, uint32_t stride);
        void copyIndices(const uint16_t* source, uint32_t n);
        void fillColor(float r, float g, float b, float a);
        void fillColor(PuxColor colour);
        void fillNormal(float x, float y, float z);
        // Vertex 4k + j is corner pj of quad k, with corner pj of texQuad k as its texcoord.
        void writeQuads(const PuxQuad* quads, const PuxQuad* texQuads, uint32_t n);
    };

    // Writes vertex vertexIndex of a grid or corner builder from its place (x, y) and texture
    // place (s, t).
    using VertexCallback =
        std::function<void(MeshWriter& writer, uint32_t vertexIndex, float x, float y, float s, float t)>;
    // setPosition and setTexcoord.
    static void defaultVertexCallback(MeshWriter& writer, uint32_t vertexIndex, float x, float y, float s,
                                      float t);

    PuxGraphicsDrawable();
    ~PuxGraphicsDrawable() override;
    const char* className() override;

    // Every creator calls it once: the options, then setShader, then setAttributeFlags. Whether
    // the flags changed.
    bool setRenderState(PuxShader* shader, uint32_t renderFlags, const PuxDrawableOptions& options);
    // False when unchanged; otherwise the render instance is dropped, to be remade on next use.
    bool setAttributeFlags(uint32_t renderFlags);
    // False for the shader already set. Otherwise a new shader instance takes over the values
    // bound so far, and an existing render instance is rebuilt around the same buffers.
    bool setShader(PuxShader* shader);
    // Makes the buffers, mesh and render instance when there is none.
    void prepareRenderInstance();
    // Records the render instance's draw with the engine renderer; nothing without one.
    void draw();
    // Waits for a pending asynchronous upload of the render mesh.
    void waitForMeshUpload();

    // Resizes the mesh for the streams of the attribute flags and the counts and hands their
    // bytes to the writer. The mesh, its vertex buffer and (with indices) its index buffer stay
    // write-locked until commitVertices. An index count on a drawable that is not indexed writes
    // no index.
    MeshWriter& beginVertices(MeshWriter& writer, uint32_t attributeFlags, uint32_t vertexCount,
                              uint32_t indexCount);
    MeshWriter& beginVerticesNoIndex(MeshWriter& writer, uint32_t attributeFlags, uint32_t vertexCount);
    MeshWriter& beginQuadVertices(MeshWriter& writer, uint32_t attributeFlags, uint32_t quadCount,
                                  uint32_t indexCount);
    MeshWriter& beginQuadVerticesNoIndex(MeshWriter& writer, uint32_t attributeFlags, uint32_t quadCount);
    // Unlocks the vertex buffer, the index buffer when the writer has indices, then the mesh.
    void commitVertices(MeshWriter& writer);

    // One quad as a strip, without indices.
    void setQuad(const PuxQuad& quad, const PuxQuad& texQuad);
    // With indices, an indexed strip (0x10002) of the given indices; without, a plain strip (0x2).
    void setQuads(const PuxQuad* quads, const PuxQuad* texQuads, uint32_t n, const uint16_t* indices,
                  uint32_t indexCount);
    // Clip space -1..1 with texcoords 0..1, t running down, or up when flipped.
    void setFullScreenQuad(bool flipped);
    // An indexed triangle grid of columns x rows vertices spread over the quad and the texture
    // quad; at least 2 x 2, and reduced (keeping the ratio) to what 16-bit indices address.
    // An empty callback ends in std::bad_function_call before anything is locked.
    void buildGrid(uint32_t attributeFlags, const PuxQuad& quad, const PuxQuad& texQuad, int32_t columns,
                   int32_t rows, const VertexCallback& callback);
    void buildGridDefault(const PuxQuad& quad, const PuxQuad& texQuad, int32_t columns, int32_t rows);
    // A grid whose cells are about the given size; cells grow until the grid fits in 65,536
    // vertices. A cell size of 0 or less, or a size that is not finite, gives 2 along that axis.
    void buildGridByCellSize(uint32_t attributeFlags, const PuxQuad& quad, const PuxQuad& texQuad,
                             float cellWidth, float cellHeight, const VertexCallback& callback);
    void buildGridByCellSizeDefault(const PuxQuad& quad, const PuxQuad& texQuad, float cellWidth,
                                    float cellHeight);
    // One strip quad whose vertices 0..3 come from corners p2, p3, p0, p1.
    void buildCorners(uint32_t attributeFlags, const PuxQuad& quad, const PuxQuad& texQuad,
                      const VertexCallback& callback);
    // Positions, texcoords and colours of every quad of the mesh, and the indices of the first
    // quadLimit quads; a limit of 0 or less leaves the mesh empty.
    void setMesh(const PuxTextMesh& mesh, int32_t quadLimit);
    // The shared quad-batch layout: 20 bytes a vertex ("position" at 0, "vtxcolor" as four bytes at
    // 8, "texcoord" at 12), four vertices a quad. Null for no quads, and for more than
    // PuxMaxBatchQuads, whose vertices 16-bit indices cannot reach; otherwise the mesh and vertex
    // buffer stay write-locked until setQuadRange, which draws quadCount quads from firstQuad.
    static constexpr int32_t PuxMaxBatchQuads = 16384;
    uint8_t* quadVertexData(int32_t quadCount);
    void setQuadRange(int32_t firstQuad, int32_t quadCount);
    // The geometry becomes a platform shape of the builder's paths, built asynchronously.
    void setShapePaths(PuxGraphicsPath& builder);

    // Values bound by name in the shader instance.
    void setUniformFloat(const char* name, float value);
    void setUniformVec2(const char* name, const float* values);
    void setUniformVec3(const char* name, const float* values);
    void setUniformVec4(const char* name, const float* values);
    void setUniformColor(const char* name, PuxColor colour);
    void setUniformMatrix(const char* name, const float* matrix);
    void setUniformTransform(const char* name, const float* matrix, bool ignored);
    // The texture's platform texture; null clears what the name was bound to.
    void setUniformTexture(const char* name, PuxGraphicsTexture* texture);
    // A value the renderer provides, such as "$ProjectionMatrix".
    void bindUniformToBuiltin(const char* name, const char* valueName);
    // The renderer's view-projection times the matrix, at every draw.
    void bindUniformModelViewProjection(const char* name, const float* matrix);
    // (0, 0) for 0, (1, 1) for 1, else (n + 0.5, 1 / (n + 0.5)).
    void setUniformPixelPerfect(const char* name, int32_t n);

    PuxDrawableOptions options;
    PuxShader* shader = nullptr; // retained
    uint32_t renderFlags = 0;
    QYShaderInstance* shaderInstance = nullptr; // retained
    QYShapeInstance* shapeInstance = nullptr;   // retained; set by setShapePaths
    void* renderInstance = nullptr;             // retained; made lazily
    KZData* quadData = nullptr;                 // retained KZMutableData of quadVertexData
};
