// The optimise flags and the reading of their preference text.
#include "sprig/compiler/SprigOptimizeFlags.h"

namespace Sprig {

namespace {

// Main thread only, like the rest of the compiler.
uint32_t currentFlags = OptimizeAll;

} // namespace

uint32_t optimizeFlags() {
    return currentFlags;
}

void setOptimizeFlagsFromText(const char* text) {
    // No preference means every pass, the same as the value before any call.
    if (text == nullptr) {
        currentFlags = OptimizeAll;
        return;
    }
    uint32_t flags = 0;
    // Characters apply in order, so a later '0' or '1' overrides what came before: "js0c" gives
    // only OptimizeConstantIndex (0x10), "cj" gives 0x11, and "1j" keeps every bit.
    for (const char* character = text; *character != '\0'; character++) {
        switch (*character) {
        case '0':
            flags = 0;
            break;
        case '1':
        case '*':
            flags = OptimizeAll;
            break;
        case 'j':
            flags |= OptimizeJumps;
            break;
        case 's':
            flags |= OptimizeSetLocal;
            break;
        case 'i':
            flags |= OptimizeAddLocal;
            break;
        case 'n':
            flags |= OptimizeNegatedJump;
            break;
        case 'c':
            flags |= OptimizeConstantIndex;
            break;
        case 'd':
            flags |= OptimizeConstantCondition;
            break;
        default:
            break;
        }
    }
    // The flags are stored once, after the whole text is read.
    currentFlags = flags;
}

} // namespace Sprig
