// The Dear ImGui renderer back end on the recording graphics device: the buffers each draw list
// becomes, the mesh, shader and values of each command, clipping and the scissor, and the cases
// that begin no pass. Shaders 4 and 6 are recording shaders whose manifests list what the back end binds.
#include "engine/app/imgui_impl_puxgraphics.h"

#include "tests/support/engine/PuxRecordingGraphicsFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShader.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Shaders 4 and 6 with manifests: the vertex-colour shader takes no texture.
class RecordingUILibrary : public PuxShaderLibrary {
public:
    // Builds only shaders 4 and 6 here and hands every other id to the base library. Both get the
    // same two matrix constants, and only 6 adds the colorMap resource, so a draw's recorded
    // textures show which of the two it used. The two defaults give modelViewMatrix the identity
    // matrix and projectionMatrix the built-in projection, and the renderer tests check that the
    // identity reaches each draw.
    PuxShader* createShader(int32_t id) override {
        if (id != 4 && id != 6) return PuxShaderLibrary::createShader(id);
        const std::string manifest = std::string("constant modelViewMatrix 0x98004004\n"
                                                 "constant projectionMatrix 0x98004004\n") +
                                     (id == 6 ? "resource colorMap\n" : "");
        auto* shader = PuxNewKept<PuxShader>();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The count 2 matches the two default entries listed before PuxShaderDefaultEnd; the empty
        // string is the shader source.
        shader->graphicsShader()->setupWithSources(
            manifest.c_str(), "", 2, PuxShaderDefaultMatrix, "modelViewMatrix", identity,
            PuxShaderDefaultBuiltin, "projectionMatrix", "$ProjectionMatrix", PuxShaderDefaultEnd);
        return shader;
    }
};

// Null becomes an empty string, so a stream without a name fails the comparison instead of
// crashing it.
std::string textOf(KZString* string) {
    return string != nullptr ? std::string(KZStringGetCStringPtr(string)) : std::string();
}

class ImGuiRendererTest : public ::testing::Test {
protected:
    // Pools are set up and pushed before anything that can autorelease. The library is installed
    // as PuxSharedShaderLibrary before ImGui_ImplPuxGraphics_Init, so the back end finds shaders 4
    // and 6. A null IniFilename keeps ImGui from reading or writing its settings file, and the 640
    // x 480 display matches the draw data dataOf builds.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        KZPushAutoreleasePool();
        PuxAutoreleasePoolPush();
        graphics = std::make_unique<PuxRecordingGraphicsFixture>(640, 480);
        ASSERT_TRUE(graphics->ready);
        library = std::make_unique<RecordingUILibrary>();
        PuxSharedShaderLibrary = library.get();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.IniFilename = nullptr;
        ImGui_ImplPuxGraphics_Init();
    }
    // Undoes SetUp in reverse order. The back end shuts down while its ImGui context still exists,
    // and leftover recorded draws are taken before the graphics fixture goes. The engine pool is
    // popped before the graphics and the outer pool it was pushed inside.
    void TearDown() override {
        ImGui_ImplPuxGraphics_Shutdown();
        ImGui::DestroyContext(context);
        QYTestGraphicsTakeRecordedDraws(graphics->platformRenderer);
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolPop();
        graphics.reset();
        KZPopAutoreleasePool();
    }

    // One engine frame in which the back end draws the data; the draws it recorded.
    std::vector<QYTestRecordedDraw> render(ImDrawData* data) {
        // beginFrame must succeed for the back end to have a frame to draw into; the draws are
        // taken only after endFrame, so the result covers the whole frame.
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        EXPECT_TRUE(renderer->beginFrame());
        ImGui_ImplPuxGraphics_RenderDrawData(data);
        renderer->endFrame();
        return QYTestGraphicsTakeRecordedDraws(graphics->platformRenderer);
    }

    // Draw data of one hand-made list over a 640 x 480 display.
    ImDrawData dataOf(ImDrawList* list) {
        // The one-slot array is a fixture member because the returned data points CmdLists at it,
        // and a local array would dangle once this returns. Totals are copied from the list so the
        // counts agree, and a scale of 1 makes the framebuffer 640 x 480 pixels.
        lists[0] = list;
        ImDrawData data;
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.TotalVtxCount = list->VtxBuffer.Size;
        data.TotalIdxCount = list->IdxBuffer.Size;
        data.DisplayPos = ImVec2(0, 0);
        data.DisplaySize = ImVec2(640, 480);
        data.FramebufferScale = ImVec2(1, 1);
        return data;
    }

    // A list of eight vertices and the given commands, each taking its element count of indices.
    static void fill(ImDrawList& list, const std::vector<ImDrawCmd>& commands) {
        // Vertex i sits at (i, 2i) with one shared texture coordinate and colour. Indices cycle 0
        // to 7 so each stays inside the eight vertices; for example, a total of 12 gives 0..7 then
        // 0..3.
        list.VtxBuffer.resize(8);
        for (int i = 0; i < 8; i++)
            list.VtxBuffer[i] = ImDrawVert{ImVec2(float(i), float(2 * i)), ImVec2(0.5f, 0.25f), 0xff00ff00u};
        unsigned count = 0;
        for (const ImDrawCmd& command : commands)
            count += command.ElemCount;
        list.IdxBuffer.resize(static_cast<int>(count));
        for (unsigned i = 0; i < count; i++)
            list.IdxBuffer[static_cast<int>(i)] = static_cast<ImDrawIdx>(i % 8);
        // Each command keeps its default IdxOffset of zero, so the back end must place a command's
        // indices by summing the element counts before it; the clipping and callback tests depend
        // on that.
        for (const ImDrawCmd& command : commands)
            list.CmdBuffer.push_back(command);
    }

    // ImDrawCmd's constructor zeroes every field, so the offsets and UserCallback of the result
    // are zero unless a test sets them.
    static ImDrawCmd command(ImVec4 clip, unsigned count, void* texture) {
        ImDrawCmd made;
        made.ClipRect = clip;
        made.ElemCount = count;
        made.TextureId = texture;
        return made;
    }

    // Gives null when the draw bound no colorMap, which is how a shader 4 draw is told from a
    // shader 6 draw.
    static const QYTestDrawTexture* colorMap(const QYTestRecordedDraw& draw) {
        auto found = draw.values.textures.find("colorMap");
        return found != draw.values.textures.end() ? &found->second : nullptr;
    }

    std::unique_ptr<PuxRecordingGraphicsFixture> graphics;
    std::unique_ptr<RecordingUILibrary> library;
    ImGuiContext* context = nullptr;
    ImDrawList* lists[1] = {};
};

TEST_F(ImGuiRendererTest, AFrameWithTwoWindowsGivesEachListOneBufferPairWithTheUIVertexLayout) {
    // The back end's NewFrame makes the fonts texture and stores it as the atlas TexID, so the
    // windows' commands carry it.
    ImGui_ImplPuxGraphics_NewFrame();
    ASSERT_NE(ImGui_ImplPuxGraphics_FontsTexture(), nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, ImGui_ImplPuxGraphics_FontsTexture());
    // New windows are measured in their first frame and drawn from the second on.
    for (int frame = 0; frame < 2; frame++) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("First");
        ImGui::TextUnformatted("one");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(300, 200));
        ImGui::Begin("Second");
        ImGui::Button("two");
        ImGui::End();
        ImGui::Render();
    }
    ImDrawData* data = ImGui::GetDrawData();
    // At least two, because ImGui may add lists of its own beside the two windows.
    ASSERT_GE(data->CmdListsCount, 2);

    const std::vector<QYTestRecordedDraw> draws = render(data);
    size_t commands = 0;
    for (int n = 0; n < data->CmdListsCount; n++)
        commands += static_cast<size_t>(data->CmdLists[n]->CmdBuffer.Size);
    // One recorded draw per command holds here because this frame has no callbacks and nothing
    // clipped away.
    ASSERT_EQ(draws.size(), commands);

    std::set<QYVertexBuffer*> vertexBuffers;
    std::set<QYIndexBuffer*> indexBuffers;
    std::set<const void*> meshes;
    size_t drawIndex = 0;
    for (int n = 0; n < data->CmdListsCount; n++) {
        const ImDrawList* list = data->CmdLists[n];
        // A running sum of element counts that restarts at zero for each list, because each list
        // has an index buffer of its own.
        unsigned first = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const QYTestRecordedDraw& draw = draws[drawIndex++];
            auto* mesh = static_cast<QYRenderMesh*>(const_cast<void*>(draw.mesh));
            meshes.insert(mesh);
            EXPECT_EQ(QYRenderMeshGetSubmeshCount(mesh), 1u);
            EXPECT_EQ(draw.primitiveType, 4u);
            EXPECT_EQ(draw.first, first);
            EXPECT_EQ(draw.count, cmd.ElemCount);
            first += cmd.ElemCount;
            // Every command in this real ImGui output carries the fonts texture, so each must have
            // bound shader 6's colorMap.
            ASSERT_NE(colorMap(draw), nullptr);
            QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
            QYIndexBuffer* indices = QYRenderMeshGetSourceIndexBuffer(mesh);
            vertexBuffers.insert(vertices);
            indexBuffers.insert(indices);

            // The three streams interleave one ImDrawVert: position at byte 0, texture coordinate
            // at 8 and colour at 16. The stride is 20, the size of two ImVec2 and an ImU32.
            ASSERT_EQ(QYVertexBufferGetStreamCount(vertices), 3u);
            EXPECT_EQ(QYVertexBufferGetVertexCount(vertices), static_cast<uint32_t>(list->VtxBuffer.Size));
            const char* names[3] = {"position", "texcoord", "vtxcolor"};
            const QYVertexFormat formats[3] = {0x218, 0x50000218, 0x10010410};
            for (uint32_t s = 0; s < 3; s++) {
                const QYVertexStream* stream = QYVertexBufferGetStream(vertices, s);
                EXPECT_EQ(textOf(stream->name), names[s]);
                EXPECT_EQ(stream->format, formats[s]);
                EXPECT_EQ(stream->dataOffset, 8 * s);
                EXPECT_EQ(stream->dataStride, 20u);
                EXPECT_EQ(KZDataGetBytePtr(stream->data, 0), static_cast<const void*>(list->VtxBuffer.Data))
                    << "the list's bytes are wrapped, not copied";
            }
            EXPECT_EQ(QYIndexBufferGetFormat(indices), 0x20011u);
            EXPECT_EQ(QYIndexBufferGetCount(indices), static_cast<uint32_t>(list->IdxBuffer.Size));
        }
    }
    // Commands of one list share its vertex and index buffers, so there are as many of each as
    // there are lists, while each command has a mesh of its own.
    EXPECT_EQ(vertexBuffers.size(), static_cast<size_t>(data->CmdListsCount));
    EXPECT_EQ(indexBuffers.size(), static_cast<size_t>(data->CmdListsCount));
    EXPECT_EQ(meshes.size(), commands) << "one mesh per command";
}

// The first command has no texture and draws with shader 4, binding no colorMap. The second names
// the fonts texture and draws with shader 6, whose colorMap is that texture's platform texture at
// its pixel width.
TEST_F(ImGuiRendererTest, ACommandWithoutTextureUsesTheVertexColourShaderAndNoColorMap) {
    ImGui_ImplPuxGraphics_NewFrame();
    auto* font = ImGui_ImplPuxGraphics_FontsTexture();
    ImDrawList list(nullptr);
    fill(list, {command(ImVec4(0, 0, 640, 480), 6, nullptr), command(ImVec4(0, 0, 640, 480), 3, font)});
    ImDrawData data = dataOf(&list);
    const std::vector<QYTestRecordedDraw> draws = render(&data);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(colorMap(draws[0]), nullptr);
    ASSERT_NE(colorMap(draws[1]), nullptr);
    EXPECT_EQ(colorMap(draws[1])->texture, static_cast<const void*>(font->platformTexture));
    EXPECT_EQ(colorMap(draws[1])->width, static_cast<uint32_t>(font->pixelWidth()));

    auto shaderOf = [](const QYTestRecordedDraw& draw) {
        auto* mesh = static_cast<QYRenderMesh*>(const_cast<void*>(draw.mesh));
        return mesh->shader;
    };
    EXPECT_EQ(shaderOf(draws[0]), library->shaderWithID(4)->graphicsShader()->platformShader);
    EXPECT_EQ(shaderOf(draws[1]), library->shaderWithID(6)->graphicsShader()->platformShader);
    // Both shaders default modelViewMatrix to the identity, and each draw must carry those sixteen
    // values.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const QYTestRecordedDraw& draw : draws)
        EXPECT_EQ(QYTestDrawConstantGetFloats(draw.values.constants.at("modelViewMatrix")),
                  std::vector<float>(identity, identity + 16));
}

// Against the 640 x 480 framebuffer, the second clip lies to the right of it (x from 700) and the
// third above it (y up to -10), so only the first and fourth commands draw. The fourth's first
// index is 3 + 6 + 3 = 12, because the skipped commands' indices still count.
TEST_F(ImGuiRendererTest, AClippedAwayCommandDrawsNothingAndTheNextStartsAtItsOwnFirstIndex) {
    ImDrawList list(nullptr);
    fill(list, {command(ImVec4(0, 0, 100, 100), 3, nullptr), command(ImVec4(700, 0, 800, 100), 6, nullptr),
                command(ImVec4(0, -50, 100, -10), 3, nullptr), command(ImVec4(0, 0, 640, 480), 9, nullptr)});
    ImDrawData data = dataOf(&list);
    const std::vector<QYTestRecordedDraw> draws = render(&data);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].first, 0u);
    EXPECT_EQ(draws[0].count, 3u);
    EXPECT_EQ(draws[1].first, 12u);
    EXPECT_EQ(draws[1].count, 9u);
}

// The clip (10, 20)-(110, 70) is 100 wide and 50 high. Its bottom edge at y 70 is 480 - 70 = 410
// pixels above the framebuffer's bottom, giving the scissor 10 410 100 50, while the viewport
// covers the whole framebuffer.
TEST_F(ImGuiRendererTest, TheScissorIsMeasuredFromTheBottomOfTheFramebuffer) {
    ImDrawList list(nullptr);
    fill(list, {command(ImVec4(10, 20, 110, 70), 3, nullptr)});
    ImDrawData data = dataOf(&list);
    graphics->clearTrace();
    ASSERT_EQ(render(&data).size(), 1u);
    const std::string trace = graphics->trace();
    EXPECT_NE(trace.find("setScissorRect on 10 410 100 50"), std::string::npos) << trace;
    EXPECT_NE(trace.find("setViewport 0 0 640 480"), std::string::npos) << trace;
}

TEST_F(ImGuiRendererTest, AUserCallbackRunsInsteadOfDrawingAndTheIndexStillAdvances) {
    // The counter is static because the callback lambda captures nothing, which it must do to
    // convert to the ImDrawCallback function pointer.
    static int calls = 0;
    calls = 0;
    ImDrawList list(nullptr);
    ImDrawCmd callback = command(ImVec4(0, 0, 640, 480), 3, nullptr);
    callback.UserCallback = [](const ImDrawList*, const ImDrawCmd*) { calls++; };
    // ImDrawCallback_ResetRenderState is an ImGui sentinel that the back end handles itself rather
    // than calling; its zero elements move the index by nothing.
    ImDrawCmd reset = command(ImVec4(0, 0, 640, 480), 0, nullptr);
    reset.UserCallback = ImDrawCallback_ResetRenderState;
    fill(list, {callback, reset, command(ImVec4(0, 0, 640, 480), 3, nullptr)});
    ImDrawData data = dataOf(&list);
    const std::vector<QYTestRecordedDraw> draws = render(&data);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(draws.size(), 1u);
    // The user callback's three indices are skipped over, so the one real draw starts at index 3.
    EXPECT_EQ(draws[0].first, 3u);
}

// An empty list count, a zero display height and a framebuffer width of 640 x 0.001 = 0.64 pixels
// must each count as nothing to draw. In each case no pass begins and nothing is recorded; the
// trace is cleared before each so one case cannot hide another.
TEST_F(ImGuiRendererTest, DrawDataWithoutListsOrAZeroSizeFramebufferBeginsNoPass) {
    ImDrawList list(nullptr);
    fill(list, {command(ImVec4(0, 0, 640, 480), 3, nullptr)});
    ImDrawData empty = dataOf(&list);
    empty.CmdListsCount = 0;
    ImDrawData minimised = dataOf(&list);
    minimised.DisplaySize = ImVec2(640, 0);
    ImDrawData tiny = dataOf(&list);
    tiny.FramebufferScale = ImVec2(0.001f, 1);
    for (ImDrawData* data : {&empty, &minimised, &tiny}) {
        graphics->clearTrace();
        EXPECT_TRUE(render(data).empty());
        EXPECT_EQ(graphics->trace().find("beginPass"), std::string::npos) << graphics->trace();
    }
}

// A second NewFrame keeps the same texture. Destroying it clears both the back end's pointer and
// the atlas TexID, and the renderer name stays set afterwards.
TEST_F(ImGuiRendererTest, DestroyingTheFontsTextureClearsTheAtlasTextureId) {
    ImGui_ImplPuxGraphics_NewFrame();
    PuxGraphicsTexture* first = ImGui_ImplPuxGraphics_FontsTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelWidth(), ImGui::GetIO().Fonts->TexWidth);
    ImGui_ImplPuxGraphics_NewFrame();
    EXPECT_EQ(ImGui_ImplPuxGraphics_FontsTexture(), first) << "made once";
    ImGui_ImplPuxGraphics_DestroyFontsTexture();
    EXPECT_EQ(ImGui_ImplPuxGraphics_FontsTexture(), nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    EXPECT_STREQ(ImGui::GetIO().BackendRendererName, "imgui_impl_puxgraphics");
}

} // namespace
