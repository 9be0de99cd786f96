// A scene for application tests: it records every call the application forwards to it, with its
// arguments, as one line each ("keyDown 65 2"), and answers canDraw and canQuit as the test says.
#pragma once

#include "engine/scene/PuxBaseScene.h"

#include <functional>
#include <string>
#include <vector>

class PuxRecordingScene : public PuxBaseScene {
public:
    PuxRecordingScene() = default;
    const char* className() override { return "PuxRecordingScene"; }

    // Records "update <dt>", then the base update.
    void update(float dt) override;
    // Records "render depth=<top index> identity=<0|1>" for the matrix stack, then runs onRender.
    void render() override;
    bool canDraw() override { return drawAnswer; }
    bool canQuit() override { return quitAnswer; }
    // Records "shutdownScene", then runs onShutdown.
    void shutdownScene() override;
    void windowFrameChanged(PuxRect frame) override;
    void screenMetricsChanged() override;
    bool pointerDown(PuxPoint point, int32_t mouseButton, int32_t kind) override;
    bool pointerDragged(PuxPoint point, int32_t mouseButton, int32_t kind) override;
    bool pointerUp(PuxPoint point, int32_t mouseButton, int32_t kind) override;
    bool pointerCancelled(PuxPoint point, int32_t kind, int64_t id) override;
    void pointerMoved(PuxPoint point) override;
    void scrollWheel(PuxPoint delta, int32_t kind) override;
    void keyDownRaw(int32_t platformKey, int32_t key, const char* keyName) override;
    bool textInput(const char* text, int32_t key, uint32_t modifiers) override;
    bool keyDown(int32_t key, uint32_t value) override;
    bool keyUp(int32_t key, uint32_t value) override;
    void gamepadConnected(bool connected) override;
    void gamepadStickMoved(PuxPoint stick1, PuxPoint stick2) override;
    void gamepadButton(int32_t button, bool pressed) override;

    bool drawAnswer = false;
    bool quitAnswer = true;
    std::function<void()> onRender;
    std::function<void()> onShutdown;
    std::vector<std::string> calls;

private:
    void record(const char* format, ...);
};
