// Value records of the engine: points, colours, rects and quads.
// Plain data passed by value; the object forms that containers store live with the geometry code.
#pragma once

struct PuxPoint {
    float x;
    float y;
};

struct PuxColor {
    float r;
    float g;
    float b;
    float a;
};

struct PuxRect {
    PuxPoint origin;
    PuxPoint corner;
};

struct PuxQuad {
    PuxPoint points[4];
};
