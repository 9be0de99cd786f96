// pux: command-line access to the engine foundation's file forms.
// `pux version` starts the foundation and prints the engine's version line.
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxAutoreleasePool.h"

#include <cstdio>
#include <cstring>

namespace {

int usage() {
    std::fprintf(stderr, "usage: pux version\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    PuxFoundationStart();
    if (argc < 2) return usage();
    int status = 0;
    if (std::strcmp(argv[1], "version") == 0) {
        std::printf("Gloamrun engine foundation 1.0.0\n");
    } else {
        status = usage();
    }
    PuxAutoreleasePoolDrainAll();
    return status;
}
