// The effect shaders' editors in a Dear ImGui frame without input: no dictionary or an empty one
// draws nothing; a dictionary of the shader's own parameters draws its rows and, untouched, comes
// back unchanged.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxEffectShaders.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

class EffectShaderEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxAutoreleasePoolPush();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Tall enough that no row of the four editors is clipped away.
        io.DisplaySize = ImVec2(800, 4000);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 4000));
        ImGui::Begin("Editor");
    }
    void TearDown() override {
        ImGui::End();
        ImGui::Render();
        ImGui::DestroyContext();
        for (PuxShader* shader : shaders)
            PuxRelease(shader);
        PuxAutoreleasePoolPop();
    }
    template <class T>
    T* make() {
        T* shader = PuxNewKept<T>();
        shaders.push_back(shader);
        return shader;
    }
    static int drawnVertices() { return ImGui::GetWindowDrawList()->VtxBuffer.Size; }
    static std::string textOf(PuxDictionary* dictionary) { return dictionary->jsonString(0)->cString(); }

    std::vector<PuxShader*> shaders;
};

TEST_F(EffectShaderEditorTest, EveryEffectDrawsItsRowsAndLeavesAnUntouchedDictionaryAlone) {
    PuxShader* cases[] = {make<PuxFoliageShader>(), make<PuxSheenShader>(), make<PuxWrithingShader>(),
                          make<PuxDistortionShader>()};
    for (PuxShader* shader : cases) {
        const int before = drawnVertices();
        EXPECT_FALSE(shader->editParameters(nullptr));
        EXPECT_FALSE(shader->editParameters(PuxNew<PuxDictionary>()));
        EXPECT_EQ(drawnVertices(), before);

        PuxDictionary* parameters = shader->writeParameters();
        const std::string text = textOf(parameters);
        EXPECT_FALSE(shader->drawEditor("Effect", parameters));
        EXPECT_GT(drawnVertices(), before);
        EXPECT_EQ(textOf(parameters), text);
    }
}

} // namespace
