// Fuzzes the readers of point-list text (map objects and path data): lines and polygons read
// from ';'-separated points, then every outline query, the triangulation with its retry, the
// spaced walk along the line and the text round trip on whatever came out.
#include "fuzz/support/FuzzSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Keeps the cubic triangulation and the spaced walk within a fuzzing budget.
constexpr int64_t MostCorners = 64;
constexpr float MostPlacedPoints = 4096;

void exerciseLine(PuxString* text, int32_t spacing) {
    PuxLineObject* line = PuxLineObjectWithString(text);
    PuxLineObject* again = PuxLineObjectWithString(line->stringValue());
    if (again->count() != line->count()) std::abort();
    line->pointStrings();
    float length = PuxPolylineLength(line->points);
    if (length / static_cast<float>(spacing) < MostPlacedPoints) line->pointsAtSpacing(spacing);
    PuxPointsAt(line->points, spacing, PuxPoint(0, 0));
    line->insertPoint(PuxPointsFirst(line->points, PuxPoint(1, 1)), spacing);
    line->reverse();
    line->removeFirstPoint(PuxPoint(0, 0));
    line->removeLastPoint(PuxPoint(0, 0));
}

void exercisePolygon(PuxString* text) {
    PuxPolygonObject* polygon = PuxPolygonObjectWithString(text);
    int64_t count = polygon->count();
    PuxPolygonObject* again = PuxPolygonObjectWithString(polygon->pointsString());
    if (count > 0 && again->count() != count) std::abort();
    PuxPoint centre = polygon->centroid();
    PuxPoint start(0, 0), end(0, 0);
    PuxPoint probe(centre.x + 0.5f, centre.y - 0.25f);
    polygon->containsPoint(probe);
    polygon->containsPointOrEdge(probe, true);
    polygon->closestOutlinePoint(PuxPoint(1e4f, -1e4f), &start, &end);
    polygon->containsSegment(centre, start, false);
    polygon->containsSegment(PuxPoint(-1e4f, 3), end, true);
    polygon->hasLeftTurn();
    for (int32_t i = -1; i <= count; i++) {
        polygon->cornerDirection(i);
        polygon->turnsClockwiseAt(i);
    }
    if (count <= MostCorners) {
        bool made = polygon->triangles(true);
        size_t triangles = polygon->triangleList().size();
        if (made != (triangles > 0)) std::abort();
        if (made && triangles != static_cast<size_t>(count - 2)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PuxAutoreleaseScope scope;
    int32_t spacing = 1 + data[0] % 64;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    PuxString* text = PuxNew<PuxString>(bytes.c_str());
    exerciseLine(text, spacing);
    exercisePolygon(text);
    return 0;
}
