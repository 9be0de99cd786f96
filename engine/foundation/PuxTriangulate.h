// Ear-clipping triangulation of a simple polygon given as two coordinate vectors, and the
// orientation rule that every triangle it writes follows.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <vector>

// The triangle of a clipped corner and its two neighbours: the corner is A, and the neighbours
// become B and C in the order that makes cross(B - A, C - A) >= 0.
PuxTriangle PuxMakeTriangle(PuxPoint corner, PuxPoint next, PuxPoint previous);

// Cuts count - 2 triangles off the polygon of the first count corners, in the order they were
// cut. Corners are expected to turn clockwise with y up; a polygon on which some search finds
// no ear, fewer than 3 corners, or a count beyond either vector give no triangles at all.
std::vector<PuxTriangle> PuxTriangulate(std::vector<float> x, std::vector<float> y, int32_t count);
