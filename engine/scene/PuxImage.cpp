// The image node: creation paths, frame and quad geometry, texture coordinates and drawing,
// itself or through the current image batcher.
#include "engine/scene/PuxImage.h"

#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxImageBatcher.h"

#include <cmath>
#include <cstring>

// Program-wide defaults that setUpFromTexture copies into each image when a texture is attached
// (centring and colour), and that anchorOf reads to decide whether anchors are truncated.
PuxImageDefaultsRecord PuxImageDefaults;

namespace {

// Column-major 4x4 identity; updateMesh resets the texture matrix to it after each mesh rebuild.
const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The error object that creation paths hand back in place of an image when the cache yields no
// texture for the name.
PuxObject* textureNotFound(PuxString* name) {
    return PuxErrorWithFormat("Texture %@ not found.", name);
}

// Half of a size is the anchor that centring subtracts once and right or bottom alignment
// subtracts twice. With integer anchors a 33x21 frame gives (16.5, 10.5) truncated to (16, 10).
PuxPoint anchorOf(PuxPoint size) {
    PuxPoint half(size.x / 2, size.y / 2);
    if (PuxImageDefaults.integerAnchors) half = PuxPoint(std::trunc(half.x), std::trunc(half.y));
    return half;
}

// A new image (count 1) from an initialiser, or the initialiser's error with the image let go.
template <class Init>
PuxObject* newImageOrError(Init init) {
    PuxImage* image = PuxNewKept<PuxImage>();
    if (image == nullptr) return PuxErrorWithFormat("Out of memory");
    PuxObject* status = init(image);
    if (PuxIsError(status)) {
        PuxRelease(image);
        return status;
    }
    return image;
}

// The new* creators return an image with a count the caller owns; their image* twins autorelease
// that image, but an error object is passed through untouched.
PuxObject* autoreleasedUnlessError(PuxObject* result) {
    return PuxIsError(result) ? result : PuxAutorelease(result);
}

} // namespace

// Marks the node as a render object and an image, and prepares the uniform values that
// createDrawable later binds by name.
PuxImage::PuxImage() {
    type = PuxRenderObjectFlag | PuxTypeImage;
    modelViewValue.initMatrix();
    textureMatrixValue.initMatrix();
    colorValue.initVec4();
}

PuxImage::~PuxImage() {
    texture = PuxRelease(texture);
    normalMap = PuxRelease(normalMap);
    textureName = PuxRelease(textureName);
    frameName = PuxRelease(frameName);
}

const char* PuxImage::className() {
    return "PuxImage";
}

// After the base drops its render data, the mesh flag makes the next updateGeometry rebuild the
// drawable and mesh (updateMesh creates a drawable when there is none).
void PuxImage::releaseRenderData() {
    PuxRenderNode::releaseRenderData();
    dirty |= PuxImageDirtyMesh;
}

bool PuxImage::prepareToDraw() {
    return true;
}

// With premultiplied alpha the colour channels are scaled by alpha: (1, 0.5, 0, 0.5) becomes (0.5,
// 0.25, 0, 0.5).
PuxColor PuxImage::drawColor() {
    const PuxColor c = color();
    if (!premultipliedAlpha()) return c;
    return PuxColor{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

// Writes into the values bound to the drawable's uniforms, so the draw call uses this matrix and
// colour.
void PuxImage::drawSelf(const float* matrix, PuxColor colour) {
    modelViewValue.setMatrix(matrix);
    colorValue.setVec4(colour.r, colour.g, colour.b, colour.a);
    drawable->draw();
}

// updateGeometry may create the drawable, so the null check follows it; a batcher that accepts the
// quad draws it later, otherwise the image draws with the current top of the matrix stack.
void PuxImage::draw() {
    if (texture == nullptr || !PuxRenderGroupIsVisible(renderFlags)) return;
    updateGeometry();
    if (drawable == nullptr) return;
    const PuxColor colour = drawColor();
    if (PuxImageBatcherCurrent != nullptr && PuxImageBatcherCurrent->addQuadTransformed(this, colour)) return;
    drawSelf(PuxMatrixStackTop(), colour);
}

// Alignment flags are left as they are, but setQuad and localRect test centring first, so centring
// on an axis wins over right or bottom alignment.
void PuxImage::setCenteredXY(bool x, bool y) {
    centerX = x;
    centerY = y;
    dirty |= PuxImageDirtyPositions;
}

// Clears bottom alignment but not right alignment, so after setCentered(false) an image that had
// alignRight still aligns right.
void PuxImage::setCentered(bool centred) {
    centerX = centred;
    centerY = centred;
    alignBottom = false;
    dirty |= PuxImageDirtyPositions;
}

// Shader 2 of the shared library, or null when no library exists.
PuxShader* PuxImage::defaultShader() {
    return PuxSharedShaderLibrary != nullptr ? PuxSharedShaderLibrary->shaderWithID(2) : nullptr;
}

// Redoing positions and texture coordinates also sets the mesh flag, so the next draw rebuilds the
// mesh with the new shader.
void PuxImage::setShader(PuxObject* descriptor) {
    PuxRenderNode::setShader(descriptor);
    dirty |= PuxImageDirtyPositions | PuxImageDirtyTexCoords;
}

bool PuxImage::isCentered() {
    return centerX && centerY;
}

// Sets filtering on this image's texture, then passes the setting down through each child's own
// setLinearFilter.
void PuxImage::setLinearFilter(bool linear) {
    setTextureFiltering(linear, linear);
    if (children == nullptr) return;
    for (PuxRenderNode* child : *children)
        child->setLinearFilter(linear);
}

// The top flag bit turns on bottom alignment, the next one right alignment; the third, applied
// last, centres both axes and clears both alignments, so it overrides the other two when combined
// with them.
void PuxImage::setAlignment(uint32_t flags) {
    if ((flags & 0x80000000u) != 0) {
        centerY = false;
        alignBottom = true;
    }
    if ((flags & 0x40000000u) != 0) {
        centerX = false;
        alignRight = true;
    }
    dirty |= PuxImageDirtyPositions;
    if ((flags & 0x20000000u) != 0) {
        centerX = true;
        centerY = true;
        alignBottom = false;
        alignRight = false;
    }
}

// A flip changes positions too, because setQuad ignores the offset on a flipped axis, and it swaps
// texture coordinates.
void PuxImage::setFlipY(bool flip) {
    PuxRenderNode::setFlipY(flip);
    dirty |= PuxImageDirtyPositions | PuxImageDirtyTexCoords;
}

void PuxImage::setFlipX(bool flip) {
    PuxRenderNode::setFlipX(flip);
    dirty |= PuxImageDirtyPositions | PuxImageDirtyTexCoords;
}

// The box is in the image's local space: position, scale and rotation are not applied.
PuxRect PuxImage::boundingBox() {
    return localRect();
}

PuxPoint PuxImage::imageSize() {
    return imageSize_;
}

// Any earlier drawable is released first; if allocation fails the drawable stays null and draw
// returns early. The triangle strip matches setQuad's corner order: top-left, top-right,
// bottom-left, bottom-right.
void PuxImage::createDrawable() {
    drawable = PuxRelease(drawable);
    drawable = PuxNewKept<PuxGraphicsDrawable>();
    if (drawable == nullptr) return;
    drawable->setRenderState(shader(), PuxDrawableTriangleStrip, PuxDrawableOptions());
    drawable->setUniformTexture("colorMap", texture);
    if (normalMap != nullptr) drawable->setUniformTexture("normalMap", normalMap);
    modelViewValue.bindMatrix("modelViewMatrix", drawable);
    modelViewValue.bindModelViewProjection("modelViewProj", drawable);
    textureMatrixValue.bind("textureMatrix", drawable);
    colorValue.bind("color", drawable);
}

// The shader may build its own mesh from the four positions and texture coordinates; when there is
// no shader or it declines, a plain quad is used. The mesh flag is cleared only once a drawable
// exists.
void PuxImage::updateMesh() {
    if (drawable == nullptr) createDrawable();
    if (drawable == nullptr) return;
    PuxShader* current = shader();
    if (current == nullptr || !current->buildMesh(drawable, positions, texCoords)) {
        drawable->setQuad(positions, texCoords);
    }
    textureMatrixValue.setMatrix(identityMatrix);
    dirty &= ~PuxImageDirtyMesh;
}

// Order matters: setQuad and setTextureRect each set the mesh flag, so the mesh check after them
// rebuilds it in the same call. Both are given the stored frame size, already in texture units.
void PuxImage::updateGeometry() {
    if (dirty == 0) return;
    if ((dirty & PuxImageDirtyPositions) != 0) setQuad(PuxPoint(0, 0), frameSize_, false);
    if ((dirty & PuxImageDirtyTexCoords) != 0) setTextureRect(textureOrigin_, frameSize_, false);
    if ((dirty & PuxImageDirtyMesh) != 0) updateMesh();
}

// A null name becomes the empty string, and a name with no dot gets ".png" appended: "hero"
// becomes "hero.png", while "a.jpg" is unchanged. The name is stored even when the lookup fails
// and the error is returned.
PuxObject* PuxImage::initWithTextureNamed(PuxString* name, const PuxTextureOptions& options) {
    PuxString* fullName = name != nullptr ? name : PuxEmptyString();
    if (std::strchr(fullName->cString(), '.') == nullptr)
        fullName = PuxStringWithFormat("%s.png", fullName->cString());
    PuxAssign(textureName, fullName);
    setScale(1);
    PuxAssign(texture, static_cast<PuxGraphicsTexture*>(
                           PuxSharedCache()->getTextureWithOptions(fullName, true, options)));
    if (texture == nullptr) return textureNotFound(fullName);
    return setUpFromTexture();
}

PuxObject* PuxImage::newWithTextureNamed(PuxString* name, const PuxTextureOptions& options) {
    return newImageOrError([&](PuxImage* image) { return image->initWithTextureNamed(name, options); });
}

PuxObject* PuxImage::imageWithTextureNamed(PuxString* name, const PuxTextureOptions& options) {
    return autoreleasedUnlessError(newWithTextureNamed(name, options));
}

// A null or empty C string becomes the empty string, which initWithTextureNamed then turns into
// ".png".
PuxObject* PuxImage::newWithTextureNamedC(const char* name, const PuxTextureOptions& options) {
    PuxString* text = name != nullptr && name[0] != '\0' ? PuxNew<PuxString>(name) : PuxEmptyString();
    return newWithTextureNamed(text, options);
}

PuxObject* PuxImage::imageWithTextureNamedC(const char* name, const PuxTextureOptions& options) {
    return autoreleasedUnlessError(newWithTextureNamedC(name, options));
}

// Unlike the named path no ".png" is appended; the cache is given the data under this name, and
// setUpFromTexture returns the not-found error if it yields no texture.
PuxObject* PuxImage::newWithTextureData(PuxData* data, PuxString* name, const PuxTextureOptions& options) {
    return newImageOrError([&](PuxImage* image) -> PuxObject* {
        PuxString* textureName = name != nullptr ? name : PuxEmptyString();
        PuxAssign(image->textureName, textureName);
        image->setScale(1);
        PuxAssign(image->texture,
                  static_cast<PuxGraphicsTexture*>(PuxSharedCache()->getTexture(textureName, data, options)));
        return image->setUpFromTexture();
    });
}

PuxObject* PuxImage::imageWithTextureData(PuxData* data, PuxString* name, const PuxTextureOptions& options) {
    return autoreleasedUnlessError(newWithTextureData(data, name, options));
}

// Uses PuxNew rather than PuxNewKept and ignores the status from setUpFromTexture; the anchor is
// zeroed afterwards, so centring moves the quad by nothing.
PuxImage* PuxImage::imageWithTexture(PuxGraphicsTexture* texture) {
    PuxImage* image = PuxNew<PuxImage>();
    if (image == nullptr) return nullptr;
    image->setScale(1);
    PuxAssign(image->texture, texture);
    image->setUpFromTexture();
    image->anchor = PuxPoint(0, 0);
    return image;
}

// The texture name is made from the image's own address, which keeps it distinct among live
// images; the cache is given the render target under that name, and the local count on the target
// is dropped once the image holds it.
PuxImage* PuxImage::newWithRenderTexture(PuxPoint size, const PuxTextureOptions& options) {
    PuxImage* image = PuxNewKept<PuxImage>();
    if (image == nullptr) return nullptr;
    PuxAssign(image->textureName, PuxStringWithFormat("RenderTexture-%p", static_cast<void*>(image)));
    image->setScale(1);
    PuxTexture2D* target = PuxNewKept<PuxTexture2D>();
    if (target != nullptr) {
        target->initRenderTarget(size, options);
        PuxSharedCache()->add(image->textureName, target, true);
    }
    PuxAssign(image->texture, static_cast<PuxGraphicsTexture*>(target));
    PuxRelease(target);
    image->setUpFromTexture();
    return image;
}

PuxImage* PuxImage::imageWithRenderTexture(PuxPoint size, const PuxTextureOptions& options) {
    return PuxAutorelease(newWithRenderTexture(size, options));
}

// With no texture the copy carries only the name. Otherwise frame, placement, flips, colour and
// anchor are copied, but not the right or bottom alignment, the normal map or the shader.
PuxImage* PuxImage::newWithImage(PuxImage* other) {
    if (other == nullptr) return nullptr;
    PuxImage* image = PuxNewKept<PuxImage>();
    if (image == nullptr) return nullptr;
    PuxAssign(image->textureName, other->textureName);
    PuxAssign(image->texture, other->texture);
    if (other->texture == nullptr) return image;
    image->textureOrigin_ = other->textureOrigin_;
    image->frameSize_ = other->frameSize_;
    image->rotation_ = other->rotation_;
    image->scaleX_ = other->scaleX_;
    image->scaleY_ = other->scaleY_;
    image->position_ = other->position_;
    image->centerX = other->centerX;
    image->centerY = other->centerY;
    image->flipX_ = other->flipX_;
    image->flipY_ = other->flipY_;
    image->premultipliedAlpha_ = other->premultipliedAlpha_;
    image->anchor = other->anchor;
    image->offset = other->offset;
    image->imageSize_ = other->imageSize_;
    image->setColor(other->color());
    // The copy has no geometry of its own yet: it is computed when the copy first draws.
    image->dirty |= PuxImageDirtyPositions | PuxImageDirtyTexCoords;
    return image;
}

PuxImage* PuxImage::imageWithImage(PuxImage* other) {
    return PuxAutorelease(newWithImage(other));
}

// The texture is fetched again from the cache by name with default options rather than taken from
// this image. When scaled, origin and size are divided by the texture scale: with scale 2, origin
// (64, 32) is stored as (32, 16). The anchor and image size come from the size as given.
PuxObject* PuxImage::subImage(PuxPoint origin, PuxPoint size, bool scaled) {
    PuxTexture2D* loaded =
        textureName != nullptr
            ? PuxSharedCache()->getTextureWithOptions(textureName, true, PuxTextureOptions())
            : nullptr;
    if (loaded == nullptr) return textureNotFound(textureName);
    PuxImage* image = PuxNew<PuxImage>();
    if (image == nullptr) return PuxErrorWithFormat("Out of memory");
    PuxAssign(image->textureName, textureName);
    image->setScale(1);
    PuxAssign(image->texture, static_cast<PuxGraphicsTexture*>(loaded));
    image->setUpFromTexture();
    image->setTextureOrigin(origin, scaled);
    image->setFrameSize(size, scaled);
    image->rotation_ = rotation_;
    image->setColor(color());
    image->setFlipX(flipX_);
    image->setFlipY(flipY_);
    image->anchor = anchorOf(size);
    image->imageSize_ = size;
    image->setCentered(true);
    return image;
}

// Resets the frame to the whole texture, clears rotation and flips, takes centring and colour from
// the defaults and premultiplication from the texture's flag. The texture origin is left as it
// was. Returns an OK status object.
PuxObject* PuxImage::setUpFromTexture() {
    if (texture == nullptr) return textureNotFound(textureName);
    setFrameSize(PuxPoint(float(texture->width()), float(texture->height())), false);
    rotation_ = 0;
    centerX = PuxImageDefaults.centerX;
    centerY = PuxImageDefaults.centerY;
    flipX_ = false;
    flipY_ = false;
    premultipliedAlpha_ = texture->imageFlag();
    anchor = anchorOf(frameSize_);
    imageSize_ = frameSize_;
    setTextureFiltering(PuxDefaultMinFilterLinear, PuxDefaultMagFilterLinear);
    setColor(PuxImageDefaults.color);
    dirty |= PuxImageDirtyPositions | PuxImageDirtyTexCoords;
    return PuxErrorFromStatus(PuxStatusOk);
}

// A missing texture, or a scale that is zero, negative, infinite or NaN, counts as 1, so the
// scaled setters never divide by zero.
float PuxImage::textureScale() {
    const float scale = texture != nullptr ? texture->scale() : 1.0f;
    return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

// Stored in texture units: with scale 2, a scaled origin of (10, 4) is stored as (5, 2), and
// textureOrigin(true) gives (10, 4) back.
void PuxImage::setTextureOrigin(PuxPoint origin, bool scaled) {
    const float divisor = scaled ? textureScale() : 1.0f;
    textureOrigin_ = PuxPoint(origin.x / divisor, origin.y / divisor);
    dirty |= PuxImageDirtyTexCoords;
}

PuxPoint PuxImage::textureOrigin(bool scaled) {
    const float factor = scaled ? textureScale() : 1.0f;
    return PuxPoint(textureOrigin_.x * factor, textureOrigin_.y * factor);
}

// Also stored in texture units; only the texture coordinates are marked for redoing.
void PuxImage::setFrameSize(PuxPoint size, bool scaled) {
    const float divisor = scaled ? textureScale() : 1.0f;
    frameSize_ = PuxPoint(size.x / divisor, size.y / divisor);
    dirty |= PuxImageDirtyTexCoords;
}

PuxPoint PuxImage::frameSize(bool scaled) {
    const float factor = scaled ? textureScale() : 1.0f;
    return PuxPoint(frameSize_.x * factor, frameSize_.y * factor);
}

void PuxImage::setPositionCentered(PuxPoint point, bool centred) {
    position_ = point;
    centerX = centred;
    centerY = centred;
    dirty |= PuxImageDirtyPositions | PuxImageDirtyTexCoords;
}

void PuxImage::setTextureFiltering(bool minLinear, bool magLinear) {
    if (texture != nullptr) texture->setFiltering(minLinear, magLinear);
}

// The size written by the copy is discarded; only the RGBA8 bytes are returned.
PuxData* PuxImage::pixelData() {
    if (texture == nullptr) return nullptr;
    PuxPoint size{0, 0};
    return texture->copyRGBA8Pixels(&size);
}

// Example: a 64x32 frame with anchor (32, 16), zero offset and centring gives corners (-32,-16),
// (32,-16), (-32,16), (32,16); with right alignment instead, x starts at -64. Clears the positions
// flag and marks the mesh.
void PuxImage::setQuad(PuxPoint origin, PuxPoint size, bool scaled) {
    if (scaled) {
        const float divisor = textureScale();
        size = PuxPoint(size.x / divisor, size.y / divisor);
    }
    float x = flipX_ ? 0 : offset.x;
    float y = flipY_ ? 0 : offset.y;
    if (centerX) {
        x -= anchor.x;
    } else if (alignRight) {
        x -= 2 * anchor.x;
    }
    if (centerY) {
        y -= anchor.y;
    } else if (alignBottom) {
        y -= 2 * anchor.y;
    }
    x += origin.x;
    y += origin.y;
    positions.points[0] = PuxPoint(x, y);
    positions.points[1] = PuxPoint(x + size.x, y);
    positions.points[2] = PuxPoint(x, y + size.y);
    positions.points[3] = PuxPoint(x + size.x, y + size.y);
    dirty = uint8_t((dirty & ~PuxImageDirtyPositions) | PuxImageDirtyMesh);
}

// Origin and size are rounded to whole pixels and each edge pulled in by 1/255 of a pixel so
// sampling stays inside the rect. With s = 1, a 256-wide texture, ox = 0 and w = 64 gives uMin of
// about 0.0000153 and uMax of about 0.24998. updateGeometry passes false, so s restores the pixels
// that the stored frame was divided by.
void PuxImage::setTextureRect(PuxPoint origin, PuxPoint size, bool unscaled) {
    const double s = unscaled ? 1.0 : double(textureScale());
    const PuxPoint pixels = texture != nullptr ? texture->pixelSize() : PuxPoint(1, 1);
    // A zero or negative pixel size is treated as 1 so the divisions below stay finite.
    const double width = pixels.x > 0 ? double(pixels.x) : 1.0;
    const double height = pixels.y > 0 ? double(pixels.y) : 1.0;
    const double ox = std::round(double(origin.x));
    const double oy = std::round(double(origin.y));
    const double w = std::round(double(size.x));
    const double h = std::round(double(size.y));
    const double inset = 1.0 / 255.0;
    const float uMin = float((ox + inset) * s / width);
    const float uMax = float((ox + w - inset) * s / width);
    const float vMin = float((oy + inset) * s / height);
    const float vMax = float((oy + h - inset) * s / height);
    const bool storedFlipped = texture != nullptr && texture->isFlipped();
    const float left = flipX_ ? uMax : uMin;
    const float right = flipX_ ? uMin : uMax;
    // The vertical coordinates swap when the requested flip differs from how the texture is
    // stored.
    const float bottom = flipY_ == storedFlipped ? vMax : vMin;
    const float top = flipY_ == storedFlipped ? vMin : vMax;
    texCoords.points[0] = PuxPoint(left, bottom);
    texCoords.points[1] = PuxPoint(right, bottom);
    texCoords.points[2] = PuxPoint(left, top);
    texCoords.points[3] = PuxPoint(right, top);
    dirty = uint8_t((dirty & ~PuxImageDirtyTexCoords) | PuxImageDirtyMesh);
}

// Same placement arithmetic as setQuad but with the offset kept on both axes whatever the flips; a
// centred 64x32 frame gives (-32,-16) to (32,16).
PuxRect PuxImage::localRect() {
    float x0 = offset.x;
    if (centerX) {
        x0 -= anchor.x;
    } else if (alignRight) {
        x0 -= 2 * anchor.x;
    }
    float y0 = offset.y;
    if (centerY) {
        y0 -= anchor.y;
    } else if (alignBottom) {
        y0 -= 2 * anchor.y;
    }
    return PuxRect{{x0, y0}, {x0 + frameSize_.x, y0 + frameSize_.y}};
}

// Without a current batcher the image goes through renderAt. With one, the hidden flag is checked
// here, unlike in draw.
void PuxImage::renderBatched(PuxPoint point) {
    if (PuxImageBatcherCurrent == nullptr) {
        renderAt(point);
        return;
    }
    if (hidden || texture == nullptr || !PuxRenderGroupIsVisible(renderFlags)) return;
    updateGeometry();
    if (drawable == nullptr) return;
    const PuxColor colour = drawColor();
    if (PuxImageBatcherCurrent->addQuadAt(this, point, colour)) return;
    // A batcher that refuses the quad (suspended, or a shader it cannot batch) leaves the image
    // to draw itself at the point, as a refused image does on the walk.
    float moved[16];
    // Column-major translation by the point; multiplying it after the stack top draws the image at
    // the point within the current transform.
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, point.x, point.y, 0, 1};
    PuxMatrixMultiply(PuxMatrixStackTop(), translation, moved);
    drawSelf(moved, colour);
}
