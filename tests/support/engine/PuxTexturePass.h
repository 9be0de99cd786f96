// A texture pass of a given size followed by read-back, on whichever device the graphics state
// holds: a readable render-target texture, one frame with one texture pass, then its pixels.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <functional>
#include <vector>

class PuxGraphicsRenderer;

// The pixels (RGBA8 rows, width x height x 4 bytes) of a render-target texture of the size in
// points after one pass cleared to the colour (none: no colour clear) with draw run inside the
// pass; empty when the texture, the frame or the pass could not be had.
std::vector<uint8_t> PuxRenderTexturePass(int32_t width, int32_t height, const PuxColor* clearColor,
                                          const std::function<void(PuxGraphicsRenderer*)>& draw = {});
