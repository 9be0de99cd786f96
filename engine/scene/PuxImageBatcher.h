// PuxImageBatcher: collects the quads of consecutive images that share a texture and a shader into
// one mesh drawn with one call. One batcher can be current program-wide; its records (drawable,
// texture, shader, model-view value) are matched by shader and reused from frame to frame.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"
#include "engine/graphics/PuxShaderValue.h"

#include <cstdint>
#include <vector>

class PuxGraphicsDrawable;
class PuxGraphicsTexture;
class PuxImage;
class PuxShader;

// The vertex count at which an open batch is drawn before the next quad: 16,383 quads, so that
// 16-bit indices reach every vertex.
constexpr uint32_t PuxImageBatchVertexLimit = 65532;

struct PuxImageBatchRecord {
    PuxGraphicsTexture* texture = nullptr;   // retained
    PuxShader* shader = nullptr;             // retained
    PuxGraphicsDrawable* drawable = nullptr; // retained
    PuxShaderValue modelViewValue;
};

class PuxImageBatcher : public PuxObject {
public:
    explicit PuxImageBatcher(bool useStackMatrix);
    ~PuxImageBatcher() override;
    const char* className() override;

    // Flushes and releases the batcher current before, then retains this one and makes it current.
    void makeCurrent();
    void flush();
    void suspend();
    void resume();
    // Starts a frame: records are reused from the first one.
    void clear();
    void noteClear();
    // Whether the image's quad may join a batch; draws the open batch when the quad cannot join it.
    bool accept(PuxImage* image);
    void beginBatch(PuxGraphicsTexture* texture, PuxShader* shader);
    PuxImageBatchRecord* selectRecord(PuxGraphicsTexture* texture, PuxShader* shader);
    // Corners transformed by the stack top; false when the batcher refuses the image.
    bool addQuadTransformed(PuxImage* image, PuxColor colour);
    // Corners moved by the point; false when the batcher refuses the image.
    bool addQuadAt(PuxImage* image, PuxPoint point, PuxColor colour);
    void drawBatch();

    struct ColorBlock {
        PuxColor corners[4];
    };
    struct IndexBlock {
        uint16_t indices[6];
    };

    std::vector<PuxImageBatchRecord*> records;
    int32_t nextRecord = 0;
    PuxImageBatchRecord* currentRecord = nullptr;
    std::vector<PuxPoint> positions;
    std::vector<PuxPoint> texCoords;
    std::vector<ColorBlock> colors;
    std::vector<IndexBlock> indices;
    int32_t suspendCount = 0;
    bool useStackMatrix = false;
    int32_t pixelPerfect = 0;

private:
    void addQuad(PuxImage* image, const PuxPoint corners[4], PuxColor colour);
};

// The current batcher (retained), or null.
extern PuxImageBatcher* PuxImageBatcherCurrent;
void PuxImageBatcherEndCurrent();
void PuxImageBatcherFlushCurrent();
void PuxImageBatcherSuspendCurrent();
void PuxImageBatcherResumeCurrent();
