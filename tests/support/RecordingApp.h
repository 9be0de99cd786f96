// A test application that records what reaches the application hooks instead of ending the
// process, installed for the lifetime of a test.
#pragma once

#include "engine/foundation/PuxApp.h"

#include <string>
#include <vector>

class RecordingApp : public PuxAppInterface {
public:
    RecordingApp() { PuxSetRunningApp(this); }
    ~RecordingApp() override { PuxSetRunningApp(nullptr); }

    puxstatus showErrorAlert(const char* text) override {
        errors.push_back(text);
        return errorAnswer;
    }
    puxstatus showWarningAlert(const char* text) override {
        warnings.push_back(text);
        return warningAnswer;
    }
    void fatalError(const char* text) override { fatals.push_back(text); }
    void fatalErrorOccurred(const char* text) override { fatalHooks.push_back(text); }
    bool setFullscreen(bool fullscreen) override {
        fullscreenCalls.push_back(fullscreen);
        return true;
    }

    puxstatus errorAnswer = PuxStatusPassed;
    puxstatus warningAnswer = PuxStatusPassed;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> fatals;
    std::vector<std::string> fatalHooks;
    std::vector<bool> fullscreenCalls;
};
