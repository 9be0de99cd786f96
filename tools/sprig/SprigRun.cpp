// The exec command.
#include "SprigRun.h"

#include "SprigSources.h"

#include <cstdio>

namespace SprigTool {

int runFile(const std::string& path) {
    PrintingErrorSink errors;
    if (loadUnit(path, &errors) == nullptr) return 1;
    std::fprintf(stderr, "sprig: exec needs the virtual machine\n");
    return 1;
}

} // namespace SprigTool
