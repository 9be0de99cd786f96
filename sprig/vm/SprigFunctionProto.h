// Sprig::FunctionProto, a loaded script function: the immutable prototype the unit loader builds
// from one compiled-function record (code words, constants, parameter data, line records), shared
// by every closure and call of the function. An engine object, counted with PuxRetain/PuxRelease.
#pragma once

#include "sprig/vm/SprigDecodedCode.h"
#include "sprig/vm/SprigValue.h"

#include "engine/foundation/PuxObject.h"

#include <cstdint>
#include <vector>

class PuxString;

namespace Sprig {

class SprigVM;
class String;

// The source line of a run of instructions [first, end]; end is the index after the run's last
// instruction. The texts belong to the prototype's interned source and name strings.
struct LineRecord {
    int32_t line;
    int32_t first;
    int32_t end;
    const char* source;
    const char* functionName;
};

class FunctionProto : public PuxObject {
public:
    // An empty prototype owned by the machine that loads it (not retained).
    explicit FunctionProto(SprigVM* vm);
    // Releases the guid and the counted references of source, name and string constants.
    ~FunctionProto() override;

    // The function name's text, "(null)" when the prototype has none.
    const char* nameText() const;

    SprigVM* vm;
    // Counted references (Sprig::RefCounted::retain) on interned script strings.
    String* source = nullptr;
    String* name = nullptr;
    // Parameters after "this", how many of them (the last ones) have defaults, and the local
    // slots a frame needs ("this", the parameters and every other local).
    int32_t parameterCount = 0;
    int32_t defaultCount = 0;
    int32_t localCount = 0;
    int32_t constantCount = 0;
    // Per defaulted parameter the constant index of its default, -1 for null.
    std::vector<int32_t> defaultIndices;
    uint8_t usesUpvalues = 0;
    // Ints, floats and interned strings, each string counted once.
    std::vector<Value> constants;
    // The instruction words; changed after loading only by the native-call patching.
    std::vector<uint32_t> code;
    // At least one record is always present; only the first lineCount are valid.
    std::vector<LineRecord> lineRecords;
    int32_t lineCount = 0;
    // The identity the machine registers the prototype under; retained.
    PuxString* guid = nullptr;
    // The most values a frame of the function ever holds on the thread's stack, set when the
    // code passes verification (SprigCodeVerifier.h); -1 while it has not been verified.
    int32_t maxStackDepth = -1;
    // Per code word, whether some jump lands on it; set with maxStackDepth. A call that is a jump
    // target is never bound to its native, since the path that jumps there did not push the
    // callee by name.
    std::vector<bool> jumpTargets;
    // One decoded record per code word (SprigDecodedCode.h), made when a frame of the function
    // first runs; empty until then.
    std::vector<DecodedRecord> records;
};

} // namespace Sprig
