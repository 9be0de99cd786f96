// The shader editor in a Dear ImGui frame without input: without parameters nothing is drawn; with
// them a titled section is drawn and nothing changes; the rows draw their widgets and, untouched,
// leave the dictionary as it was.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxShader.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

// A shader whose editor body is the five rows, so that they run inside the section.
class RowsShader : public PuxShader {
public:
    RowsShader() : PuxShader(static_cast<PuxShader*>(nullptr)) {}
    bool editParameters(PuxDictionary* dictionary) override {
        bool changed = editColor("Tint", "tint", dictionary);
        changed |= editPoint("Offset", "offset", dictionary);
        changed |= editRange("Range", "range", dictionary);
        changed |= editImageName("Image", "image", dictionary);
        changed |= editWeights("Weights", nullptr, dictionary);
        rowsDrawn = true;
        return changed;
    }
    bool rowsDrawn = false;
};

class ShaderEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxAutoreleasePoolPush();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
        ImGui::Begin("Editor");
        shader = PuxNewKept<RowsShader>();
    }
    void TearDown() override {
        ImGui::End();
        ImGui::Render();
        ImGui::DestroyContext();
        PuxRelease(shader);
        PuxAutoreleasePoolPop();
    }
    static int drawnVertices() { return ImGui::GetWindowDrawList()->VtxBuffer.Size; }
    static std::string textOf(PuxDictionary* dictionary) { return dictionary->jsonString(0)->cString(); }

    RowsShader* shader = nullptr;
};

TEST_F(ShaderEditorTest, WithoutParametersNothingIsDrawn) {
    const int before = drawnVertices();
    EXPECT_FALSE(shader->drawEditor("Title", nullptr));
    EXPECT_FALSE(shader->drawEditor("Title", PuxNew<PuxDictionary>()));
    EXPECT_EQ(drawnVertices(), before);
    EXPECT_FALSE(shader->rowsDrawn);
}

TEST_F(ShaderEditorTest, ASectionOfRowsLeavesAnUntouchedDictionaryAlone) {
    auto* parameters = PuxNew<PuxDictionary>();
    parameters->set(PuxNew<PuxString>("tint"), PuxNew<PuxString>("{1,0,0,1}"));
    parameters->setPointForKey("offset", PuxPoint(2, 3));
    parameters->set(PuxNew<PuxString>("image"), PuxNew<PuxString>("ripple.png"));
    const std::string text = textOf(parameters);
    const int before = drawnVertices();
    EXPECT_FALSE(shader->drawEditor(nullptr, parameters));
    EXPECT_GT(drawnVertices(), before);
    EXPECT_TRUE(shader->rowsDrawn);
    EXPECT_EQ(textOf(parameters), text);
}

TEST_F(ShaderEditorTest, ABasePuxShaderDrawsAnEmptySectionUnderTheDefaultTitle) {
    auto* parameters = PuxNew<PuxDictionary>();
    parameters->setIntForKey("speed", 1);
    PuxShader* plain = PuxNew<PuxShader>(static_cast<PuxShader*>(nullptr));
    const int before = drawnVertices();
    EXPECT_FALSE(plain->drawEditor(nullptr, parameters));
    EXPECT_GT(drawnVertices(), before);
    // The section's header is the last item, under the default title.
    EXPECT_EQ(ImGui::GetItemID(), ImGui::GetID("ShaderParameters"));
    EXPECT_EQ(parameters->intForKey("speed", 0), 1);
}

} // namespace
