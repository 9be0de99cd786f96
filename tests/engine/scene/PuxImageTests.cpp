// Images on the recording device: the quad and texture coordinates of the defaults, alignment and
// flips, every creation path and its failures, and an image drawing itself.
#include "tests/engine/scene/PuxImageTestFixture.h"

#include "engine/foundation/PuxError.h"

#include <gtest/gtest.h>

namespace {

// Checks images on the recording device. It covers how updateGeometry lays out the quad and inset
// texture coordinates from the anchor, alignment, flips and offset. It also covers how each
// creation path sets the anchor and texture or returns an error object: from a texture, a cached
// name, a render texture, as a sub-image or as a copy. Finally it checks what a rendered image
// binds. expectQuad compares a quad's corners, in order, with a list within an optional tolerance.
// Named loads use textures placed in the shared cache, which the fixture empties at tear-down.
void expectQuad(const PuxQuad& quad, std::initializer_list<PuxPoint> corners, float tolerance = 0) {
    int i = 0;
    for (PuxPoint corner : corners) {
        EXPECT_NEAR(quad.points[i].x, corner.x, tolerance) << "corner " << i;
        EXPECT_NEAR(quad.points[i].y, corner.y, tolerance) << "corner " << i;
        i++;
    }
}

TEST_F(ImageTest, DefaultsCentreTheQuadAndInsetTheTextureByATexelFraction) {
    PuxImage* image = centredImage(newTexture(64, 32));
    EXPECT_EQ(image->type, 266u);
    EXPECT_STREQ(image->className(), "PuxImage");
    EXPECT_TRUE(image->isCentered());
    EXPECT_EQ(image->anchor.x, 32);
    EXPECT_EQ(image->anchor.y, 16);
    // updateGeometry rebuilds positions, texture coordinates and the drawable and clears dirty, as
    // the checks below show.
    image->updateGeometry();
    expectQuad(image->positions, {{-32, -16}, {32, -16}, {-32, 16}, {32, 16}});
    // Each edge is pulled in by 1/255 of a texel. For corner 0, at position (-32, -16), x =
    // (1/255)/64 ≈ 0.0000613 and y = (32 - 1/255)/32 ≈ 0.9998775, which is the high end of the
    // texture's y range.
    EXPECT_NEAR(image->texCoords.points[0].x, 1.0 / 255 / 64, 1e-9);
    EXPECT_NEAR(image->texCoords.points[0].y, (32 - 1.0 / 255) / 32, 1e-7);
    EXPECT_NEAR(image->texCoords.points[0].x, 0.0000613, 1e-7);
    EXPECT_NEAR(image->texCoords.points[0].y, 0.9998775, 1e-7);
    // Corner 3 mirrors corner 0: x = (64 - 1/255)/64 ≈ 0.9999387 and y = (1/255)/32 ≈ 0.0001225.
    EXPECT_NEAR(image->texCoords.points[3].x, 0.9999387, 1e-7);
    EXPECT_NEAR(image->texCoords.points[3].y, 0.0001225, 1e-7);
    EXPECT_EQ(image->dirty, 0);
    EXPECT_NE(image->drawable, nullptr);
    const PuxRect box = image->boundingBox();
    EXPECT_EQ(box.origin.x, -32);
    EXPECT_EQ(box.origin.y, -16);
    EXPECT_EQ(box.corner.x, 32);
    EXPECT_EQ(box.corner.y, 16);
    EXPECT_EQ(image->imageSize().x, 64);
    EXPECT_EQ(image->imageSize().y, 32);
}

TEST_F(ImageTest, AlignmentPutsTheQuadBelowOrLeftOfThePosition) {
    PuxImage* image = centredImage(newTexture(64, 32));
    // Each alignment value moves the quad against the anchor. The first puts y at -32..0, the
    // second also puts x at -64..0, and the third returns the quad to the centred -32..32 by
    // -16..16.
    image->setAlignment(0x80000000u);
    image->updateGeometry();
    expectQuad(image->positions, {{-32, -32}, {32, -32}, {-32, 0}, {32, 0}});
    image->setAlignment(0x40000000u);
    image->updateGeometry();
    expectQuad(image->positions, {{-64, -32}, {0, -32}, {-64, 0}, {0, 0}});
    image->setAlignment(0x20000000u);
    image->updateGeometry();
    expectQuad(image->positions, {{-32, -16}, {32, -16}, {-32, 16}, {32, 16}});

    // imageWithTexture on its own leaves the anchor at the origin, so the quad runs from (0, 0) to
    // (64, 32) even though isCentered holds.
    PuxImage* corner = keep(PuxRetain(PuxImage::imageWithTexture(newTexture(64, 32))));
    EXPECT_TRUE(corner->isCentered());
    corner->updateGeometry();
    expectQuad(corner->positions, {{0, 0}, {64, 0}, {0, 32}, {64, 32}});
}

TEST_F(ImageTest, FlipsExchangeTextureCoordinatesAndStoredFlippedTexturesCountAsFlippedY) {
    PuxImage* plain = centredImage(newTexture(64, 32));
    plain->updateGeometry();
    const PuxQuad normal = plain->texCoords;

    plain->setFlipX(true);
    plain->updateGeometry();
    // pair takes the values 0 and 2. flipX swaps x between corners 0 and 1 and between corners 2
    // and 3, and leaves each y as it was.
    for (int pair = 0; pair < 4; pair += 2) {
        EXPECT_EQ(plain->texCoords.points[pair].x, normal.points[pair + 1].x);
        EXPECT_EQ(plain->texCoords.points[pair + 1].x, normal.points[pair].x);
        EXPECT_EQ(plain->texCoords.points[pair].y, normal.points[pair].y);
    }
    plain->setFlipX(false);
    plain->setFlipY(true);
    plain->updateGeometry();
    const PuxQuad flippedY = plain->texCoords;
    EXPECT_EQ(flippedY.points[0].y, normal.points[2].y);
    EXPECT_EQ(flippedY.points[2].y, normal.points[0].y);

    // A texture stored flipped gives, without flipY, the same coordinates as flipY gives on a
    // plain texture. Setting flipY on the stored-flipped texture cancels the stored flip.
    PuxImage* stored = centredImage(newTexture(64, 32, true));
    stored->updateGeometry();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(stored->texCoords.points[i].x, flippedY.points[i].x) << i;
        EXPECT_EQ(stored->texCoords.points[i].y, flippedY.points[i].y) << i;
    }
    stored->setFlipY(true);
    stored->updateGeometry();
    EXPECT_EQ(stored->texCoords.points[0].y, normal.points[0].y);

    // Positions ignore the offset along a flipped axis.
    plain->offset = PuxPoint(3, 5);
    plain->setFlipY(false);
    plain->updateGeometry();
    // With offset (3, 5), corner 0 moves from (-32, -16) to (-29, -11). After flipX its x is back
    // at -32.
    EXPECT_EQ(plain->positions.points[0].x, -29);
    EXPECT_EQ(plain->positions.points[0].y, -11);
    plain->setFlipX(true);
    plain->updateGeometry();
    EXPECT_EQ(plain->positions.points[0].x, -32);
}

TEST_F(ImageTest, NamedImagesAskTheCacheForThePngNameAndReportMissingTextures) {
    PuxTexture2D* hero = newTexture(64, 32);
    PuxTexture2D* other = newTexture(8, 8);
    // A bare name is looked up with .png added, while the C-string name hero.x finds the entry
    // stored under exactly that name.
    PuxSharedCache()->add(text("hero.png"), hero, true);
    PuxSharedCache()->add(text("hero.x"), other, true);

    PuxObject* loaded = PuxImage::imageWithTextureNamed(text("hero"), PuxTextureOptions());
    ASSERT_FALSE(PuxIsError(loaded));
    auto* image = static_cast<PuxImage*>(loaded);
    EXPECT_EQ(image->texture, hero);
    EXPECT_STREQ(image->textureName->cString(), "hero.png");
    // Loading by name centres the anchor on the texture, so 64 / 2 = 32.
    EXPECT_EQ(image->anchor.x, 32);

    loaded = PuxImage::imageWithTextureNamedC("hero.x", PuxTextureOptions());
    ASSERT_FALSE(PuxIsError(loaded));
    EXPECT_EQ(static_cast<PuxImage*>(loaded)->texture, other);

    PuxObject* missing = PuxImage::newWithTextureNamed(text("nope"), PuxTextureOptions());
    ASSERT_TRUE(PuxIsError(missing));
    // A miss returns an error object whose message names the .png name that was tried, and a null
    // C name is an error too.
    EXPECT_STREQ(PuxErrorMessage(missing), "Texture nope.png not found.");
    EXPECT_TRUE(PuxIsError(PuxImage::imageWithTextureNamedC(nullptr, PuxTextureOptions())));
}

TEST_F(ImageTest, IntegerAnchorsTruncateHalfSizes) {
    PuxSharedCache()->add(text("odd.png"), newTexture(7, 5), true);
    // The global default is set before one load and reset before the next. A 7x5 texture halves to
    // 3.5 and 2.5, and the integer setting truncates these to 3 and 2.
    PuxImageDefaults.integerAnchors = true;
    auto* whole = static_cast<PuxImage*>(PuxImage::imageWithTextureNamed(text("odd"), PuxTextureOptions()));
    PuxImageDefaults.integerAnchors = false;
    auto* half = static_cast<PuxImage*>(PuxImage::imageWithTextureNamed(text("odd"), PuxTextureOptions()));
    EXPECT_EQ(whole->anchor.x, 3);
    EXPECT_EQ(whole->anchor.y, 2);
    EXPECT_EQ(half->anchor.x, 3.5f);
    EXPECT_EQ(half->anchor.y, 2.5f);
}

TEST_F(ImageTest, RenderTextureImagesAreCachedUnderTheirAddress) {
    PuxTextureOptions options;
    // With renderTarget set, the image gets a new 32x16 texture. The texture is entered in the
    // shared cache under RenderTexture- followed by the image's own address, and textureName holds
    // the same name.
    options.renderTarget = 1;
    PuxImage* image = PuxImage::imageWithRenderTexture(PuxPoint(32, 16), options);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->texture, nullptr);
    PuxString* expected = PuxStringWithFormat("RenderTexture-%p", static_cast<void*>(image));
    EXPECT_STREQ(image->textureName->cString(), expected->cString());
    EXPECT_EQ(std::string(image->textureName->cString()).rfind("RenderTexture-", 0), 0u);
    EXPECT_EQ(PuxSharedCache()->getTextureWithOptions(expected, false, PuxTextureOptions()), image->texture);
    EXPECT_EQ(image->frameSize(false).x, 32);
    EXPECT_EQ(image->frameSize(false).y, 16);
}

TEST_F(ImageTest, SubImagesShowTheirFrameCentred) {
    PuxSharedCache()->add(text("sheet.png"), newTexture(64, 32), true);
    auto* sheet = static_cast<PuxImage*>(PuxImage::imageWithTextureNamed(text("sheet"), PuxTextureOptions()));
    // The sheet's rotation and flipX carry over to the sub-image. flipX is cleared before the
    // geometry check so the corners come out unmirrored.
    sheet->setRotation(20);
    sheet->setFlipX(true);
    PuxObject* result = sheet->subImage(PuxPoint(16, 0), PuxPoint(16, 16), false);
    ASSERT_FALSE(PuxIsError(result));
    auto* frame = static_cast<PuxImage*>(result);
    EXPECT_EQ(frame->anchor.x, 8);
    EXPECT_EQ(frame->anchor.y, 8);
    EXPECT_EQ(frame->imageSize().x, 16);
    EXPECT_EQ(frame->rotation(), 20);
    EXPECT_TRUE(frame->flipX());
    frame->setFlipX(false);
    frame->updateGeometry();
    expectQuad(frame->positions, {{-8, -8}, {8, -8}, {-8, 8}, {8, 8}});
    // The frame covers x 16..32 of 64 and y 0..16 of 32, inset by 1/255 texel. So corner 0 x = (16
    // + 1/255)/64, corner 3 x = (32 - 1/255)/64 and corner 0 y = (16 - 1/255)/32.
    EXPECT_NEAR(frame->texCoords.points[0].x, (16 + 1.0 / 255) / 64, 1e-7);
    EXPECT_NEAR(frame->texCoords.points[3].x, (32 - 1.0 / 255) / 64, 1e-7);
    EXPECT_NEAR(frame->texCoords.points[0].y, (16 - 1.0 / 255) / 32, 1e-7);

    // A texture that the name no longer finds gives the load's error, not an image.
    PuxSharedCache()->removeAll();
    // Once the cache is emptied, an image with no texture name cannot reload for the sub-image. An
    // image named gone.png fails with that name's load error instead.
    PuxImage* unnamed = PuxImage::imageWithTexture(newTexture(8, 8));
    PuxObject* lost = unnamed->subImage(PuxPoint(0, 0), PuxPoint(4, 4), false);
    EXPECT_TRUE(PuxIsError(lost));
    PuxAssign(unnamed->textureName, text("gone.png"));
    lost = unnamed->subImage(PuxPoint(0, 0), PuxPoint(4, 4), false);
    ASSERT_TRUE(PuxIsError(lost));
    EXPECT_STREQ(PuxErrorMessage(lost), "Texture gone.png not found.");
}

TEST_F(ImageTest, CopiesTakeTheFrameAndDrawLikeTheOriginal) {
    PuxImage* original = centredImage(newTexture(64, 32));
    original->setPosition(PuxPoint(5, 6));
    original->setColor(PuxColor{0.5f, 0.25f, 1, 1});
    original->setTextureOrigin(PuxPoint(8, 8), false);
    original->setFrameSize(PuxPoint(16, 8), false);
    original->anchor = PuxPoint(8, 4);
    original->updateGeometry();
    // The copy's rebuilt corners and texture coordinates match the original's frame and anchor.
    // For a null source, newWithImage returns null.
    PuxImage* copy = keep(PuxImage::newWithImage(original));
    EXPECT_EQ(copy->texture, original->texture);
    EXPECT_EQ(copy->position().x, 5);
    EXPECT_EQ(copy->color().g, 0.25f);
    copy->updateGeometry();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(copy->positions.points[i].x, original->positions.points[i].x);
        EXPECT_EQ(copy->texCoords.points[i].y, original->texCoords.points[i].y);
    }
    EXPECT_NE(copy->drawable, nullptr);
    EXPECT_EQ(PuxImage::newWithImage(nullptr), nullptr);
}

TEST_F(ImageTest, DrawsItselfInTheTopMatrixWithPremultipliedColour) {
    PuxImage* image = centredImage(newTexture(64, 32));
    image->setPosition(PuxPoint(10, 20));
    // Premultiplied alpha scales red, green and blue by the alpha 0.5, so 1, 0.5 and 0.25 become
    // 0.5, 0.25 and 0.125, and alpha stays 0.5.
    image->setColor(PuxColor{1, 0.5f, 0.25f, 0.5f});
    image->setPremultipliedAlpha(true);
    const auto draws = record([&] { image->render(); });
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<float> colour = constant(draws[0], "color");
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.125f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    const std::vector<float> model = constant(draws[0], "modelViewMatrix");
    ASSERT_EQ(model.size(), 16u);
    // With identity projection and stack, the model-view matrix is only the position, a
    // translation of (10, 20) in elements 12 and 13.
    EXPECT_EQ(model[12], 10);
    EXPECT_EQ(model[13], 20);
    EXPECT_EQ(draws[0].values.textures.count("colorMap"), 1u);

    // Hidden, textureless and invisible-group images draw nothing.
    image->setRenderGroup(4);
    // An image made without a texture draws nothing either, so the frame records no draws at all.
    PuxImage* empty = keep(PuxNewKept<PuxImage>());
    EXPECT_TRUE(record([&] {
                    image->render();
                    empty->render();
                }).empty());
}

TEST_F(ImageTest, ShadersFallBackToShaderTwoAndRenderDataIsRebuiltAfterRelease) {
    PuxImage* image = centredImage(newTexture(64, 32));
    PuxShader* standard = library.shaderWithID(2);
    // With no shader set, the image reports the library's shader 2.
    EXPECT_EQ(image->shader(), standard);
    image->updateGeometry();
    PuxGraphicsDrawable* first = image->drawable;
    ASSERT_NE(first, nullptr);

    image->setShader(shader);
    EXPECT_EQ(image->shader(), shader);
    EXPECT_EQ(image->drawable->shader, shader);
    // Setting a shader updates the drawable's shader at once and sets both low dirty bits.
    EXPECT_EQ(image->dirty & 3, 3);
    image->setShader(nullptr);
    EXPECT_EQ(image->shader(), standard);
    EXPECT_EQ(image->drawable->shader, standard);

    // releaseRenderData drops the drawable and marks the mesh dirty. The next render builds a new
    // drawable and draws it.
    image->releaseRenderData();
    EXPECT_EQ(image->drawable, nullptr);
    EXPECT_NE(image->dirty & PuxImageDirtyMesh, 0);
    EXPECT_EQ(record([&] { image->render(); }).size(), 1u);
    EXPECT_NE(image->drawable, nullptr);

    // A plain node has no default shader.
    PuxRenderNode* node = keep(PuxNewKept<PuxRenderNode>());
    // Unlike an image, a plain render node with no shader reports null, and setShaderId(2) fetches
    // the library's shader 2.
    node->setShader(nullptr);
    EXPECT_EQ(node->shader(), nullptr);
    node->setShaderId(2);
    EXPECT_EQ(node->shader(), standard);
}

} // namespace
