// Shapes and whole draws of the Vulkan back end on lavapipe: an SVG document's shape instance drawn
// with the textured, vertex-coloured program and compared with a reference picture, submeshes of
// two topologies in one mesh, the constant memory a 20-byte uniform block takes per draw, and
// vertex buffers evicted between draws. With GLOAMRUN_ACTUAL_IMAGES naming a folder, a picture that
// differs from its reference is written there as a PNG of the reference's name, to be looked at
// (and, once checked, committed).
#include "tests/support/vulkan/VulkanTestWindow.h"

#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsEnums.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYShape.h"
#include "platform/graphics/QYTextureWIC.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanPipelineState.h"
#include "platform/graphics/vulkan/QYVulkanRenderMesh.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZArray.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZXML.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, which
// callers treat as "missing".
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Loads a compiled program named `name` from the Resources folder beside the running test
// executable and wraps its bytes in a KZString. The caller owns that string and must release it.
KZString* shapeProgramNamed(const char* name) {
    char executable[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    // readlink does not terminate its output, so the length it returns bounds the string. The
    // buffer's last byte is held back so the result always fits.
    std::string folder(executable, length > 0 ? static_cast<size_t>(length) : 0);
    // Cuts off the executable's own file name, leaving the folder that holds it.
    folder.resize(folder.rfind('/'));
    const std::vector<uint8_t> bytes = fileBytes(folder + "/Resources/" + name + ".spv");
    // An empty program is reported, naming the program, but the string is still built so the
    // caller can carry on.
    EXPECT_FALSE(bytes.empty()) << name;
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), bytes.data(),
                                 static_cast<int64_t>(bytes.size()));
}

// Turns a literal into a KZString for use as a stream, uniform or texture name; the true flag is
// passed through to KZStringGetConstantString.
KZString* shapeText(const char* value) {
    return KZStringGetConstantString(value, true);
}

// Pixels row by row from the top, four bytes each.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Copies the texture's CPU-side base image into a tightly packed Picture, so comparisons can
// ignore row padding. A texture with no image data gives an empty 0×0 picture.
Picture pictureOf(QYTexture* texture) {
    Picture picture;
    const QYImageRecord& image = texture->baseImage;
    if (image.data == nullptr) return picture;
    picture.width = image.width;
    picture.height = image.height;
    for (uint32_t y = 0; y < image.height; y++) {
        // Rows start `rowPitch` bytes apart, but only the first `width * 4` bytes of each are
        // kept. For example, a 64-wide row with a pitch of 320 contributes 256 bytes.
        const uint8_t* row = image.data + uint64_t{y} * image.rowPitch;
        picture.rgba.insert(picture.rgba.end(), row, row + uint64_t{image.width} * 4);
    }
    return picture;
}

// The pixels that differ from the reference by more than the tolerance in some channel.
size_t differingPixels(const Picture& actual, const Picture& reference, int tolerance, std::string* first) {
    // A missing reference counts as more differing pixels than the picture has. Even a 0×0 actual
    // picture gives 1, so the caller's check for zero fails.
    if (reference.rgba.empty()) {
        *first = "no reference picture";
        return size_t{actual.width} * actual.height + 1;
    }
    // Pictures of different sizes are not compared pixel by pixel; they fail through the same "one
    // more than every pixel" count.
    if (actual.width != reference.width || actual.height != reference.height) {
        *first = "sizes differ";
        return size_t{actual.width} * actual.height + 1;
    }
    size_t count = 0;
    // Steps over whole pixels. The channels are uint8_t promoted to int, so the difference is
    // signed. An actual 200 against a reference 197 differs by 3 and counts when the tolerance is
    // 2.
    for (size_t i = 0; i < actual.rgba.size(); i += 4) {
        bool differs = false;
        for (size_t c = 0; c < 4; c++)
            differs = differs || std::abs(actual.rgba[i + c] - reference.rgba[i + c]) > tolerance;
        if (!differs) continue;
        // Only the first differing pixel is described, with its x and y taken from the flat index.
        // Pixel 130 of a 64-wide picture is (2, 2). Every later difference is only counted.
        if (count++ == 0) {
            const size_t pixel = i / 4;
            *first = "(" + std::to_string(pixel % actual.width) + ", " +
                     std::to_string(pixel / actual.width) + ") is " + std::to_string(actual.rgba[i]) + " " +
                     std::to_string(actual.rgba[i + 1]) + " " + std::to_string(actual.rgba[i + 2]) + " " +
                     std::to_string(actual.rgba[i + 3]) + ", the reference " +
                     std::to_string(reference.rgba[i]) + " " + std::to_string(reference.rgba[i + 1]) + " " +
                     std::to_string(reference.rgba[i + 2]) + " " + std::to_string(reference.rgba[i + 3]);
        }
    }
    return count;
}

// Signed ints, so channel differences in the checks cannot wrap.
struct ShapeRGBA {
    int r, g, b, a;
};

// The quad's corners p0 (bottom left), p1, p2, p3 (top right); the texture's first row on top.
const std::vector<float> shapeQuadPositions = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// Each corner's (u, v) pairs with the position of the same index. The bottom corners take v = 1
// and the top ones v = 0, so the texture's first row lands at the top of the target.
const std::vector<float> shapeQuadTexcoords = {0, 1, 1, 1, 0, 0, 1, 0};
// Two triangles, (p0, p1, p2) for the bottom-left half and (p2, p1, p3) for the top-right half.
// They share the p1–p2 diagonal.
const std::vector<uint16_t> shapeQuadIndices = {0, 1, 2, 2, 1, 3};

template <typename T>
std::vector<uint8_t> shapeBytesOf(const std::vector<T>& values) {
    // Copies the values' object representation byte for byte, giving the layout the vertex and
    // index streams take.
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// One RGBA colour repeated once for each of the quad's four vertices, 16 bytes in all.
std::vector<uint8_t> shapeColors(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; i++)
        out.insert(out.end(), {r, g, b, a});
    return out;
}

// One named vertex stream: its format and the bytes for every vertex, in vertex order.
struct ShapeStream {
    const char* name;
    QYVertexFormat format;
    std::vector<uint8_t> bytes;
};

// Each test uses one window and device shared by the whole suite. It gets a fresh renderer and
// autorelease pool, plus a list of objects released when the test ends. Helpers build targets,
// shaders, buffers and meshes, then draw and read the colour texture back.
class VulkanShapeTest : public ::testing::Test {
protected:
    // A single X11 window and Vulkan device serve every test in the suite. Creating them once
    // keeps per-test setup to a renderer.
    static void SetUpTestSuite() {
        window = new VulkanTestWindow("x11");
        device = newVulkanDevice(window->config());
    }

    static void TearDownTestSuite() {
        KZRelease(device);
        device = nullptr;
        delete window;
        window = nullptr;
    }

    // A null device stops every test here, before any Vulkan call.
    void SetUp() override {
        ASSERT_NE(device, nullptr);
        // Paired with the pop at the end of TearDown, so autoreleased objects of one test cannot
        // outlive it.
        KZPushAutoreleasePool();
        renderer = static_cast<QYVulkanRenderer*>(QYVulkanGraphicsDeviceNewRenderer(&device->base, 0));
        ASSERT_NE(renderer, nullptr);
        slots = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
        // Statistics are switched on so the tests can count draw calls and constant-buffer use.
        QYRendererSetStatisticsEnabled(&renderer->base, 1);
        // Clears the reports so each test's closing check sees only the reports raised during that
        // test.
        QYReportRecorderClear();
    }

    // A failed ASSERT can leave the renderer inside a pass or frame. These are closed in order,
    // pass before frame, and the GPU is drained before anything it may still use is released.
    void TearDown() override {
        if (renderer != nullptr) {
            if (renderer->inPass != 0) slots->endPass(renderer);
            if (renderer->inFrame != 0) slots->endFrame(renderer);
            slots->waitUntilIdle(renderer);
            KZRelease(renderer);
        }
        // Released newest first, so meshes and instances go before the buffers, shaders and
        // textures made ahead of them.
        for (auto object = owned.rbegin(); object != owned.rend(); ++object)
            KZRelease(*object);
        // After every object is released, the device is asked to commit its resources with the
        // true flag before the pool is popped.
        QYVulkanGraphicsDeviceCommitResources(&device->base, true);
        KZPopAutoreleasePool();
    }

    template <typename T>
    T* keep(T* object) {
        // A null object fails the test but is still recorded, so the returned pointer and the
        // owned list stay in step.
        EXPECT_NE(object, nullptr);
        owned.push_back(object);
        return object;
    }

    // An offscreen RGBA8 target of the size with a colour texture that reads back.
    void makeTarget(uint32_t width, uint32_t height) {
        target = keep(QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), &device->base));
        colorTexture = keep(QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0));
        // The colour texture and size are set only while the target is locked for writing, and the
        // unlock follows both.
        QYGraphicsResourceLockForWriting(&target->base.base);
        QYRenderTargetSetColorTexture(&target->base, 1, &colorTexture->base);
        QYRenderTargetApplySize(&target->base, width, height, 1.0f);
        QYGraphicsResourceUnlock(&target->base.base);
    }

    // A shader built from two programs in Resources, with the given blend state. The test's own
    // references to the program strings are dropped once they are set.
    QYVulkanShader* shaderNamed(const char* vertex, const char* fragment) {
        auto* shader = keep(static_cast<QYVulkanShader*>(QYVulkanGraphicsDeviceNewShader(&device->base)));
        KZString* vertexProgram = shapeProgramNamed(vertex);
        KZString* fragmentProgram = shapeProgramNamed(fragment);
        QYGraphicsResourceLockForWriting(&shader->base.base);
        QYShaderSetVertexSource(&shader->base, vertexProgram);
        QYShaderSetFragmentSource(&shader->base, fragmentProgram);
        QYShaderSetBlendState(&shader->base, 0x200100);
        QYGraphicsResourceUnlock(&shader->base.base);
        KZRelease(vertexProgram);
        KZRelease(fragmentProgram);
        return shader;
    }

    // A texture of one pixel per entry, width × height, rows from the top.
    QYVulkanTexture* texture(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
        auto* made = keep(QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0));
        QYTexture* base = &made->base;
        QYGraphicsResourceLockForWriting(&base->base);
        // The texture takes the RGBA8 format at the given size before its base image is mapped.
        EXPECT_EQ(QYTextureSetFormatAndSize(base, QYPixelFormatRGBA8, width, height, 0), 0u);
        QYTextureMap map = QYTextureMapImage(base, 0);
        EXPECT_NE(map.data, nullptr);
        // Copied row by row because `map.rowPitch` may exceed `width * 4`. In a 2×2 texture each
        // row copies 8 bytes from offset `y * 8` of `rgba`.
        if (map.data != nullptr)
            for (uint32_t y = 0; y < height; y++)
                std::memcpy(map.data + y * map.rowPitch, rgba.data() + uint64_t{y} * width * 4, width * 4);
        QYGraphicsResourceUnlock(&base->base);
        return made;
    }

    // A vertex buffer of `count` vertices, one stream per ShapeStream in the given order. The
    // `flags` choose the kind of buffer memory.
    QYVulkanVertexBuffer* vertexBuffer(const std::vector<ShapeStream>& streams, uint32_t count,
                                       uint32_t flags) {
        auto* buffer =
            keep(QYVulkanVertexBufferInit(KZAlloc(QYVulkanVertexBufferClass(), 0), &device->base, flags));
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        // The stream count and vertex count are fixed before any stream data is set.
        QYVertexBufferSetSize(&buffer->base, static_cast<uint32_t>(streams.size()), count);
        for (uint32_t i = 0; i < streams.size(); i++) {
            // Each stream's bytes go in through a temporary KZData, which is released once handed
            // to the buffer.
            KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), streams[i].bytes.data(),
                                               static_cast<int64_t>(streams[i].bytes.size()));
            QYVertexBufferSetStreamData(&buffer->base, i, shapeText(streams[i].name), streams[i].format,
                                        data);
            KZRelease(data);
        }
        QYGraphicsResourceUnlock(&buffer->base.base);
        return buffer;
    }

    QYVulkanIndexBuffer* indexBuffer(const std::vector<uint16_t>& indices) {
        auto* buffer =
            keep(QYVulkanIndexBufferInit(KZAlloc(QYVulkanIndexBufferClass(), 0), &device->base, 0));
        // Two bytes per index, matching the uint16_t elements.
        KZData* data = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), indices.data(),
                                           static_cast<int64_t>(indices.size() * 2));
        QYGraphicsResourceLockForWriting(&buffer->base.base);
        QYIndexBufferSetData(&buffer->base, 0x20011, static_cast<uint32_t>(indices.size()), data);
        QYGraphicsResourceUnlock(&buffer->base.base);
        KZRelease(data);
        return buffer;
    }

    // The mesh's own primitive type is always triangles. Submeshes set later carry their own
    // topology.
    QYVulkanRenderMesh* mesh(QYVulkanVertexBuffer* vertices, QYVulkanIndexBuffer* indices,
                             QYVulkanShader* shader) {
        return keep(static_cast<QYVulkanRenderMesh*>(QYVulkanGraphicsDeviceNewRenderMesh(
            &device->base, QYPrimitiveTypeTriangles, vertices, indices, shader)));
    }

    // Rows count from the top. In a 64-wide picture, pixel (2, 61) starts at byte (61 * 64 + 2) *
    // 4 = 15624.
    static ShapeRGBA pixelAt(const Picture& picture, uint32_t x, uint32_t y) {
        const uint8_t* p = picture.rgba.data() + (uint64_t{y} * picture.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Every pixel of the quarter (left or right, top or bottom) is the colour within the tolerance.
    static void expectQuadrant(const Picture& picture, bool right, bool bottom, ShapeRGBA expected,
                               int tolerance) {
        ASSERT_EQ(picture.rgba.size(), uint64_t{picture.width} * picture.height * 4);
        // For a 64×64 picture the halves are 32, so the right quarter covers x 32 to 63 and the
        // bottom one y 32 to 63.
        const uint32_t halfWidth = picture.width / 2;
        const uint32_t halfHeight = picture.height / 2;
        size_t wrong = 0;
        // Counts every wrong pixel instead of stopping at the first, so a failure reports which
        // quarter broke.
        for (uint32_t y = bottom ? halfHeight : 0; y < (bottom ? picture.height : halfHeight); y++)
            for (uint32_t x = right ? halfWidth : 0; x < (right ? picture.width : halfWidth); x++) {
                const ShapeRGBA p = pixelAt(picture, x, y);
                wrong += std::abs(p.r - expected.r) > tolerance || std::abs(p.g - expected.g) > tolerance ||
                                 std::abs(p.b - expected.b) > tolerance ||
                                 std::abs(p.a - expected.a) > tolerance
                             ? 1
                             : 0;
            }
        EXPECT_EQ(wrong, 0u) << (right ? "right " : "left ") << (bottom ? "bottom" : "top");
    }

    // A render instance (+1, kept) of a mesh or a shape instance.
    QYRenderMeshInstance* instanceOf(void* renderObject) {
        return keep(
            static_cast<QYRenderMeshInstance*>(QYRenderObjectNewRenderInstance(renderObject, nullptr)));
    }

    // Sets a named shader value from raw bytes, with `encoding` describing those bytes to the
    // shader instance.
    static void setNumber(QYRenderMeshInstance* instance, const char* name, const void* bytes,
                          KZEncoding encoding) {
        QYShaderInstanceSetNumberValue(QYRenderMeshInstanceGetShaderInstance(instance), shapeText(name),
                                       QYShaderBindNumberValue, bytes, encoding);
    }

    // Four floats, in r, g, b, a order.
    static void setColor(QYRenderMeshInstance* instance, const char* name, float r, float g, float b,
                         float a) {
        const float color[4] = {r, g, b, a};
        setNumber(instance, name, color, 0x18000004);
    }

    // x and y scaled by the factor: the matrix is its own transpose.
    static void setScale(QYRenderMeshInstance* instance, float factor) {
        const float matrix[16] = {factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        setNumber(instance, "modelViewMatrix", matrix, 0x98004004);
    }

    // Begins a frame and a pass on the target, with r, g, b, a as the pass descriptor's colour.
    // The viewport and scissor rectangle then cover the whole target.
    void beginDrawing(float r, float g, float b, float a) {
        ASSERT_TRUE(slots->beginFrame(renderer, target));
        const QYRenderPassDescriptor pass{0x1, {r, g, b, a}, 1.0f, 0};
        ASSERT_TRUE(slots->beginPass(renderer, target, 0, &pass));
        // Built from the target's own size, so the helpers work for any size makeTarget was given.
        const float whole[4] = {0, 0, static_cast<float>(target->base.width),
                                static_cast<float>(target->base.height)};
        slots->setViewport(renderer, whole);
        slots->setScissorRect(renderer, false, whole);
    }

    // Ends the pass, then the frame, and waits for the GPU before reading back. This order ensures
    // the read-back sees the finished drawing.
    Picture finishDrawing() {
        slots->endPass(renderer);
        slots->endFrame(renderer);
        slots->waitUntilIdle(renderer);
        // Fills the colour texture's base image, which pictureOf then copies.
        slots->readBackTexture(renderer, &colorTexture->base);
        return pictureOf(&colorTexture->base);
    }

    // The reference PNG of tests/fixtures/graphics decoded; empty when it is missing or damaged.
    Picture referencePicture(const char* name) {
        // GLOAMRUN_FIXTURES is a compile-time folder; the reference's name is appended under
        // graphics.
        const std::vector<uint8_t> bytes = fileBytes(std::string(GLOAMRUN_FIXTURES "/graphics/") + name);
        if (bytes.empty()) return Picture{};
        auto* decoded = keep(QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), &device->base, 0));
        KZData* data =
            KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()));
        // Decoding is forced to RGBA8 so the reference's bytes line up channel for channel with
        // the RGBA8 target.
        const uint32_t status =
            QYTextureSetFromPNGImageData(&decoded->base, data, QYTextureStorageForceRGBA8);
        KZRelease(data);
        EXPECT_EQ(status, 0u) << name;
        EXPECT_EQ(decoded->base.pixelFormat, QYPixelFormatRGBA8) << name;
        // A failed decode yields an empty picture, which differingPixels reports as "no reference
        // picture".
        return status == 0 ? pictureOf(&decoded->base) : Picture{};
    }

    // The read-back colour texture within ±2 per channel of the reference; a differing picture is
    // written to GLOAMRUN_ACTUAL_IMAGES when that names a folder.
    void expectReferencePicture(const Picture& actual, const char* name) {
        const Picture reference = referencePicture(name);
        std::string first;
        // Tolerance 2 per channel: a channel off by 3 or more makes its pixel count.
        const size_t differing = differingPixels(actual, reference, 2, &first);
        EXPECT_EQ(differing, 0u) << name << ": " << first;
        const char* folder = std::getenv("GLOAMRUN_ACTUAL_IMAGES");
        // The picture is written only when it differs and the environment variable names a
        // non-empty folder. A matching picture never touches the disk.
        if (differing == 0 || folder == nullptr || *folder == '\0') return;
        // The colour texture itself is encoded as PNG, using the same name as the reference so it
        // can replace it directly.
        KZData* encoded = QYTextureEncodePNG(&colorTexture->base, true);
        ASSERT_NE(encoded, nullptr);
        std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
        file.write(static_cast<const char*>(KZDataGetBytePtr(encoded, 0)), KZDataGetLength(encoded));
    }

    static VulkanTestWindow* window;
    static QYVulkanGraphicsDevice* device;
    // Made anew in each SetUp and released in TearDown.
    QYVulkanRenderer* renderer = nullptr;
    // The renderer's QYRenderer interface. All frame, pass, draw-state and read-back calls go
    // through it.
    QYRendererInterface* slots = nullptr;
    QYVulkanRenderTarget* target = nullptr;
    QYVulkanTexture* colorTexture = nullptr;
    // Every object passed to keep, released in reverse order by TearDown.
    std::vector<void*> owned;
};

VulkanTestWindow* VulkanShapeTest::window = nullptr;
QYVulkanGraphicsDevice* VulkanShapeTest::device = nullptr;

// A ring stroked in red over an ellipse filled dark blue with a black outline, hidden by the scaled
// polygon drawn after it, and a sheared rectangle with rounded corners, filled black.
const char shapesDocument[] =
    "<svg><circle cx=\"50\" cy=\"50\" r=\"40\" fill=\"none\" stroke=\"red\" stroke-width=\"3\"/>"
    "<ellipse cx=\"10\" cy=\"20\" rx=\"5\" ry=\"8\" style=\"fill: #123456; stroke: black; stroke-width: 1\"/>"
    "<polygon points=\"0,0 10,0 10,10 0,10\" transform=\"scale(2,3)\"/>"
    "<rect x=\"1\" y=\"2\" width=\"30\" height=\"20\" rx=\"5\" transform=\"matrix(1 0.5 0 1 3 4)\"/></svg>";

// The document's shape, normalised, drawn with the textured, vertex-coloured program and a white
// texture: fills as triangles and strokes as strips, two topologies in one mesh.
TEST_F(VulkanShapeTest, AnSVGShapeDrawsLikeItsReferencePicture) {
    // At 256×256 the reference picture can show curves and stroke widths in enough detail.
    makeTarget(256, 256);
    QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
    KZString* document = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), shapesDocument);
    KZXMLElement* root = KZXMLParse(document, 0);
    KZRelease(document);
    ASSERT_NE(root, nullptr);
    // The shape is built from the parsed SVG root with normalisation. The scale set below relies
    // on the normalised coordinate range.
    QYShape* shape = keep(QYShapeInitWithSVG(KZAlloc(QYShapeClass(), 0), root, QYShapeFlagNormalize));
    QYShapeInstance* shapeInstance = keep(
        QYShapeInstanceInit(KZAlloc(QYShapeInstanceClass(), 0), &device->base, shape, 0.25f, 0.0f, shader));
    ASSERT_NE(shapeInstance, nullptr);
    // The shape instance's mesh must be complete before a render instance is made from it and its
    // submeshes are counted.
    QYShapeInstanceWaitForMesh(shapeInstance);
    QYRenderMeshInstance* instance = instanceOf(shapeInstance);
    ASSERT_NE(instance, nullptr);
    // The normalised shape spans ±128: a little less than the whole target.
    setScale(instance, 1.0f / 144.0f);
    // A white tint and a white 1×1 texture leave the vertex colours as the only varying input to
    // the picture.
    setColor(instance, "tint", 1, 1, 1, 1);
    QYShaderInstanceSetTexture(QYRenderMeshInstanceGetShaderInstance(instance), shapeText("diffuse"),
                               texture(1, 1, {255, 255, 255, 255}));

    // A light blue background, so the black fills and the red ring both stand out from it.
    beginDrawing(0.85f, 0.9f, 1.0f, 1.0f);
    QYRenderInstanceDraw(instance, renderer);
    // Fills and strokes give more than four submeshes. Each is drawn with its own call, so the
    // draw count equals the submesh count.
    const uint32_t submeshes = QYRenderMeshGetSubmeshCount(QYShapeInstanceGetRenderMesh(shapeInstance));
    EXPECT_GT(submeshes, 4u);
    EXPECT_EQ(renderer->base.currentStatistics.drawCalls, submeshes);
    expectReferencePicture(finishDrawing(), "svg-shapes-256.png");
    // Any report raised while building, drawing or reading back fails the test.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Six indices that cover the whole quad only as a strip and four that cover it either way: the
// first draw takes the strip alone, the second the list alone, in the same pass.
TEST_F(VulkanShapeTest, SubmeshesOfTwoTopologiesDrawWithTheirOwnInOnePass) {
    // Small enough that checking every pixel of each quarter stays cheap.
    makeTarget(64, 64);
    QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
    QYVulkanRenderMesh* drawn =
        mesh(vertexBuffer({{"position", QYVertexFormatPosition3f, shapeBytesOf(shapeQuadPositions)},
                           {"color", QYVertexFormatColor4ub, shapeColors(255, 255, 255, 255)},
                           {"texcoord", QYVertexFormatTexCoord2f, shapeBytesOf(shapeQuadTexcoords)}},
                          4, 0),
             indexBuffer({0, 1, 2, 3, 3, 3, 0, 1, 2, 3}), shader);
    // As a list, indices 0–5 make (0, 1, 2) and the degenerate (3, 3, 3): the bottom-left half
    // only. As a strip, 6–9 make (0, 1, 2) and (1, 2, 3): the whole quad.
    const QYSubmesh submeshes[2] = {{QYPrimitiveTypeTriangles, 0, 6}, {QYPrimitiveTypeTriangleStrip, 6, 4}};
    QYGraphicsResourceLockForWriting(&drawn->base.base);
    QYRenderMeshSetSubmeshes(&drawn->base, submeshes, 2);
    QYGraphicsResourceUnlock(&drawn->base.base);
    QYVulkanTexture* white = texture(1, 1, {255, 255, 255, 255});
    const float tints[2][4] = {{0, 1, 0, 1}, {1, 0, 0, 1}};
    QYRenderMeshInstance* instances[2];
    for (uint32_t i = 0; i < 2; i++) {
        instances[i] = instanceOf(drawn);
        setScale(instances[i], 1.0f);
        setColor(instances[i], "tint", tints[i][0], tints[i][1], tints[i][2], tints[i][3]);
        QYShaderInstanceSetTexture(QYRenderMeshInstanceGetShaderInstance(instances[i]), shapeText("diffuse"),
                                   white);
    }
    // Mask bit i selects submesh i, so mask 2 draws only the strip and mask 1 only the list.
    QYRenderMeshInstanceSetSubmeshMask(instances[0], 2);
    QYRenderMeshInstanceSetSubmeshMask(instances[1], 1);

    beginDrawing(0, 0, 0, 1);
    // The green strip is drawn first and the red list over it. The top-right stays green only if
    // the strip covered the whole quad and the list did not.
    QYRenderInstanceDraw(instances[0], renderer);
    QYRenderInstanceDraw(instances[1], renderer);
    EXPECT_EQ(renderer->base.currentStatistics.drawCalls, 2u);
    const Picture picture = finishDrawing();
    // Exact colours, tolerance 0. Red at bottom left shows the list drew; green at top right shows
    // the strip drew and the list stopped at the diagonal.
    expectQuadrant(picture, false, true, {255, 0, 0, 255}, 0);
    expectQuadrant(picture, true, false, {0, 255, 0, 255}, 0);
    ASSERT_NE(drawn->pipelineState, nullptr);
    // The mesh's own pipeline state keeps the list topology of its primitive type, even after the
    // strip was drawn.
    EXPECT_EQ(drawn->pipelineState->topology, uint32_t{VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST});
    // Drawing both topologies leaves the shader with two pipeline states.
    EXPECT_EQ(KZArrayGetCount(QYVulkanShaderGetPipelineStates(shader)), 2);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Two instances of one mesh, each drawing one triangle with its own scale: a 20-byte block takes
// 256 bytes of constant memory at every draw, so the first draw keeps its value.
TEST_F(VulkanShapeTest, ATwentyByteBlockTakes256BytesPerDraw) {
    // Vertex-coloured green, scaled in the fragment stage by a per-instance strength.
    makeTarget(64, 64);
    QYVulkanShader* shader = shaderNamed("TestVertexColorVertex", "TestScaledColorFragment");
    QYVulkanRenderMesh* drawn =
        mesh(vertexBuffer({{"position", QYVertexFormatPosition3f, shapeBytesOf(shapeQuadPositions)},
                           {"vtxcolor", QYVertexFormatColor4ub, shapeColors(0, 255, 0, 255)}},
                          4, 0),
             indexBuffer(shapeQuadIndices), shader);
    // Submesh 0 is the bottom-left triangle (p0, p1, p2) and submesh 1 the top-right one (p2, p1,
    // p3).
    const QYSubmesh halves[2] = {{QYPrimitiveTypeTriangles, 0, 3}, {QYPrimitiveTypeTriangles, 3, 3}};
    QYGraphicsResourceLockForWriting(&drawn->base.base);
    QYRenderMeshSetSubmeshes(&drawn->base, halves, 2);
    QYGraphicsResourceUnlock(&drawn->base.base);
    // 0.25 turns the green 255 into 63.75, read back as 64; 1.0 leaves it at 255.
    const float strengths[2] = {0.25f, 1.0f};
    QYRenderMeshInstance* instances[2];
    for (uint32_t i = 0; i < 2; i++) {
        instances[i] = instanceOf(drawn);
        setColor(instances[i], "fillColor", 1, 1, 1, 1);
        setNumber(instances[i], "strength", &strengths[i], 0x18000001);
        // Instance 0 draws only submesh 0 (mask 1), and instance 1 only submesh 1 (mask 2).
        QYRenderMeshInstanceSetSubmeshMask(instances[i], uint64_t{1} << i);
    }

    beginDrawing(0, 0, 0, 1);
    // A reference to the live counters, so each check reads the values after the draw just made.
    const QYRendererStatistics& statistics = renderer->base.currentStatistics;
    QYRenderInstanceDraw(instances[0], renderer);
    // One draw uses one descriptor and a full 256-byte slice, even though the block holds 20
    // bytes.
    EXPECT_EQ(statistics.constantBufferDescriptors, 1u);
    EXPECT_EQ(statistics.constantBufferBytes, 256u);
    QYRenderInstanceDraw(instances[1], renderer);
    // The second draw takes a new slice instead of reusing the first, giving 2 descriptors and 512
    // bytes.
    EXPECT_EQ(statistics.constantBufferDescriptors, 2u);
    EXPECT_EQ(statistics.constantBufferBytes, 512u);
    EXPECT_EQ(statistics.drawCalls, 2u);
    const QYVulkanShaderLayout* layout = QYVulkanShaderGetLayout(shader);
    ASSERT_EQ(layout->fragmentBlockCount, 1);
    EXPECT_EQ(layout->fragmentBlocks[0].size, 20u);
    // The padded size of 256 is the slice that each draw's constant memory takes.
    EXPECT_EQ(layout->fragmentBlocks[0].paddedSize, 256u);
    const Picture picture = finishDrawing();
    // The first triangle (p0, p1, p2) covers the bottom-left corner, the second the top-right one.
    const ShapeRGBA quarter = pixelAt(picture, 2, 61);
    // 64 here shows the first draw still read 0.25 after the second draw had set 1.0, so the two
    // values sat in separate slices.
    EXPECT_EQ(quarter.g, 64) << quarter.r << " " << quarter.g << " " << quarter.b << " " << quarter.a;
    EXPECT_EQ(quarter.r, 0);
    const ShapeRGBA whole = pixelAt(picture, 61, 2);
    EXPECT_EQ(whole.g, 255) << whole.r << " " << whole.g << " " << whole.b << " " << whole.a;
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// Every stream shows in the picture: the positions cover the target, the texture coordinates pick
// the quadrants and the colour halves the green. After the vertex buffer alone is evicted, the
// next draw commits it again with every stream, in each kind of buffer memory.
TEST_F(VulkanShapeTest, EvictingAVertexBufferAndDrawingAgainUploadsEveryStream) {
    // One 2×2 texture serves all three buffer kinds. Its rows from the top are red, green, then
    // blue, white.
    makeTarget(64, 64);
    QYVulkanShader* shader = shaderNamed("TestTextureColorVertex", "TestTextureColorFragment");
    QYVulkanTexture* quadrants =
        texture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    // No flags, CPU-writable, and CPU-writable and double-buffered: each is tested with a fresh
    // buffer, mesh and instance.
    const uint32_t flagSets[] = {0, QYGraphicsResourceCPUWritable,
                                 QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered};
    for (const uint32_t flags : flagSets) {
        SCOPED_TRACE(flags);
        // The vertex colour keeps red and blue at 255 and sets green to 128, so only the green
        // channel of the texture is halved.
        QYVulkanVertexBuffer* vertices =
            vertexBuffer({{"position", QYVertexFormatPosition3f, shapeBytesOf(shapeQuadPositions)},
                          {"color", QYVertexFormatColor4ub, shapeColors(255, 128, 255, 255)},
                          {"texcoord", QYVertexFormatTexCoord2f, shapeBytesOf(shapeQuadTexcoords)}},
                         4, flags);
        // The index buffer and mesh are made inline and freed only at TearDown with the other kept
        // objects.
        QYRenderMeshInstance* instance = instanceOf(mesh(vertices, indexBuffer(shapeQuadIndices), shader));
        setScale(instance, 1.0f);
        setColor(instance, "tint", 1, 1, 1, 1);
        QYShaderInstanceSetTexture(QYRenderMeshInstanceGetShaderInstance(instance), shapeText("diffuse"),
                                   quadrants);
        // Round 0 draws with the buffer as first committed. Round 1 evicts it first, so the draw
        // has to commit it again.
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            if (round == 1) {
                // Eviction must drop the buffer's memory, leaving bufferA null and the resource no
                // longer resident.
                QYGraphicsResourceEvict(&vertices->base.base);
                EXPECT_EQ(vertices->bufferA, nullptr);
                EXPECT_FALSE(QYGraphicsResourceIsResident(&vertices->base.base));
            }
            // A fully transparent background: any quarter left undrawn would show alpha 0 and fail
            // its check.
            beginDrawing(0, 0, 0, 0);
            QYRenderInstanceDraw(instance, renderer);
            // One draw in each frame: the counter starts again with every frame, so round 1 also
            // expects 1.
            EXPECT_EQ(renderer->base.currentStatistics.drawCalls, 1u);
            const Picture picture = finishDrawing();
            // Drawing has made the buffer resident again.
            EXPECT_TRUE(QYGraphicsResourceIsResident(&vertices->base.base));
            // Each quarter tests a different stream. Red at top left needs the texture
            // coordinates; blue at bottom left needs the positions to fill the target.
            expectQuadrant(picture, false, false, {255, 0, 0, 255}, 0);
            // Green 255 times 128 / 255 may round to 127 or 128, hence a tolerance of 1 where the
            // colour stream halves the channel.
            expectQuadrant(picture, true, false, {0, 128, 0, 255}, 1);
            expectQuadrant(picture, false, true, {0, 0, 255, 255}, 0);
            // White texel times the vertex colour gives the colour stream's own values, 255 128
            // 255.
            expectQuadrant(picture, true, true, {255, 128, 255, 255}, 1);
        }
    }
    // No reports from any of the three buffer kinds or either round.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

} // namespace
