// The image node: creation paths, frame and quad geometry, texture coordinates and drawing.
#include "engine/scene/PuxImage.h"

PuxImageDefaults PuxDefaultImageSettings;

PuxImage::PuxImage() {
    type = PuxRenderObjectFlag | PuxTypeImage;
}
PuxImage::~PuxImage() = default;
const char* PuxImage::className() {
    return "PuxImage";
}
void PuxImage::releaseRenderData() {}
bool PuxImage::prepareToDraw() {
    return true;
}
void PuxImage::draw() {}
void PuxImage::setCenteredXY(bool, bool) {}
void PuxImage::setCentered(bool) {}
PuxShader* PuxImage::defaultShader() {
    return nullptr;
}
void PuxImage::setShader(PuxObject*) {}
bool PuxImage::isCentered() {
    return false;
}
void PuxImage::setLinearFilter(bool) {}
void PuxImage::setAlignment(uint32_t) {}
void PuxImage::setFlipY(bool) {}
void PuxImage::setFlipX(bool) {}
PuxRect PuxImage::boundingBox() {
    return localRect();
}
PuxPoint PuxImage::imageSize() {
    return imageSize_;
}
void PuxImage::createDrawable() {}
void PuxImage::updateMesh() {}
void PuxImage::updateGeometry() {}
PuxObject* PuxImage::newWithTextureNamed(PuxString*, const PuxTextureOptions&) {
    return nullptr;
}
PuxObject* PuxImage::imageWithTextureNamed(PuxString*, const PuxTextureOptions&) {
    return nullptr;
}
PuxObject* PuxImage::newWithTextureNamedC(const char*, const PuxTextureOptions&) {
    return nullptr;
}
PuxObject* PuxImage::imageWithTextureNamedC(const char*, const PuxTextureOptions&) {
    return nullptr;
}
PuxObject* PuxImage::newWithTextureData(PuxData*, PuxString*, const PuxTextureOptions&) {
    return nullptr;
}
PuxObject* PuxImage::imageWithTextureData(PuxData*, PuxString*, const PuxTextureOptions&) {
    return nullptr;
}
PuxImage* PuxImage::imageWithTexture(PuxGraphicsTexture*) {
    return nullptr;
}
PuxImage* PuxImage::newWithRenderTexture(PuxPoint, const PuxTextureOptions&) {
    return nullptr;
}
PuxImage* PuxImage::imageWithRenderTexture(PuxPoint, const PuxTextureOptions&) {
    return nullptr;
}
PuxImage* PuxImage::newWithImage(PuxImage*) {
    return nullptr;
}
PuxImage* PuxImage::imageWithImage(PuxImage*) {
    return nullptr;
}
PuxObject* PuxImage::subImage(PuxPoint, PuxPoint, bool) {
    return nullptr;
}
PuxObject* PuxImage::initWithTextureNamed(PuxString*, const PuxTextureOptions&) {
    return nullptr;
}
PuxObject* PuxImage::setUpFromTexture() {
    return nullptr;
}
void PuxImage::setTextureOrigin(PuxPoint, bool) {}
PuxPoint PuxImage::textureOrigin(bool) {
    return textureOrigin_;
}
void PuxImage::setFrameSize(PuxPoint, bool) {}
PuxPoint PuxImage::frameSize(bool) {
    return frameSize_;
}
void PuxImage::setPositionCentered(PuxPoint, bool) {}
void PuxImage::setTextureFiltering(bool, bool) {}
PuxData* PuxImage::pixelData() {
    return nullptr;
}
void PuxImage::setQuad(PuxPoint, PuxPoint, bool) {}
void PuxImage::setTextureRect(PuxPoint, PuxPoint, bool) {}
PuxRect PuxImage::localRect() {
    return PuxRect{{0, 0}, {0, 0}};
}
void PuxImage::renderBatched(PuxPoint) {}
