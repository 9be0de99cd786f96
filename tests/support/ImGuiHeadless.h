// Dear ImGui without a renderer, for tests of windows: a context of its own with a display size and
// a built font atlas, frames run around a drawing function, and the text a frame shows read through
// Dear ImGui's logging, whose output arrives through the captured clipboard hook.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

class ImGuiHeadless {
public:
    ImGuiHeadless() {
        previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 1024);
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        io.KeyMap[ImGuiKey_Enter] = 38;
        io.KeyMap[ImGuiKey_Backspace] = 30;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* user, const char* text) {
            static_cast<ImGuiHeadless*>(user)->clipboard = text != nullptr ? text : "";
        };
        io.GetClipboardTextFn = [](void* user) {
            return static_cast<ImGuiHeadless*>(user)->clipboard.c_str();
        };
    }
    ~ImGuiHeadless() {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }
    ImGuiHeadless(const ImGuiHeadless&) = delete;
    ImGuiHeadless& operator=(const ImGuiHeadless&) = delete;

    // One frame around the drawing; the text it showed (tree nodes open only as they are).
    std::string frame(const std::function<void()>& draw) {
        clipboard.clear();
        ImGui::NewFrame();
        ImGui::LogToClipboard(0);
        draw();
        ImGui::LogFinish();
        ImGui::Render();
        return clipboard;
    }
    // Two frames, the text of the second: new windows are measured in their first frame.
    std::string settled(const std::function<void()>& draw) {
        frame(draw);
        return frame(draw);
    }

    ImGuiContext* context = nullptr;
    ImGuiContext* previous = nullptr;
    std::string clipboard;
};
