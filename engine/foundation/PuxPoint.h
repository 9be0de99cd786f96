// Value records of the engine: points, colours, rects, quads, triangles and integer rects.
// Plain data passed by value; the object forms that containers store live with the geometry code.
#pragma once

#include <cstdint>

struct PuxPoint {
    PuxPoint() = default;
    constexpr PuxPoint(float x, float y) : x(x), y(y) {}

    float x;
    float y;
};

// Vector arithmetic on points in 32-bit floats, shared by the geometry code.
constexpr PuxPoint PuxPointSubtract(PuxPoint a, PuxPoint b) {
    return PuxPoint(a.x - b.x, a.y - b.y);
}

constexpr float PuxPointCross(PuxPoint u, PuxPoint v) {
    return u.x * v.y - u.y * v.x;
}

constexpr float PuxPointDot(PuxPoint u, PuxPoint v) {
    return u.x * v.x + u.y * v.y;
}

// A point with depth, for projecting through the full 4x4 transform.
struct PuxPoint3 {
    float x;
    float y;
    float z;
};

struct PuxColor {
    float r;
    float g;
    float b;
    float a;
};

// Two corners, (x0, y0) in origin and (x1, y1) in corner; nothing orders them.
struct PuxRect {
    PuxPoint origin;
    PuxPoint corner;
};

struct PuxQuad {
    PuxPoint points[4];
};

// Corners A, B and C with every x first, then every y: the layout the triangulation writes.
struct PuxTriangle {
    float x[3];
    float y[3];
};

// A rect in whole points of a render target (viewport and scissor): origin and size.
struct PuxViewportRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
