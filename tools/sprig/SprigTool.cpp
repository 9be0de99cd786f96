// sprig: compiles, lists and runs Sprig scripts headless. `sprig compile FILE.sprig -o FILE.sprk`
// writes the compiled unit; `sprig list FILE` prints the opcode listing of each function of a
// source file or a compiled unit; `sprig exec FILE` runs a source file or a compiled unit's root
// function; `sprig run FILE [--frames N] [--dt SECONDS]` runs a script through the script host,
// starting `_main` and ticking frames. Errors go to standard error; a compile or run-time error
// exits with status 1.
#include "SprigHostRun.h"
#include "SprigListing.h"
#include "SprigRun.h"
#include "SprigSources.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reports logged errors and warnings on standard error instead of taking the fatal path.
class ToolApp : public PuxAppInterface {
public:
    puxstatus showErrorAlert(const char* text) override {
        std::fprintf(stderr, "sprig: %s\n", text);
        return PuxStatusHandled;
    }
    puxstatus showWarningAlert(const char* text) override {
        std::fprintf(stderr, "sprig: warning: %s\n", text);
        return PuxStatusHandled;
    }
};

int usage() {
    std::fprintf(stderr, "usage: sprig compile FILE.sprig -o FILE.sprk\n"
                         "       sprig list FILE      (a source file or a compiled unit)\n"
                         "       sprig exec FILE      (a source file or a compiled unit)\n"
                         "       sprig run FILE [--frames N] [--dt SECONDS]\n");
    return 2;
}

int compileCommand(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[3], "-o") != 0) return usage();
    SprigTool::PrintingErrorSink errors;
    PuxData* unit = SprigTool::compileFile(argv[2], &errors);
    if (unit == nullptr) return 1;
    if (!SprigTool::writeFile(argv[4], unit->bytes, unit->length)) {
        std::fprintf(stderr, "sprig: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}

int listCommand(int argc, char** argv) {
    if (argc != 3) return usage();
    SprigTool::PrintingErrorSink errors;
    PuxData* unit = SprigTool::loadUnit(argv[2], &errors);
    if (unit == nullptr) return 1;
    const bool listed = SprigTool::printListing(unit, stdout);
    if (std::fflush(stdout) != 0) return 1;
    return listed ? 0 : 1;
}

int execCommand(int argc, char** argv) {
    if (argc != 3) return usage();
    return SprigTool::runFile(argv[2]);
}

// A whole decimal number of frames, at least 0.
bool parseFrames(const char* text, int64_t* out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || value < 0) return false;
    *out = value;
    return true;
}

// A finite number of seconds above 0.
bool parseSeconds(const char* text, float* out) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != 0 || !std::isfinite(value) || value <= 0.0f) return false;
    *out = value;
    return true;
}

int hostRunCommand(int argc, char** argv) {
    if (argc < 3) return usage();
    int64_t frames = -1;
    float dt = 1.0f / 60.0f;
    for (int index = 3; index < argc; index += 2) {
        if (index + 1 >= argc) return usage();
        const bool read = std::strcmp(argv[index], "--frames") == 0 ? parseFrames(argv[index + 1], &frames)
                          : std::strcmp(argv[index], "--dt") == 0   ? parseSeconds(argv[index + 1], &dt)
                                                                    : false;
        if (!read) return usage();
    }
    return SprigTool::runScript(argv[2], frames, dt);
}

int runCommand(int argc, char** argv) {
    const char* command = argv[1];
    if (std::strcmp(command, "compile") == 0) return compileCommand(argc, argv);
    if (std::strcmp(command, "list") == 0) return listCommand(argc, argv);
    if (std::strcmp(command, "exec") == 0) return execCommand(argc, argv);
    if (std::strcmp(command, "run") == 0) return hostRunCommand(argc, argv);
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    PuxFoundationStart();
    ToolApp app;
    PuxSetRunningApp(&app);
    int status = 0;
    {
        PuxAutoreleaseScope pool;
        status = argc < 2 ? usage() : runCommand(argc, argv);
    }
    PuxAutoreleasePoolDrainAll();
    PuxSetRunningApp(nullptr);
    return status;
}
