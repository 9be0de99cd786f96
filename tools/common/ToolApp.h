// The application interface of the tools that run the engine: logged errors and warnings go to
// standard error under the program's name instead of an alert or the fatal path, and the one
// main() body those tools share. Only tools that link the foundation include it.
#pragma once

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"

#include <cstdio>

namespace Tools {

class ToolApp : public PuxAppInterface {
public:
    explicit ToolApp(const char* program) : program(program) {}

    puxstatus showErrorAlert(const char* text) override {
        std::fprintf(stderr, "%s: %s\n", program, text);
        return PuxStatusHandled;
    }
    puxstatus showWarningAlert(const char* text) override {
        std::fprintf(stderr, "%s: warning: %s\n", program, text);
        return PuxStatusHandled;
    }

private:
    const char* program;
};

// Starts the foundation with a ToolApp, runs `setUp` (services the tool installs after the
// foundation starts, may be null) and then the command line inside an autorelease scope, drains
// every pool and answers the command line's exit status.
inline int RunEngineTool(const char* program, int argc, char** argv, int (*commandLine)(int, char**),
                         void (*setUp)() = nullptr) {
    PuxLogSetDebugEnabled(false);
    PuxFoundationStart();
    ToolApp app(program);
    PuxSetRunningApp(&app);
    if (setUp != nullptr) setUp();
    int status = 0;
    {
        PuxAutoreleaseScope pool;
        status = commandLine(argc, argv);
    }
    PuxAutoreleasePoolDrainAll();
    PuxSetRunningApp(nullptr);
    return status;
}

} // namespace Tools
