// The Dear ImGui renderer back end on lavapipe: one fixed window (title, a line of text, a button)
// drawn into a 640 x 480 window over a cleared background, the window's picture read whole from
// the X server and compared with a reference picture that a person has looked at.
#include "engine/app/imgui_impl_puxgraphics.h"

#include "tests/support/engine/PuxReferenceImage.h"
#include "tests/support/engine/PuxVulkanWindowFixture.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "platform/QYWindowController.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 480;

uint8_t channel(unsigned long pixel, unsigned long mask) {
    return mask == 0 ? 0 : static_cast<uint8_t>((pixel & mask) >> __builtin_ctzl(mask));
}

// What the X server shows in the window, as opaque RGBA8 rows; empty when it cannot be read.
std::vector<uint8_t> windowPicture(QYWindowController* controller) {
    SDL_Window* sdl = Win32GetSdlWindow(static_cast<HWND>(QYWindowControllerGetHWND(controller)));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    XImage* image =
        XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, Width, Height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; y++) {
        for (int x = 0; x < Width; x++) {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels.push_back(channel(pixel, image->red_mask));
            pixels.push_back(channel(pixel, image->green_mask));
            pixels.push_back(channel(pixel, image->blue_mask));
            pixels.push_back(255);
        }
    }
    XDestroyImage(image);
    return pixels;
}

class ImGuiVulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        window = std::make_unique<PuxVulkanWindowFixture>(Width, Height);
        ASSERT_TRUE(window->ready);
        window->show();
        library = std::make_unique<PuxShaderLibrary>();
        PuxSharedShaderLibrary = library.get();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(Width, Height);
        io.DeltaTime = 1.0f / 60;
        ImGui::StyleColorsDark();
        ImGui_ImplPuxGraphics_Init();
    }
    void TearDown() override {
        ImGui_ImplPuxGraphics_Shutdown();
        ImGui::DestroyContext(context);
        window.reset();
        PuxSharedShaderLibrary = nullptr;
        library.reset();
        PuxAutoreleasePoolDrainAll();
    }

    // One engine frame: the window cleared in a pass of its own, then the UI frame drawn over it.
    void frame() {
        PuxAutoreleasePoolPush();
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        ImGui_ImplPuxGraphics_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(40, 30));
        ImGui::SetNextWindowSize(ImVec2(260, 120));
        ImGui::Begin("Gloamrun");
        ImGui::TextUnformatted("A line of text");
        ImGui::Button("Press");
        ImGui::End();
        ImGui::Render();
        if (renderer->beginFrame()) {
            const PuxColor background{0.1f, 0.2f, 0.3f, 1};
            if (renderer->beginWindowPassClearing(&background)) renderer->endPass();
            ImGui_ImplPuxGraphics_RenderDrawData(ImGui::GetDrawData());
            renderer->endFrame();
        }
        renderer->waitUntilIdle();
        PuxAutoreleasePoolPop();
    }

    std::unique_ptr<PuxVulkanWindowFixture> window;
    std::unique_ptr<PuxShaderLibrary> library;
    ImGuiContext* context = nullptr;
};

TEST_F(ImGuiVulkanTest, AFixedWindowMatchesItsReferencePicture) {
    // The first frame measures the window; every frame after it draws the same picture.
    for (int i = 0; i < 4; i++)
        frame();
    SDL_PumpEvents();
    const std::vector<uint8_t> actual = windowPicture(window->controller);
    ASSERT_EQ(actual.size(), static_cast<size_t>(Width) * Height * 4);
    const char* name = "imgui-window-640x480.png";
    std::string first;
    const size_t differing = PuxDifferingPixels(
        actual, PuxReadReferencePNG(std::string(GLOAMRUN_FIXTURES) + "/graphics/engine/" + name), 2, &first);
    if (const char* folder = std::getenv("GLOAMRUN_ACTUAL_IMAGES"); folder != nullptr && differing != 0)
        PuxWriteReferencePNG(std::string(folder) + "/" + name, Width, Height, actual);
    EXPECT_EQ(differing, 0u) << first;
}

} // namespace
