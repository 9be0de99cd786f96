// The fixture of the script host tests: the host started on a fresh VM with a recording debug
// console (or none) and a recording application, source run through PuxSprigExecString, and
// frames ticked with a global `frame` that scripts print to show when they ran.
#pragma once

#include "sprig/vm/PuxSprigConsole.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Also records what reaches the script-error hook.
class ScriptRecordingApp : public RecordingApp {
public:
    void scriptErrorOccurred(const char* text) override { scriptErrors.push_back(text); }
    std::vector<std::string> scriptErrors;
};

class RecordingConsole : public PuxDebugConsoleInterface {
public:
    void addLine(int32_t category, const char* text) override {
        (category == 1 ? errorOutput : output) += text;
    }
    void addLogText(int32_t colorValue, const char* text) override {
        logTexts.emplace_back(colorValue, text);
    }
    int32_t addColoredLine(uint32_t color, const char* label, const char* command) override {
        buttons.push_back(std::to_string(color) + " " + label + " " + command);
        return int32_t(buttons.size());
    }
    void setVisible(bool visible) override { this->visible = visible; }
    void clear() override { output.clear(); }

    std::string output;
    std::string errorOutput;
    std::vector<std::pair<int32_t, std::string>> logTexts;
    std::vector<std::string> buttons;
    bool visible = false;
};

class RecordingObserver : public PuxSprigThreadObserver {
public:
    void scriptThreadFinished(int32_t id) override { finished.push_back(id); }
    std::vector<int32_t> finished;
};

class PuxSprigHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        if (withConsole) PuxSetDebugConsole(&console);
        PuxSprigStartVM(nullptr);
        setFrameGlobal();
    }

    void TearDown() override {
        PuxSprigSetThreadObserver(nullptr);
        PuxSprigStopVM();
        PuxSetDebugConsole(nullptr);
        PuxLogSetListener(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    // Compiles and runs the source to completion; its result.
    Sprig::Value exec(const std::string& source) {
        return PuxSprigExecString(nullptr, source.c_str(), false, false, "test", 1);
    }

    // One frame of seconds: the global `frame` counts the frames ticked so far.
    void tick(float seconds = 1.0f / 60.0f) {
        frame++;
        setFrameGlobal();
        PuxAutoreleaseScope pool;
        PuxSprigTick(seconds);
    }
    void ticks(int32_t count, float seconds = 1.0f / 60.0f) {
        for (int32_t i = 0; i < count; i++)
            tick(seconds);
    }

    void setFrameGlobal() {
        Sprig::Value number = Sprig::Value::makeInt(frame);
        Sprig::tableSetField(PuxSprigHostVM()->root, "frame", &number);
    }

    // A string value of the text, interned in the host's VM.
    static Sprig::Value key(const char* text) {
        Sprig::Value value{};
        Sprig::makeStringValue(&value, text);
        return value;
    }

    // Starts the global function with the arguments as PuxSprigStartGlobalFunction does.
    int32_t startGlobal(const char* name, const Sprig::Value* a1 = nullptr,
                        const Sprig::Value* a2 = nullptr) {
        return PuxSprigStartGlobalFunction(key(name), a1, a2);
    }

    bool withConsole = true;
    ScriptRecordingApp app;
    RecordingConsole console;
    RecordingObserver observer;
    int32_t frame = 0;
};

// The same with no debug console installed.
class PuxSprigHostWithoutConsoleTest : public PuxSprigHostTest {
protected:
    void SetUp() override {
        withConsole = false;
        PuxSprigHostTest::SetUp();
    }
};
