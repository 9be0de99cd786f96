// Ear clipping: the first convex corner whose triangle holds no other corner is cut off, and
// the search starts again from corner 0, until three corners remain. Every pass either removes
// a corner or ends the routine, so it finishes after at most count - 3 searches.
#include "engine/foundation/PuxTriangulate.h"

#include "engine/foundation/PuxGeometry.h"

#include <cstddef>

namespace {

PuxTriangle TriangleOf(PuxPoint a, PuxPoint b, PuxPoint c) {
    return PuxTriangle{{a.x, b.x, c.x}, {a.y, b.y, c.y}};
}

// The index of the first ear of the working outline, or -1 when it has none.
int FindEar(const std::vector<PuxPoint>& corners, PuxTriangle* ear) {
    int count = static_cast<int>(corners.size());
    for (int i = 0; i < count; i++) {
        int previous = i == 0 ? count - 1 : i - 1;
        int next = i == count - 1 ? 0 : i + 1;
        // Reflex corners turn counter-clockwise (y up); collinear ones pass.
        if (PuxPointCross(PuxPointSubtract(corners[i], corners[previous]),
                          PuxPointSubtract(corners[next], corners[i])) > 0)
            continue;
        PuxTriangle candidate = PuxMakeTriangle(corners[i], corners[next], corners[previous]);
        bool empty = true;
        for (int k = 0; k < count && empty; k++) {
            if (k == i || k == previous || k == next) continue;
            if (PuxTriangleContainsPoint(candidate, corners[k])) empty = false;
        }
        if (empty) {
            *ear = candidate;
            return i;
        }
    }
    return -1;
}

} // namespace

PuxTriangle PuxMakeTriangle(PuxPoint corner, PuxPoint next, PuxPoint previous) {
    if (PuxPointCross(PuxPointSubtract(next, corner), PuxPointSubtract(previous, corner)) > 0)
        return TriangleOf(corner, next, previous);
    return TriangleOf(corner, previous, next);
}

std::vector<PuxTriangle> PuxTriangulate(std::vector<float> x, std::vector<float> y, int32_t count) {
    std::vector<PuxTriangle> triangles;
    if (count < 3) return triangles;
    // A count that the vectors cannot back would read past their ends.
    if (static_cast<size_t>(count) > x.size() || static_cast<size_t>(count) > y.size()) return triangles;

    std::vector<PuxPoint> corners;
    corners.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++)
        corners.emplace_back(x[i], y[i]);
    triangles.reserve(static_cast<size_t>(count));

    while (corners.size() > 3) {
        PuxTriangle ear;
        int index = FindEar(corners, &ear);
        if (index < 0) return std::vector<PuxTriangle>();
        triangles.push_back(ear);
        corners.erase(corners.begin() + index);
    }
    triangles.push_back(PuxMakeTriangle(corners[1], corners[2], corners[0]));
    return triangles;
}
