// PuxVectorShape: a scene node that draws filled or stroked paths made with the engine's path
// builder, in the node's colour, through one drawable made at construction. Whoever creates the
// node builds the paths and hands them over in one step; the node keeps the draw's matrix and
// colour as shader values and a bounding rectangle its creator sets.
#pragma once

#include "engine/graphics/PuxShaderValue.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>

struct PuxGraphicsPath;

class PuxVectorShape : public PuxRenderNode {
public:
    // The node, its two shader values and then its drawable.
    PuxVectorShape();
    ~PuxVectorShape() override;
    const char* className() override;
    // The paths in the node's colour (premultiplied when asked) under the top matrix, when the
    // node's render group is visible.
    void draw() override;
    // The library's variant (4, 2).
    PuxShader* defaultShader() override;
    // The library's variant of the id with kind 2.
    void setShaderId(int32_t id) override;
    PuxRect boundingBox() override;

    // A new drawable in place of the old one, with the node's shader and the three values bound.
    virtual void createDrawable();

    // Makes sure of a drawable, then starts the caller's builder on an empty path list.
    PuxGraphicsPath& setShape(PuxGraphicsPath& builder);
    // The drawable's geometry becomes a shape of the builder's paths.
    void setPath(PuxGraphicsPath& builder);

    PuxShaderValue matrixValue; // the model-view matrix of the draw; identity at first
    PuxShaderValue colorValue;  // the draw colour; zero at first
    PuxRect shapeBounds{{0, 0}, {0, 0}};
};
