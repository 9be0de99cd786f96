// The text flags word shared by the text layout, text sprites and the game's text images, and the
// ownership of a text mesh's arrays. The layout itself is PuxBitmapFont::layoutText
// (PuxTextLayout.cpp); the mesh record is the drawable's PuxTextMesh.
#pragma once

#include <cstdint>

struct PuxTextMesh;

enum : uint32_t {
    // Wrap width in layout units; 0 means no wrapping.
    PuxTextWrapWidthMask = 0xFFFFF,
    // Text sprites start with a strikethrough.
    PuxTextStrikethrough = 0x800000,
    // Text sprites centre the text vertically on their position.
    PuxTextVerticalCenter = 0x2000000,
    // A text sprite's bounding box starts at x = 0 instead of being centred.
    PuxTextBoxFromOrigin = 0x10000000,
    // Centre every line on x = 0.
    PuxTextCenter = 0x20000000,
    // End every line at x = 0 (ignored with PuxTextCenter).
    PuxTextRight = 0x40000000,
};

// 16-bit indices address no more quads than this; a longer text lays out its first quads only.
constexpr int32_t PuxTextMaxQuads = 16384;

// Frees the five arrays and leaves the mesh empty.
void PuxTextMeshFree(PuxTextMesh& mesh);
