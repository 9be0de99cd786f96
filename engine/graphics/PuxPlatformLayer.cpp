// The platform layer's start and the graphics report sink.
#include "engine/graphics/PuxPlatformLayer.h"

void PuxInitPlatformLayer() {}
void PuxGraphicsMessageSink(int32_t, int32_t, uint32_t, const char*) {}
