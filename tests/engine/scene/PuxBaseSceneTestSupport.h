// A scene and a button that write every hook they hear into one shared log, so that tests read
// the order in which pointer input reaches buttons and delegate, and the fixture that runs them:
// an autorelease pool, a fresh shared event manager and the application clock at 0.
#pragma once

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxButton.h"
#include "engine/scene/PuxEventManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using HookLog = std::vector<std::string>;

// Collects what is logged while it lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        PuxLogSetListener([](int32_t, const char* text) { lines().emplace_back(text); });
    }
    ~LogCapture() { PuxLogSetListener(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::string all;
        for (const std::string& line : lines())
            all += line + "\n";
        return all;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
};

class RecordingScene : public PuxBaseScene {
public:
    RecordingScene(std::string name, HookLog* log) : name(std::move(name)), log(log) {}
    ~RecordingScene() override { note("destroyed"); }

    PuxObject* sceneToKeepOnPush(PuxObject* arguments) override {
        return keepOnPush ? PuxRetain(this) : PuxBaseScene::sceneToKeepOnPush(arguments);
    }
    void start(PuxObject* arguments) override {
        startArguments = arguments;
        note("start");
    }
    void stop() override {
        note("stop");
        PuxBaseScene::stop();
    }
    void buttonCommand(int32_t tag) override { note("command " + std::to_string(tag)); }
    void buttonPressed(PuxButton* button) override { note("pressed"); }
    void buttonReleased(PuxButton* button) override { note("released"); }
    void buttonRepeated(PuxButton* button) override { note("repeated"); }
    void buttonClicked(PuxButton* button) override {
        note("clicked");
        if (onClicked) onClicked(button);
    }
    void buttonPressedTag(int32_t tag) override { note("pressed tag " + std::to_string(tag)); }
    void scriptThreadFinished(int32_t id) override { finishedThreads.push_back(id); }

    void note(const std::string& text) { log->push_back(name + " " + text); }

    std::string name;
    HookLog* log;
    bool keepOnPush = false;
    PuxObject* startArguments = nullptr;
    std::function<void(PuxButton*)> onClicked;
    std::vector<int32_t> finishedThreads;
};

class RecordingButton : public PuxButton {
public:
    RecordingButton(std::string name, HookLog* log) : name(std::move(name)), log(log) {}

    void onTouched() override {
        note("onTouched");
        PuxButton::onTouched();
    }
    void onPress() override {
        note("onPress");
        PuxButton::onPress();
    }
    void onReleased() override {
        note("onReleased");
        PuxButton::onReleased();
    }
    void onRepeat() override {
        note("onRepeat");
        PuxButton::onRepeat();
    }
    void onClick() override {
        note("onClick");
        PuxButton::onClick();
    }
    void setHovered(bool hovered) override { note(hovered ? "hovered" : "unhovered"); }

    void note(const char* text) { log->push_back(name + " " + text); }

    std::string name;
    HookLog* log;
};

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxAutoreleasePoolPush();
        PuxEventManager::createShared();
        PuxAppTotalTime = 0;
    }

    void TearDown() override {
        PuxBaseScene::setRunningScene(nullptr, nullptr);
        if (PuxSceneStack != nullptr) {
            while (PuxSceneStack->count() > 0)
                PuxBaseScene::popScene(nullptr);
            PuxSceneStack = PuxRelease(PuxSceneStack);
        }
        PuxBaseScene::setRunningScene(nullptr, nullptr);
        PuxEventManager::releaseShared();
        PuxAutoreleasePoolPop();
        PuxAppTotalTime = 0;
    }

    // A new scene made the running scene, which holds it (the changes of the running scene drain
    // the pool, so nothing else keeps it).
    RecordingScene* runScene(const char* name, PuxObject* arguments = nullptr) {
        auto* scene = PuxNewKept<RecordingScene>(name, &log);
        PuxBaseScene::setRunningScene(scene, arguments);
        log.clear();
        return scene;
    }

    // A button over the rectangle, listed in the scene as button and child; the scene holds it.
    RecordingButton* addButton(PuxBaseScene* scene, const char* name, PuxRect rect, int32_t tag) {
        auto* button = PuxNewKept<RecordingButton>(name, &log);
        button->initWithRect(rect, scene, tag);
        scene->addButton(button, true);
        PuxRelease(button);
        return button;
    }

    std::string joined() const {
        std::string text;
        for (const std::string& line : log)
            text += (text.empty() ? "" : ", ") + line;
        return text;
    }

    HookLog log;
};

inline PuxRect Rect(float x0, float y0, float x1, float y1) {
    return PuxRect{PuxPoint(x0, y0), PuxPoint(x1, y1)};
}
