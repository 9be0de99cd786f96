// sprig: compiles, lists and runs Sprig scripts headless. `sprig compile FILE.sprig -o FILE.sprk`
// writes the compiled unit; `sprig list FILE` prints the opcode listing of each function of a
// source file or a compiled unit; `sprig exec FILE` runs a source file or a compiled unit's root
// function. Errors go to standard error; a compile or run-time error exits with status 1.
#include "SprigListing.h"
#include "SprigRun.h"
#include "SprigSources.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <cstdio>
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
                         "       sprig exec FILE      (a source file or a compiled unit)\n");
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

int runCommand(int argc, char** argv) {
    const char* command = argv[1];
    if (std::strcmp(command, "compile") == 0) return compileCommand(argc, argv);
    if (std::strcmp(command, "list") == 0) return listCommand(argc, argv);
    if (std::strcmp(command, "exec") == 0) return execCommand(argc, argv);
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
