// The recording scene's lines: numbers as %g, so that a test writes what it expects plainly.
#include "tests/support/app/PuxRecordingScene.h"

#include "engine/foundation/PuxMatrix.h"

#include <cstdarg>
#include <cstdio>

// vsnprintf cuts a line at 255 characters and always ends it with a terminator, so a long key name
// or text is shortened rather than overrunning the buffer.
void PuxRecordingScene::record(const char* format, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    calls.emplace_back(line);
}

// The update line is recorded first, so it comes before anything the base update leads to.
void PuxRecordingScene::update(float dt) {
    record("update %g", double(dt));
    PuxBaseScene::update(dt);
}

// Indexes 0, 5, 10 and 15 are the diagonal of the 16-float 4x4 matrix, so identity is 1 only when
// the diagonal is all 1 and every other entry 0. The line is recorded before onRender runs, so
// lines onRender adds come after it.
void PuxRecordingScene::render() {
    const float* top = PuxMatrixStackTop();
    bool identity = true;
    for (int index = 0; index < 16; ++index)
        identity = identity && top[index] == (index % 5 == 0 ? 1.0f : 0.0f);
    record("render depth=%d identity=%d", PuxGetTransformState()->top, identity ? 1 : 0);
    if (onRender) onRender();
}

// Recorded before onShutdown, so its line leads anything the callback adds.
void PuxRecordingScene::shutdownScene() {
    record("shutdownScene");
    if (onShutdown) onShutdown();
}

// %g prints 0 as "0" and 1.5 as "1.5", so the test writes origin then corner plainly.
void PuxRecordingScene::windowFrameChanged(PuxRect frame) {
    record("windowFrameChanged %g %g %g %g", double(frame.origin.x), double(frame.origin.y),
           double(frame.corner.x), double(frame.corner.y));
}

void PuxRecordingScene::screenMetricsChanged() {
    record("screenMetricsChanged");
}

// The pointer and key handlers return false in every case; the recorded line is their only effect.
bool PuxRecordingScene::pointerDown(PuxPoint point, int32_t mouseButton, int32_t kind) {
    record("pointerDown %g %g %d %d", double(point.x), double(point.y), mouseButton, kind);
    return false;
}

bool PuxRecordingScene::pointerDragged(PuxPoint point, int32_t mouseButton, int32_t kind) {
    record("pointerDragged %g %g %d %d", double(point.x), double(point.y), mouseButton, kind);
    return false;
}

bool PuxRecordingScene::pointerUp(PuxPoint point, int32_t mouseButton, int32_t kind) {
    record("pointerUp %g %g %d %d", double(point.x), double(point.y), mouseButton, kind);
    return false;
}

// The id is cast to long long to match %lld wherever int64_t is a different type.
bool PuxRecordingScene::pointerCancelled(PuxPoint point, int32_t kind, int64_t id) {
    record("pointerCancelled %g %g %d %lld", double(point.x), double(point.y), kind,
           static_cast<long long>(id));
    return false;
}

void PuxRecordingScene::pointerMoved(PuxPoint point) {
    record("pointerMoved %g %g", double(point.x), double(point.y));
}

void PuxRecordingScene::scrollWheel(PuxPoint delta, int32_t kind) {
    record("scrollWheel %g %g %d", double(delta.x), double(delta.y), kind);
}

// A null name is printed as "(null)", because passing null to %s is undefined.
void PuxRecordingScene::keyDownRaw(int32_t platformKey, int32_t key, const char* keyName) {
    record("keyDownRaw %d %d %s", platformKey, key, keyName != nullptr ? keyName : "(null)");
}

bool PuxRecordingScene::textInput(const char* text, int32_t key, uint32_t modifiers) {
    record("textInput %s %d %u", text != nullptr ? text : "(null)", key, modifiers);
    return false;
}

bool PuxRecordingScene::keyDown(int32_t key, uint32_t value) {
    record("keyDown %d %u", key, value);
    return false;
}

bool PuxRecordingScene::keyUp(int32_t key, uint32_t value) {
    record("keyUp %d %u", key, value);
    return false;
}

// Bools are recorded as 1 or 0.
void PuxRecordingScene::gamepadConnected(bool connected) {
    record("gamepadConnected %d", connected ? 1 : 0);
}

void PuxRecordingScene::gamepadStickMoved(PuxPoint stick1, PuxPoint stick2) {
    record("gamepadStickMoved %g %g %g %g", double(stick1.x), double(stick1.y), double(stick2.x),
           double(stick2.y));
}

void PuxRecordingScene::gamepadButton(int32_t button, bool pressed) {
    record("gamepadButton %d %d", button, pressed ? 1 : 0);
}
