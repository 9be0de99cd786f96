// The graphics data reader.
#include "engine/graphics/PuxGraphicsData.h"

PuxGraphicsData* PuxGraphicsData::init(void*, PuxData*) {
    return nullptr;
}
PuxGraphicsData* PuxGraphicsData::withData(PuxData*) {
    return nullptr;
}
KZClass* PuxGraphicsDataClass() {
    return nullptr;
}
