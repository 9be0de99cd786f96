// The image batcher: batch records, the current batcher and the batched quads.
#include "engine/scene/PuxImageBatcher.h"

PuxImageBatcher* PuxImageBatcherCurrent = nullptr;

PuxImageBatcher::PuxImageBatcher(bool useStackMatrix) : useStackMatrix(useStackMatrix) {}
PuxImageBatcher::~PuxImageBatcher() = default;
const char* PuxImageBatcher::className() {
    return "PuxImageBatcher";
}
void PuxImageBatcher::makeCurrent() {}
void PuxImageBatcher::flush() {}
void PuxImageBatcher::suspend() {}
void PuxImageBatcher::resume() {}
void PuxImageBatcher::clear() {}
void PuxImageBatcher::noteClear() {}
bool PuxImageBatcher::accept(PuxImage*) {
    return false;
}
void PuxImageBatcher::beginBatch(PuxGraphicsTexture*, PuxShader*) {}
PuxImageBatchRecord* PuxImageBatcher::selectRecord(PuxGraphicsTexture*, PuxShader*) {
    return nullptr;
}
bool PuxImageBatcher::addQuadTransformed(PuxImage*, PuxColor) {
    return false;
}
bool PuxImageBatcher::addQuadAt(PuxImage*, PuxPoint, PuxColor) {
    return false;
}
void PuxImageBatcher::drawBatch() {}
void PuxImageBatcher::addQuad(PuxImage*, const PuxPoint*, PuxColor) {}
void PuxImageBatcherEndCurrent() {}
void PuxImageBatcherFlushCurrent() {}
void PuxImageBatcherSuspendCurrent() {}
void PuxImageBatcherResumeCurrent() {}
