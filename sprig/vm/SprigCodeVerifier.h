// The check a prototype's code passes before it may run: every constant index, local slot and
// jump target in range, no path that runs off the end of the code, and a stack that never drops
// below the frame's start. The interpreter trusts verified code and addresses constants, locals
// and its stack without checks.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

namespace Sprig {

class FunctionProto;

// More than this many values held by one frame is damage: the stack has 256 slots.
constexpr int32_t VerifiedDepthLimit = 4096;

// Verifies the prototype's parameter data and code. On success stores the largest number of
// values a frame of it holds on the stack in maxStackDepth and the instructions jumps land on in
// jumpTargets, sets usesUpvalues when the code reaches upvalues, and returns true; on failure
// leaves
// maxStackDepth at -1, stores a short reason (a static text) when asked, and returns false.
// A prototype that is already verified passes at once.
bool verifyPrototypeCode(FunctionProto* prototype, const char** reason = nullptr);

// The element count OP_NEW_ARRAY takes from its constant: an int, a float truncated, else 0.
int32_t newArrayCount(const Value& constant);

} // namespace Sprig
