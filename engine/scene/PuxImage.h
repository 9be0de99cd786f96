// PuxImage: the render node that shows one frame of a texture as a textured quad, rebuilt lazily
// through dirty bits, centred or aligned on its position and mirrored by its flips; it draws
// through its own drawable or, while an image batcher is current, as part of a batch. Also the
// program-wide image defaults and every way an image is made.
#pragma once

#include "engine/graphics/PuxShaderValue.h"
#include "engine/scene/PuxRenderNode.h"

#include <cstdint>

class PuxData;
class PuxGraphicsTexture;
class PuxString;
struct PuxTextureOptions;

// Dirty bits of an image.
enum : uint8_t {
    PuxImageDirtyPositions = 1,
    PuxImageDirtyTexCoords = 2,
    PuxImageDirtyMesh = 4,
};

// Read whenever an image takes up a texture. The two filter flags are the engine textures' own
// defaults (PuxDefaultMinFilterLinear, PuxDefaultMagFilterLinear), read and written there.
struct PuxImageDefaultsRecord {
    bool centerX = true;
    bool centerY = true;
    bool integerAnchors = false;
    PuxColor color{1, 1, 1, 1};
};
extern PuxImageDefaultsRecord PuxImageDefaults;

class PuxImage : public PuxRenderNode {
public:
    PuxImage();
    ~PuxImage() override;
    const char* className() override;

    void releaseRenderData() override;
    // True without flushing the batcher, so that consecutive images batch.
    bool prepareToDraw() override;
    void draw() override;
    void setCenteredXY(bool x, bool y) override;
    void setCentered(bool centred) override;
    PuxShader* defaultShader() override;
    void setShader(PuxObject* descriptor) override;
    bool isCentered() override;
    void setLinearFilter(bool linear) override;
    void setAlignment(uint32_t flags) override;
    void setFlipY(bool flip) override;
    void setFlipX(bool flip) override;
    PuxRect boundingBox() override;
    PuxPoint imageSize() override;

    virtual void createDrawable();
    virtual void updateMesh();
    virtual void updateGeometry();

    // Creation. The named forms answer a new image or, on failure, the error object (autoreleased
    // in every form).
    static PuxObject* newWithTextureNamed(PuxString* name, const PuxTextureOptions& options);
    static PuxObject* imageWithTextureNamed(PuxString* name, const PuxTextureOptions& options);
    static PuxObject* newWithTextureNamedC(const char* name, const PuxTextureOptions& options);
    static PuxObject* imageWithTextureNamedC(const char* name, const PuxTextureOptions& options);
    static PuxObject* newWithTextureData(PuxData* data, PuxString* name, const PuxTextureOptions& options);
    static PuxObject* imageWithTextureData(PuxData* data, PuxString* name, const PuxTextureOptions& options);
    static PuxImage* imageWithTexture(PuxGraphicsTexture* texture);
    static PuxImage* newWithRenderTexture(PuxPoint size, const PuxTextureOptions& options);
    static PuxImage* imageWithRenderTexture(PuxPoint size, const PuxTextureOptions& options);
    static PuxImage* newWithImage(PuxImage* other);
    static PuxImage* imageWithImage(PuxImage* other);
    // An image of the same texture, loaded again by its name, showing a sub-rectangle; the load's
    // error object when the name no longer finds it.
    PuxObject* subImage(PuxPoint origin, PuxPoint size, bool scaled);

    PuxObject* initWithTextureNamed(PuxString* name, const PuxTextureOptions& options);
    // The end of every creation path; the error object without a texture, else the ok status.
    PuxObject* setUpFromTexture();

    void setTextureOrigin(PuxPoint origin, bool scaled);
    PuxPoint textureOrigin(bool scaled);
    void setFrameSize(PuxPoint size, bool scaled);
    PuxPoint frameSize(bool scaled);
    void setPositionCentered(PuxPoint point, bool centred);
    void setTextureFiltering(bool minLinear, bool magLinear);
    PuxData* pixelData();
    void setQuad(PuxPoint origin, PuxPoint size, bool scaled);
    void setTextureRect(PuxPoint origin, PuxPoint size, bool unscaled);
    PuxRect localRect();
    // Adds the quad at the point to the current batcher, or walks normally without one.
    void renderBatched(PuxPoint point);

    PuxGraphicsTexture* texture = nullptr;   // retained
    PuxGraphicsTexture* normalMap = nullptr; // retained
    PuxPoint textureOrigin_{0, 0};           // in texture points
    PuxPoint frameSize_{0, 0};               // in texture points
    bool centerX = false;
    bool centerY = false;
    bool alignBottom = false;
    bool alignRight = false;
    uint8_t dirty = 0;
    PuxShaderValue modelViewValue;     // "modelViewMatrix" and "modelViewProj"
    PuxShaderValue textureMatrixValue; // "textureMatrix"
    PuxShaderValue colorValue;         // "color"
    PuxString* textureName = nullptr;  // retained
    PuxString* frameName = nullptr;    // retained
    PuxPoint imageSize_{0, 0};
    PuxPoint offset{0, 0};
    PuxPoint anchor{0, 0};
    // Corners bottom-left, bottom-right, top-left, top-right.
    PuxQuad positions{};
    PuxQuad texCoords{};

private:
    // The premultiplied or plain colour the quad is drawn in.
    PuxColor drawColor();
    // Draws the image's own drawable under the matrix.
    void drawSelf(const float* matrix, PuxColor colour);
    // The texture's points per pixel; 1 without a texture or with a scale that divides nothing.
    float textureScale();
};
