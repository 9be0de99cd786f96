// What the dialogue tests share: an application that records logged errors and the script-error
// hook instead of ending the process, a game scene whose answers a test sets, and compiling a
// text into a command list whose descriptions can be compared line by line.
#pragma once

#include "quib/QuibCommand.h"
#include "quib/QuibCompiler.h"
#include "quib/QuibGameScene.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class QuibRecordingApp : public PuxAppInterface {
public:
    QuibRecordingApp() { PuxSetRunningApp(this); }
    ~QuibRecordingApp() override { PuxSetRunningApp(nullptr); }

    puxstatus showErrorAlert(const char* text) override {
        errors.push_back(text);
        return PuxStatusHandled;
    }
    puxstatus showWarningAlert(const char* text) override { return PuxStatusHandled; }
    void scriptErrorOccurred(const char* text) override { scriptErrorCount++; }

    std::vector<std::string> errors;
    int scriptErrorCount = 0;
};

// Answers what the test function says; installed for the scene's lifetime.
class QuibTestScene : public QuibGameScene {
public:
    QuibTestScene() { QuibSetGameScene(this); }
    ~QuibTestScene() override { QuibSetGameScene(nullptr); }

    bool isChatting() override { return chatting ? chatting() : false; }
    bool isStopped() override { return stoppedScene; }
    bool isDebugMode() override { return debugMode; }

    std::function<bool()> chatting;
    bool stoppedScene = false;
    bool debugMode = false;
};

class QuibTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // The command list of the text compiled as fileName; null after a compile error.
    static PuxArray<QuibCommand*>* compile(const std::string& text, const char* fileName = "test.quib") {
        QuibCompiler* compiler = PuxNew<QuibCompiler>();
        return compiler->compile(PuxNew<PuxString>(text.c_str()), PuxNew<PuxString>(fileName));
    }

    // The descriptions of a list, one a line.
    static std::vector<std::string> describe(PuxArray<QuibCommand*>* commands) {
        std::vector<std::string> lines;
        if (commands == nullptr) return lines;
        for (QuibCommand* command : *commands)
            lines.push_back(command->description()->cString());
        return lines;
    }

    QuibRecordingApp app;
};
