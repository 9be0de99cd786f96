// The application interface of the tools that run the engine: logged errors and warnings go to
// standard error under the program's name instead of an alert or the fatal path. Only tools that
// link the foundation include it.
#pragma once

#include "engine/foundation/PuxApp.h"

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

} // namespace Tools
