// The image batcher: batch records matched by shader and reused from frame to frame, the open
// batch's vertex arrays, and the program-wide current batcher.
#include "engine/scene/PuxImageBatcher.h"

#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShader.h"
#include "engine/scene/PuxImage.h"

#include <utility>

// Holds one reference to its batcher, taken by makeCurrent and given back when another batcher
// replaces it or PuxImageBatcherEndCurrent clears the slot.
PuxImageBatcher* PuxImageBatcherCurrent = nullptr;

namespace {

// Column-major 4x4 identity: the texture matrix of every batch, and the model-view of batches
// whose batcher does not follow the matrix stack.
const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The image's corners in the order a batch appends them: bottom-left, bottom-right, top-right,
// top-left (the image keeps bottom-left, bottom-right, top-left, top-right).
constexpr int batchCornerOrder[4] = {0, 1, 3, 2};

} // namespace

PuxImageBatcher::PuxImageBatcher(bool useStackMatrix) : useStackMatrix(useStackMatrix) {
    records.reserve(64);
}

// Each record holds one reference to its texture, shader and drawable, released here together with
// the record; an open batch is not drawn first.
PuxImageBatcher::~PuxImageBatcher() {
    for (PuxImageBatchRecord* record : records) {
        PuxRelease(record->texture);
        PuxRelease(record->shader);
        PuxRelease(record->drawable);
        delete record;
    }
}

const char* PuxImageBatcher::className() {
    return "PuxImageBatcher";
}

void PuxImageBatcher::makeCurrent() {
    // A second call while already current returns before retaining, so the slot never holds this
    // batcher twice.
    if (PuxImageBatcherCurrent == this) return;
    // The batcher current before may hold an open batch: it is drawn now, in its place in the
    // frame, and the current slot's reference to it is given back.
    PuxRetain(this);
    PuxImageBatcher* previous = std::exchange(PuxImageBatcherCurrent, this);
    if (previous != nullptr) {
        previous->flush();
        PuxRelease(previous);
    }
}

void PuxImageBatcher::flush() {
    if (currentRecord != nullptr) drawBatch();
}

// Suspends nest: only the first call flushes, and accept refuses every image until each suspend
// has its resume; suspend, suspend, resume still leaves the count at 1.
void PuxImageBatcher::suspend() {
    if (suspendCount == 0) flush();
    suspendCount++;
}

void PuxImageBatcher::resume() {
    if (suspendCount > 0) suspendCount--;
}

// Records are kept, not released: resetting nextRecord lets the next frame hand them out again in
// the order selectRecord arranged.
void PuxImageBatcher::clear() {
    nextRecord = 0;
}

void PuxImageBatcher::noteClear() {}

bool PuxImageBatcher::accept(PuxImage* image) {
    // A null image, a suspended batcher, or a shader with no graphics or platform shader is
    // refused, and the open batch stays as it is.
    if (suspendCount >= 1 || image == nullptr) return false;
    PuxShader* shader = image->shader();
    PuxGraphicsShader* graphics = shader != nullptr ? shader->graphicsShader() : nullptr;
    if (graphics == nullptr || graphics->platformShader == nullptr) return false;
    // A change of texture or shader, or 65,532 vertices already queued, closes the open batch
    // before this quad; with 65,528 queued a quad still joins and reaches the limit.
    if (currentRecord != nullptr &&
        (currentRecord->texture != image->texture || currentRecord->shader != shader ||
         positions.size() >= PuxImageBatchVertexLimit)) {
        drawBatch();
    }
    if (currentRecord == nullptr) beginBatch(image->texture, shader);
    return currentRecord != nullptr;
}

// Records are matched by shader alone, searching from nextRecord; the match is swapped into slot
// nextRecord, so slots below it are the ones this frame has used. With [A s1, B s2, C s1],
// nextRecord 1 and shader s1, C moves to slot 1: [A, C, B].
PuxImageBatchRecord* PuxImageBatcher::selectRecord(PuxGraphicsTexture* texture, PuxShader* shader) {
    for (size_t i = size_t(nextRecord); i < records.size(); i++) {
        if (records[i]->shader == shader) {
            std::swap(records[i], records[size_t(nextRecord)]);
            return records[size_t(nextRecord)];
        }
    }
    // No unused record has the shader: a new one is built, retaining texture and shader, appended,
    // then swapped into slot nextRecord.
    auto* record = new PuxImageBatchRecord;
    record->texture = PuxRetain(texture);
    record->shader = PuxRetain(shader);
    record->drawable = PuxNewKept<PuxGraphicsDrawable>();
    PuxDrawableOptions options;
    options.usageHints[2] = 1;
    options.deferredCommit = 0;
    // Each quad's colour travels in its vertices: the batch draws with the shader's varying-colour
    // variant, which reads them, so that a tinted image keeps its tint when batched.
    PuxShader* drawing =
        shader->varyingColorVariant.get() != nullptr ? shader->varyingColorVariant.get() : shader;
    record->drawable->setRenderState(drawing, PuxDrawableIndexed | 0x1, options);
    record->drawable->setUniformTexture("colorMap", texture);
    record->drawable->setUniformMatrix("textureMatrix", identityMatrix);
    record->drawable->setUniformColor("color", PuxColor{1, 1, 1, 1});
    // pixelPerfect is read only when a record is created, so a later change reaches only records
    // made after it.
    record->drawable->setUniformPixelPerfect("pixelPerfect", pixelPerfect);
    record->modelViewValue.initMatrix();
    record->modelViewValue.bindMatrix("modelViewMatrix", record->drawable);
    record->modelViewValue.bindModelViewProjection("modelViewProj", record->drawable);
    records.push_back(record);
    std::swap(records.back(), records[size_t(nextRecord)]);
    return record;
}

void PuxImageBatcher::beginBatch(PuxGraphicsTexture* texture, PuxShader* shader) {
    PuxImageBatchRecord* record = selectRecord(texture, shader);
    // The record was matched by shader only, so it may carry another texture, which is replaced
    // and rebound to colorMap.
    if (record->texture != texture) {
        PuxAssign(record->texture, texture);
        record->drawable->setUniformTexture("colorMap", texture);
    }
    currentRecord = record;
    // The model-view is the stack top as it stands when the batch opens, not when later quads
    // join.
    record->modelViewValue.setMatrix(useStackMatrix ? PuxMatrixStackTop() : identityMatrix);
}

bool PuxImageBatcher::addQuadTransformed(PuxImage* image, PuxColor colour) {
    if (!accept(image)) return false;
    // Only the 2D part of the column-major matrix is used: x' = m0 x + m4 y + m12, y' = m1 x + m5
    // y + m13. With a pure translation m12 = 10, m13 = 5, corner (2, 3) becomes (12, 8).
    const float* m = PuxMatrixStackTop();
    PuxPoint corners[4];
    for (int i = 0; i < 4; i++) {
        const PuxPoint p = image->positions.points[i];
        corners[i] = PuxPoint(m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]);
    }
    addQuad(image, corners, colour);
    return true;
}

bool PuxImageBatcher::addQuadAt(PuxImage* image, PuxPoint point, PuxColor colour) {
    if (!accept(image)) return false;
    PuxPoint corners[4];
    for (int i = 0; i < 4; i++) {
        const PuxPoint p = image->positions.points[i];
        corners[i] = PuxPoint(p.x + point.x, p.y + point.y);
    }
    addQuad(image, corners, colour);
    return true;
}

void PuxImageBatcher::addQuad(PuxImage* image, const PuxPoint corners[4], PuxColor colour) {
    // base is the first new vertex; accept's vertex limit keeps it within 16 bits.
    const auto base = uint16_t(positions.size());
    for (int corner : batchCornerOrder) {
        positions.push_back(corners[corner]);
        texCoords.push_back(image->texCoords.points[corner]);
    }
    // One block of four equal colours per quad gives one colour per vertex, matching the vertex
    // count copyColors reads.
    colors.push_back(ColorBlock{{colour, colour, colour, colour}});
    // Two triangles over the corners in batch order: with base 8 the indices are 8, 9, 10 and 8,
    // 10, 11.
    indices.push_back(IndexBlock{
        {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)}});
}

void PuxImageBatcher::drawBatch() {
    if (currentRecord != nullptr && !positions.empty()) {
        PuxGraphicsDrawable* target = currentRecord->drawable;
        const auto vertexCount = uint32_t(positions.size());
        // Six indices per quad: three quads give 12 vertices and 18 indices.
        const auto indexCount = uint32_t(indices.size() * 6);
        PuxGraphicsDrawable::MeshWriter writer;
        target->beginVertices(writer, PuxDrawableTexcoord | PuxDrawableVertexColor, vertexCount, indexCount);
        writer.copyPositions(positions.data(), vertexCount, 0);
        writer.copyTexcoords(texCoords.data(), vertexCount, 0);
        writer.copyColors(colors.data(), vertexCount, 0);
        writer.copyIndices(indices.data()->indices, indexCount);
        target->commitVertices(writer);
        target->draw();
    }
    // Only an open batch used up a record; without one the next batch reuses the same place.
    if (currentRecord != nullptr) nextRecord++;
    currentRecord = nullptr;
    positions.clear();
    texCoords.clear();
    colors.clear();
    indices.clear();
}

void PuxImageBatcherEndCurrent() {
    // The slot is emptied before the flush, then the slot's reference is released.
    PuxImageBatcher* current = std::exchange(PuxImageBatcherCurrent, nullptr);
    if (current == nullptr) return;
    current->flush();
    PuxRelease(current);
}

void PuxImageBatcherFlushCurrent() {
    if (PuxImageBatcherCurrent != nullptr) PuxImageBatcherCurrent->flush();
}

void PuxImageBatcherSuspendCurrent() {
    if (PuxImageBatcherCurrent != nullptr) PuxImageBatcherCurrent->suspend();
}

void PuxImageBatcherResumeCurrent() {
    if (PuxImageBatcherCurrent != nullptr) PuxImageBatcherCurrent->resume();
}
