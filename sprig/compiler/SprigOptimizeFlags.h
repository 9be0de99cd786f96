// The process-wide optimise flags of the Sprig compiler: one bit per peephole pass of the opcode
// lists, plus the bit that lets if statements with a constant condition emit only the branch
// taken. The game sets them from its "sprigOptimize" preference when it registers its natives.
#pragma once

#include <cstdint>

namespace Sprig {

enum OptimizeFlag : uint32_t {
    OptimizeJumps = 0x01,             // 'j': jump threading, jumps to the next instruction removed
    OptimizeSetLocal = 0x02,          // 's': constant push and local store become OP_SET_LOCAL
    OptimizeAddLocal = 0x04,          // 'i': local reference and increment become OP_ADD_LOCAL
    OptimizeNegatedJump = 0x08,       // 'n': OP_UNOT and a conditional jump become the opposite jump
    OptimizeConstantIndex = 0x10,     // 'c': constant push and OP_INDEX become a constant-key index
    OptimizeConstantCondition = 0x20, // 'd': constant if conditions emit only the branch taken
    OptimizeAll = 0xFFFFFFFF,
};

// The current flags; every bit until they are first set.
uint32_t optimizeFlags();

// Sets the flags from the preference text, read character by character: "0" clears every bit,
// "1" or "*" sets every bit, each of the letters j, s, i, n, c and d adds its bit, and any other
// character is ignored, so an empty text gives 0. A null text (no preference) sets every bit.
void setOptimizeFlagsFromText(const char* text);

} // namespace Sprig
