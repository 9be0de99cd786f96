// The 32-bit integer records beside the float records of QYVector.h: vectors, sizes, rectangles
// and boxes whose values come from settings, descriptors and number objects (QYConversion.h).
#pragma once

#include <cstdint>

struct Vector2i {
    int32_t x, y;
};

struct Vector3i {
    int32_t x, y, z;
};

struct Vector4i {
    int32_t x, y, z, w;
};

struct Size2i {
    int32_t width, height;
};

struct Size3i {
    int32_t width, height, depth;
};

// Minimum corner, then maximum corner, as Rect2.
struct Rect2i {
    int32_t x0, y0, x1, y1;
};

struct Box3i {
    int32_t x0, y0, z0, x1, y1, z1;
};
