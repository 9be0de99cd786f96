// The renderer back end: the draw lists' own vertex and index bytes are wrapped, not copied, into
// per-frame buffers, and each command becomes one mesh and instance with shader 6 (texture coverage
// times vertex colour) or shader 4 (vertex colour), clipped by a scissor measured from the bottom.
#include "engine/app/imgui_impl_puxgraphics.h"

#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxRuntimeRef.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/graphics/PuxShaderValue.h"
#include "platform/QYVector.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderCamera.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <imgui.h>

#include <cstddef>

namespace {

// Bytes from one vertex to the next. The three streams set in fillBuffers share this stride and
// differ only in offset: position at 0, uv at 8 and colour at 16 within each 20-byte vertex.
constexpr uint32_t VertexStride = sizeof(ImDrawVert);
static_assert(sizeof(ImDrawVert) == 20, "the vertex layout below is that of a 20-byte vertex");
// Index byte counts below are the index count times 2, so a build with 32-bit ImDrawIdx stops here
// at compile time.
static_assert(sizeof(ImDrawIdx) == 2, "indices are handed on as 16-bit indices");

// Shader library IDs: drawCommand uses 6 for a command with a texture and 4 for one without.
constexpr int32_t VaryingColorShaderID = 4;
constexpr int32_t MaskTextureShaderID = 6;

// Every instance gets this as its model-view matrix. The vertices are already in display
// coordinates, so only the orthographic projection set for the pass maps them.
const float IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Set by CreateFontsTexture and released by DestroyFontsTexture. The pointer is also the atlas's
// texture ID, which is how drawCommand tells textured commands apart.
PuxGraphicsTexture* fontTexture = nullptr; // owned

KZString* constantName(const char* name) {
    return KZStringGetConstantString(name, true);
}

// Null when the graphics state has no device. RenderDrawDataWith then returns before any pass
// begins.
QYGraphicsDevice* platformDevice() {
    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    return device != nullptr ? device->platformDevice : nullptr;
}

// Goes from library to shader, graphics shader and platform shader, and gives null at the first
// missing link. A null result is passed to the mesh constructor as it stands.
QYShader* platformShader(int32_t id) {
    if (PuxSharedShaderLibrary == nullptr) return nullptr;
    PuxShader* shader = PuxSharedShaderLibrary->shaderWithID(id);
    PuxGraphicsShader* graphics = shader != nullptr ? shader->graphicsShader() : nullptr;
    return graphics != nullptr ? graphics->platformShader : nullptr;
}

// The list's bytes wrapped without a copy; they stay the list's and are valid for this frame only.
PuxRuntimeRef<KZData> wrap(const void* bytes, int64_t length) {
    return PuxRuntimeRef<KZData>(KZDataInitWithBytesNoCopy(KZAlloc(KZDataClass(), 0), bytes, length));
}

// The list's vertex and index buffers, laid out as the UI's 20-byte vertex and 16-bit indices.
void fillBuffers(const ImDrawList* list, QYVertexBuffer* vertices, QYIndexBuffer* indices) {
    // ImVector sizes are non-negative ints, so the unsigned casts keep their values.
    const auto vertexCount = static_cast<uint32_t>(list->VtxBuffer.Size);
    const auto indexCount = static_cast<uint32_t>(list->IdxBuffer.Size);
    // Example: 300 vertices wrap 6000 bytes, and 900 indices wrap 1800 bytes.
    PuxRuntimeRef<KZData> vertexData =
        wrap(list->VtxBuffer.Data, static_cast<int64_t>(vertexCount) * VertexStride);
    PuxRuntimeRef<KZData> indexData = wrap(list->IdxBuffer.Data, static_cast<int64_t>(indexCount) * 2);

    // Each buffer is locked only around its own changes. All three vertex streams read from the
    // same wrapped data object.
    QYGraphicsResourceLock(&vertices->base, true);
    QYVertexBufferSetSize(vertices, 3, vertexCount);
    QYVertexBufferSetStream(vertices, 0, constantName("position"), QYVertexFormatPosition2f, vertexData.get(),
                            offsetof(ImDrawVert, pos), VertexStride);
    QYVertexBufferSetStream(vertices, 1, constantName("texcoord"), QYVertexFormatTexCoord2f, vertexData.get(),
                            offsetof(ImDrawVert, uv), VertexStride);
    QYVertexBufferSetStream(vertices, 2, constantName("vtxcolor"), QYVertexFormatColor4ub, vertexData.get(),
                            offsetof(ImDrawVert, col), VertexStride);
    QYGraphicsResourceUnlock(&vertices->base);

    QYGraphicsResourceLock(&indices->base, true);
    // All of the list's indices go into one buffer. Each command picks its range through a
    // submesh, not through a buffer of its own.
    QYIndexBufferSetData(indices, QYIndexTypeIndex16, indexCount, indexData.get());
    QYGraphicsResourceUnlock(&indices->base);
}

// One command as its own mesh and instance over the list's buffers. Buffers, meshes and instances
// are autoreleased: the frame that draws them holds them until the pool of the frame drains.
void drawCommand(const ImDrawCmd& command, uint32_t firstIndex, void* vertices, void* indices,
                 QYRenderer* renderer) {
    // The ID is whatever was passed to SetTexID, here the font texture. Any non-null ID is treated
    // as an engine texture.
    auto* texture = static_cast<PuxGraphicsTexture*>(command.TextureId);
    QYShader* shader = platformShader(texture != nullptr ? MaskTextureShaderID : VaryingColorShaderID);
    // Autoreleased at once, so the early returns below leave nothing to free. A null mesh skips
    // only this command.
    auto* renderMesh = static_cast<QYRenderMesh*>(KZAutorelease(QYGraphicsDeviceNewRenderMesh(
        platformDevice(), QYPrimitiveTypeTriangles, vertices, indices, shader)));
    if (renderMesh == nullptr) return;
    // Draws ElemCount indices starting at firstIndex. Example: after a first command of 600
    // indices, the second command starts at index 600.
    const QYSubmesh submesh{QYPrimitiveTypeTriangles, firstIndex, command.ElemCount};
    QYGraphicsResourceLock(&renderMesh->base, true);
    QYRenderMeshSetSubmeshes(renderMesh, &submesh, 1);
    QYGraphicsResourceUnlock(&renderMesh->base);

    void* instance = KZAutorelease(QYRenderObjectNewRenderInstance(renderMesh, nullptr));
    if (instance == nullptr) return;
    QYShaderInstance* values = QYRenderInstanceGetShaderInstance(instance);
    QYShaderInstanceSetNumberValue(values, constantName("modelViewMatrix"), QYShaderBindNumberValue,
                                   IdentityMatrix, PuxShaderValueMatrixEncoding);
    // Only the textured program gets a colour map.
    if (texture != nullptr)
        QYShaderInstanceSetValue(values, constantName("colorMap"), texture->platformTexture);
    QYRenderInstanceDraw(instance, renderer);
}

} // namespace

bool ImGui_ImplPuxGraphics_Init() {
    ImGui::GetIO().BackendRendererName = "imgui_impl_puxgraphics";
    return true;
}

void ImGui_ImplPuxGraphics_Shutdown() {
    ImGui_ImplPuxGraphics_DestroyFontsTexture();
}

void ImGui_ImplPuxGraphics_NewFrame() {
    // Creation waits for the first frame, so fonts added after Init are in the atlas. After
    // DestroyFontsTexture, the next frame builds the texture again.
    if (fontTexture == nullptr) ImGui_ImplPuxGraphics_CreateFontsTexture();
}

bool ImGui_ImplPuxGraphics_CreateFontsTexture() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // White texels with the coverage in alpha: the mask program reads coverage from alpha, and the
    // Vulkan back end samples a single-channel (X8) texture's alpha as 1, which would fill every
    // glyph's whole cell.
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    // fontTexture owns the new texture's reference. The old texture is released only after the new
    // one is built, so a rebuild replaces the old one and does not leak it.
    auto* texture = PuxNewKept<PuxGraphicsTexture>();
    texture->initWithRGBA8Pixels(pixels, width, height, PuxTextureOptions());
    PuxRelease(fontTexture);
    fontTexture = texture;
    // From here on, every command that draws text carries this texture as its TextureId.
    atlas->SetTexID(fontTexture);
    return true;
}

void ImGui_ImplPuxGraphics_DestroyFontsTexture() {
    if (fontTexture == nullptr) return;
    // The UI context may already be gone at shutdown. The atlas ID is cleared only while the
    // context exists, so no later command carries the released pointer.
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().Fonts->SetTexID(nullptr);
    fontTexture = PuxRelease(fontTexture);
}

PuxGraphicsTexture* ImGui_ImplPuxGraphics_FontsTexture() {
    return fontTexture;
}

void ImGui_ImplPuxGraphics_RenderDrawData(ImDrawData* drawData) {
    ImGui_ImplPuxGraphics_RenderDrawDataWith(drawData, PuxGetGraphics()->renderer, nullptr);
}

void ImGui_ImplPuxGraphics_RenderDrawDataWith(ImDrawData* drawData, PuxGraphicsRenderer* renderer,
                                              const PuxColor* clearColor) {
    if (drawData == nullptr || renderer == nullptr || drawData->CmdListsCount == 0) return;
    const ImVec2 origin = drawData->DisplayPos;
    const ImVec2 scale = drawData->FramebufferScale;
    // Framebuffer size in pixels. Example: a 1280×720 display at scale 2 gives 2560×1440.
    // Truncation toward zero makes a display under one pixel count as empty.
    const auto width = static_cast<int32_t>(drawData->DisplaySize.x * scale.x);
    const auto height = static_cast<int32_t>(drawData->DisplaySize.y * scale.y);
    if (width == 0 || height == 0) return;
    QYGraphicsDevice* device = platformDevice();
    // The pass begins only after the size and device checks, so an early return never leaves a
    // pass open. If the renderer refuses the pass, nothing is drawn.
    if (device == nullptr || !renderer->beginWindowPass(clearColor, nullptr, nullptr)) return;

    Matrix4 projection;
    // Bottom (origin.y + height) is passed before top (origin.y), so y grows downward as it does
    // in the UI. The depth range follows the device's mode.
    QYMatrix4MakeOrthographic(&projection, origin.x, origin.x + drawData->DisplaySize.x,
                              origin.y + drawData->DisplaySize.y, origin.y, -1, 1,
                              QYGraphicsDeviceGetDepthRangeMode(device));
    renderer->setProjection(projection.m);
    // The viewport is in framebuffer pixels, while the projection is in display units.
    // FramebufferScale links the two.
    renderer->setViewport(PuxViewportRect{0, 0, width, height});

    for (int n = 0; n < drawData->CmdListsCount; n++) {
        const ImDrawList* list = drawData->CmdLists[n];
        // Fresh buffers for each list hold its bytes for this frame only. If either allocation
        // fails, that list is skipped.
        auto* vertices =
            static_cast<QYVertexBuffer*>(KZAutorelease(QYGraphicsDeviceNewVertexBuffer(device, 1)));
        auto* indices = static_cast<QYIndexBuffer*>(KZAutorelease(QYGraphicsDeviceNewIndexBuffer(device, 1)));
        if (vertices == nullptr || indices == nullptr) continue;
        fillBuffers(list, vertices, indices);

        // The running start index: each command draws the ElemCount indices that follow those of
        // the commands before it.
        uint32_t firstIndex = 0;
        for (const ImDrawCmd& command : list->CmdBuffer) {
            if (command.UserCallback != nullptr) {
                // The reset marker only asks a back end to set its state again, which each command does.
                if (command.UserCallback != ImDrawCallback_ResetRenderState)
                    command.UserCallback(list, &command);
            } else {
                // Clip rectangle in framebuffer pixels. Example: with origin (0,0) and scale 2, a
                // clip of (10,20)-(110,70) becomes (20,40)-(220,140).
                const float x1 = (command.ClipRect.x - origin.x) * scale.x;
                const float y1 = (command.ClipRect.y - origin.y) * scale.y;
                const float x2 = (command.ClipRect.z - origin.x) * scale.x;
                const float y2 = (command.ClipRect.w - origin.y) * scale.y;
                // Commands wholly outside the framebuffer are skipped. Commands that are partly
                // visible are drawn.
                if (x1 < static_cast<float>(width) && y1 < static_cast<float>(height) && x2 >= 0 && y2 >= 0) {
                    // The scissor's y is measured from the bottom. In a 1440-pixel-high
                    // framebuffer, (20,40)-(220,140) becomes x 20, y 1300, width 200, height 100.
                    renderer->setScissor(
                        true, PuxViewportRect{static_cast<int32_t>(x1),
                                              static_cast<int32_t>(static_cast<float>(height) - y2),
                                              static_cast<int32_t>(x2 - x1), static_cast<int32_t>(y2 - y1)});
                    drawCommand(command, firstIndex, vertices, indices, renderer->platformRenderer());
                }
            }
            // Advanced for callback commands too, so the running start stays in step with the
            // command buffer.
            firstIndex += command.ElemCount;
        }
    }
    // One pass covers every list.
    renderer->endPass();
}
