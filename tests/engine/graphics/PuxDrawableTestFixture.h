// What the drawable and shader suites share: the engine graphics on the recording device (the
// shared recording fixture, API id 4) with a 1280x720 window target, a recording shader whose
// vertex source is a parameter manifest (so recorded draws list their constants), drawables kept
// for the test, and readers of what a drawable's buffers hold.
#pragma once

#include "tests/support/RecordingApp.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShader.h"
#include "platform/QYMatrix.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The constants every test shader declares, each with a default so that no draw misses a value.
constexpr const char* DrawableTestManifest = "constant color 0x18000004\n"
                                             "constant modelViewMatrix 0x98004004\n"
                                             "constant modelViewProj 0x98004004\n"
                                             "constant viewProjection 0x98004004\n"
                                             "constant projectionMatrix 0x98004004\n"
                                             "constant pixelPerfect 0x18000002\n"
                                             "constant amount 0x18000001\n"
                                             "constant offset 0x18000002\n";

// A null string becomes an empty std::string, so callers can compare names without checking for
// null first.
inline std::string textOf(KZString* string) {
    return string != nullptr ? std::string(KZStringGetCStringPtr(string)) : std::string();
}

// Each test gets its own recording graphics state, a manifest shader and a list of kept objects.
// TearDown checks that the number of error alerts equals allowedErrors, so a test that provokes
// reports must raise allowedErrors to match.
class DrawableTest : public ::testing::Test {
protected:
    // The runtime pool is pushed before the engine pool, and TearDown pops them in reverse order.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        KZPushAutoreleasePool();
        PuxAutoreleasePoolPush();
        graphics = std::make_unique<PuxRecordingGraphicsFixture>(1280, 720);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // device or renderer.
        ASSERT_TRUE(graphics->ready);
        device = graphics->device;
        platformRenderer = graphics->platformRenderer;
        // The shader is made only after the graphics fixture exists, and it is kept, so TearDown
        // releases it with every other kept object.
        shader = newManifestShader(DrawableTestManifest);
    }
    void TearDown() override {
        // Graphics reports of level 3 reach the application as error alerts through the suite's
        // report sink: a draw missing a value, a bad submesh range, a prototype drawn.
        EXPECT_EQ(app.errors.size(), allowedErrors) << (app.errors.empty() ? "" : app.errors.front());
        // Takes away the draws the test left unread, and drops the result, before the kept objects
        // are released.
        QYTestGraphicsTakeRecordedDraws(platformRenderer);
        // Each kept object gets exactly one PuxRelease. keep is the only way into the list, and
        // clearing the list afterwards leaves nothing to release a second time.
        for (PuxObject* object : kept)
            PuxRelease(object);
        kept.clear();
        // The engine pool drains while the graphics fixture still exists. The runtime pool, pushed
        // first in SetUp, is popped last, after the graphics fixture is gone.
        PuxAutoreleasePoolPop();
        graphics.reset();
        KZPopAutoreleasePool();
    }

    // Returns its argument unchanged so it can wrap a creation call. Keeping the same object twice
    // would release it twice in TearDown.
    template <class T>
    T* keep(T* object) {
        kept.push_back(object);
        return object;
    }

    // A fresh shader whose programs are the manifest, normal blending and a default for each of
    // the manifest's constants.
    PuxShader* newManifestShader(const char* manifest) {
        auto* made = keep(PuxNewKept<PuxShader>());
        const float white[4] = {1, 1, 1, 1};
        const float zero2[2] = {0, 0};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The manifest is the vertex source and the fragment source is empty. Each default is a
        // kind tag, a constant name and a value, where builtin kinds take a "$" name instead of
        // data, and PuxShaderDefaultEnd closes the list. The eight defaults cover the eight
        // constants of DrawableTestManifest, but another manifest may declare constants that get
        // no default here.
        made->graphicsShader()->setupWithSources(
            manifest, "", 2, PuxShaderDefaultVec4, "color", white, PuxShaderDefaultMatrix, "modelViewMatrix",
            identity, PuxShaderDefaultMatrix, "modelViewProj", identity, PuxShaderDefaultBuiltin,
            "viewProjection", "$ViewProjectionMatrix", PuxShaderDefaultBuiltin, "projectionMatrix",
            "$ProjectionMatrix", PuxShaderDefaultVec2, "pixelPerfect", zero2, PuxShaderDefaultFloat, "amount",
            0.0, PuxShaderDefaultVec2, "offset", zero2, PuxShaderDefaultEnd);
        return made;
    }

    // Always uses the fixture's manifest shader; the options default to an empty
    // PuxDrawableOptions.
    PuxGraphicsDrawable* newDrawable(uint32_t renderFlags, const PuxDrawableOptions& options = {}) {
        auto* drawable = keep(PuxNewKept<PuxGraphicsDrawable>());
        drawable->setRenderState(shader, renderFlags, options);
        return drawable;
    }
    PuxGraphicsDrawable* newQuadDrawable() {
        PuxGraphicsDrawable* drawable = newDrawable(0);
        // A 100 x 50 rectangle whose corners are in the order (0,0), (100,0), (0,50), (100,50).
        // Because the same quad also serves as the texture quad, texture coordinates equal
        // positions.
        const PuxQuad quad{{PuxPoint(0, 0), PuxPoint(100, 0), PuxPoint(0, 50), PuxPoint(100, 50)}};
        drawable->setQuad(quad, quad);
        return drawable;
    }

    // One frame with one window pass in which each drawable draws once; the recorded draws.
    std::vector<QYTestRecordedDraw> drawAll(std::initializer_list<PuxGraphicsDrawable*> drawables,
                                            const float* projection = nullptr) {
        // This is the engine's renderer, which draws through the graphics state. platformRenderer
        // is the recording renderer whose draws are read back afterwards.
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        // EXPECT rather than ASSERT, so the frame still runs to its end and the recorded draws
        // show what happened even when a begin call fails.
        EXPECT_TRUE(renderer->beginFrame());
        EXPECT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
        // The projection is set after the pass begins and only when one is given; otherwise the
        // pass keeps its own projection.
        if (projection != nullptr) renderer->setProjection(projection);
        for (PuxGraphicsDrawable* drawable : drawables)
            drawable->draw();
        renderer->endPass();
        renderer->endFrame();
        // Returns only the draws recorded since the last take, which is this frame's draws.
        return QYTestGraphicsTakeRecordedDraws(platformRenderer);
    }

    // view-projection x model as the binders compute it.
    static std::vector<float> product(const std::vector<float>& first, const float* second) {
        Matrix4 a{}, b{}, out{};
        // A vector that is not 16 floats long, such as constant() returns for a missing name,
        // gives an empty result, so comparisons fail on size instead of reading past the vector.
        // second must point at 16 floats.
        if (first.size() != 16) return {};
        std::memcpy(a.m, first.data(), sizeof a.m);
        std::memcpy(b.m, second, sizeof b.m);
        QYMatrix4Multiply(&a, &b, &out);
        return std::vector<float>(out.m, out.m + 16);
    }

    // The floats of the named constant as the draw recorded it, or empty when the draw carried no
    // such constant.
    static std::vector<float> constant(const QYTestRecordedDraw& draw, const char* name) {
        auto found = draw.values.constants.find(name);
        return found != draw.values.constants.end() ? QYTestDrawConstantGetFloats(found->second)
                                                    : std::vector<float>{};
    }

    // The mesh the render instance draws and its buffers; null before the instance exists.
    static QYRenderMesh* meshOf(PuxGraphicsDrawable* drawable) {
        return drawable->renderInstance != nullptr
                   ? static_cast<QYRenderMesh*>(QYRenderInstanceGetRenderObject(drawable->renderInstance))
                   : nullptr;
    }
    static QYVertexBuffer* vertexBufferOf(PuxGraphicsDrawable* drawable) {
        return QYRenderMeshGetSourceVertexBuffer(meshOf(drawable));
    }
    static QYIndexBuffer* indexBufferOf(PuxGraphicsDrawable* drawable) {
        return QYRenderMeshGetSourceIndexBuffer(meshOf(drawable));
    }
    static uint32_t vertexCountOf(PuxGraphicsDrawable* drawable) {
        return QYVertexBufferGetVertexCount(vertexBufferOf(drawable));
    }
    // Names come in buffer order, so tests compare an ordered list, for example position,
    // texcoord, fx1.
    static std::vector<std::string> streamNames(PuxGraphicsDrawable* drawable) {
        std::vector<std::string> names;
        QYVertexBuffer* vertices = vertexBufferOf(drawable);
        for (uint32_t i = 0; i < QYVertexBufferGetStreamCount(vertices); i++)
            names.push_back(textOf(QYVertexBufferGetStream(vertices, i)->name));
        return names;
    }
    static std::vector<QYVertexFormat> streamFormats(PuxGraphicsDrawable* drawable) {
        std::vector<QYVertexFormat> formats;
        QYVertexBuffer* vertices = vertexBufferOf(drawable);
        for (uint32_t i = 0; i < QYVertexBufferGetStreamCount(vertices); i++)
            formats.push_back(QYVertexBufferGetStream(vertices, i)->format);
        return formats;
    }
    // The float elements of the named stream, vertex by vertex; empty without the stream.
    static std::vector<float> streamFloats(PuxGraphicsDrawable* drawable, const char* name) {
        QYVertexBuffer* vertices = vertexBufferOf(drawable);
        const QYVertexStream* stream =
            QYVertexBufferFindStream(vertices, KZStringGetConstantString(name, true));
        if (stream == nullptr || stream->data == nullptr) return {};
        // size is the byte size of one vertex's element. A stride of 0 means tightly packed, so it
        // falls back to size: a vec2 of floats has size 8, and vertex v starts at dataOffset + 8v.
        const uint32_t size = QYVertexFormatGetSize(stream->format);
        const uint32_t stride = stream->dataStride != 0 ? stream->dataStride : size;
        const auto* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(stream->data, 0));
        // Reads elements as 4-byte floats. For example, 4 vertices with a 16-byte element give 16
        // floats; each vertex lands at v * size / 4, so the output is packed whatever the stride.
        std::vector<float> values(QYVertexBufferGetVertexCount(vertices) * size / 4);
        for (uint32_t v = 0; v < QYVertexBufferGetVertexCount(vertices); v++)
            std::memcpy(&values[v * size / 4], bytes + stream->dataOffset + static_cast<size_t>(v) * stride,
                        size);
        return values;
    }
    static std::vector<uint16_t> indicesOf(PuxGraphicsDrawable* drawable) {
        QYIndexBuffer* indices = indexBufferOf(drawable);
        // An index buffer that is missing or has no data gives an empty list.
        if (indices == nullptr || indices->data == nullptr) return {};
        // Reads the indices as 16 bits wide, with the count taken from the buffer.
        const auto* bytes = static_cast<const uint16_t*>(KZDataGetBytePtr(indices->data, 0));
        return std::vector<uint16_t>(bytes, bytes + QYIndexBufferGetCount(indices));
    }
    // The drawable must already have a render instance, because the mesh is dereferenced. The mesh
    // and vertex buffer must both have a lockWord of 0; the index buffer is checked only when one
    // exists.
    static void expectUnlocked(PuxGraphicsDrawable* drawable) {
        EXPECT_EQ(meshOf(drawable)->base.lockWord, 0u);
        EXPECT_EQ(vertexBufferOf(drawable)->base.lockWord, 0u);
        if (QYIndexBuffer* indices = indexBufferOf(drawable)) {
            EXPECT_EQ(indices->base.lockWord, 0u);
        }
    }

    RecordingApp app;
    // The number of error alerts TearDown expects. Tests that provoke level 3 reports set it to
    // the count they cause.
    size_t allowedErrors = 0;
    std::unique_ptr<PuxRecordingGraphicsFixture> graphics;
    QYGraphicsDevice* device = nullptr;     // the graphics state's
    QYRenderer* platformRenderer = nullptr; // the fixture's
    PuxShader* shader = nullptr;
    // The objects TearDown releases once each, filled only through keep.
    std::vector<PuxObject*> kept;
};
