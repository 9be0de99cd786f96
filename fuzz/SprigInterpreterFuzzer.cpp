// Fuzzes code verification and the instruction loop: the input is a function (its local count
// and its code words) over a fixed constant pool; code that passes verification runs on a VM whose
// root table holds a table, an array, a string and a point and a few natives. Only code without
// backward jumps runs, and no closure can be made (no prototype is registered), so every run ends;
// other verified code only has its decoded records made.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigCodeVerifier.h"
#include "sprig/vm/SprigDecodedCode.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxAutoreleasePool.h"

#include <cstdlib>
#include <cstring>

using namespace Sprig;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool jumpsBackward(uint32_t word) {
    switch (Instruction::opcode(word)) {
    case OP_JUMP:
    case OP_JUMP_TRUE:
    case OP_JUMP_FALSE:
    case OP_JUMP_TOPTRUE:
    case OP_JUMP_TOPFALSE:
    case OP_ITERATE:
    case OP_ITERATEKV:
        return Instruction::jumpOffset(word) < 0;
    default:
        return false;
    }
}

void setGlobal(Table* root, const char* name, Value value) {
    tableSetField(root, name, &value);
}

void makeWorld(SprigVM* vm) {
    vm->createRootTable();
    vm->setErrorCallback([](Thread*, const char*, const char*, int32_t) {});
    vm->registerNative("wait", 0, 1, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr ? (thread->suspend(), 0) : 0;
    });
    vm->registerNative("flood", 0, 2, [](Thread* thread, int32_t) -> int32_t {
        if (thread == nullptr) return 0;
        for (int32_t i = 0; i < 300; i++)
            thread->pushInt(i);
        return 1;
    });
    vm->registerNative("first", 1, 3, [](Thread* thread, int32_t count) -> int32_t {
        if (thread == nullptr) return 0;
        Value value;
        thread->copyAt(-count, &value);
        return thread->pushValue(value) ? 1 : 0;
    });
    auto* array = new Array(3);
    *array->at(0) = Value::makeInt(1);
    makeStringValue(array->at(1), "a");
    auto* table = new Table();
    Value one = Value::makeInt(1);
    tableSetField(table, "a", &one);
    setGlobal(table, "x", Value::makeArray(array));
    setGlobal(vm->root, "t", Value::makeTable(table));
    setGlobal(vm->root, "arr", Value::makeArray(array));
    Value text;
    makeStringValue(&text, "Az");
    setGlobal(vm->root, "s", text);
    setGlobal(vm->root, "p", Value::makePoint(1.0f, 2.0f));
}

void addConstants(FunctionProto* prototype) {
    const int32_t ints[] = {0, 1, -1, 3, 129};
    for (int32_t number : ints)
        prototype->constants.push_back(Value::makeInt(number));
    prototype->constants.push_back(Value::makeFloat(1.5f));
    const char* texts[] = {"a", "x", "t", "arr", "s", "p", "wait", "flood", "first", "y", "_tostring"};
    for (const char* text : texts) {
        Value value;
        makeStringValue(&value, text);
        RefCounted::retain(value.string());
        prototype->constants.push_back(value);
    }
    prototype->constantCount = static_cast<int32_t>(prototype->constants.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::AreTaken);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 4 * 4096 + 1) return 0;
    PuxAutoreleaseScope scope;
    auto* vm = PuxNewKept<SprigVM>();
    makeWorld(vm);

    auto* prototype = PuxNewKept<FunctionProto>(vm);
    prototype->localCount = 1 + bytes[0] % 16;
    prototype->name = internString("fuzzed");
    prototype->source = internString("fuzz.sp");
    RefCounted::retain(prototype->name);
    RefCounted::retain(prototype->source);
    addConstants(prototype);
    size_t words = (size - 1) / 4;
    prototype->code.resize(words);
    if (words > 0) std::memcpy(prototype->code.data(), bytes + 1, words * 4);
    prototype->lineRecords = {LineRecord{1, 0, static_cast<int32_t>(words), "fuzz.sp", "fuzzed"}};
    prototype->lineCount = 1;

    const bool verified = verifyPrototypeCode(prototype);
    bool runs = verified;
    if (runs) {
        check(prototype->maxStackDepth >= 1 && prototype->maxStackDepth <= VerifiedDepthLimit);
        for (uint32_t word : prototype->code)
            runs = runs && !jumpsBackward(word);
    }
    // Code that may loop does not run, but its records are made all the same: decoding any
    // verified code must end.
    if (verified && !runs) {
        decodeCode(prototype);
        check(prototype->records.size() == prototype->code.size());
    }
    if (runs) {
        auto* thread = PuxNewKept<Thread>(vm);
        auto* closure = new FunctionClosure(prototype, nullptr, vm->root);
        int32_t result = thread->call(vm->root, closure, 0, 1);
        for (int32_t resumes = 0; result == ThreadYielded && resumes < 8; resumes++)
            result = thread->run(0);
        check(thread->depth() >= 0 && thread->depth() <= Thread::StackSize);
        check(thread->frameCount >= 0 && thread->frameCount <= Thread::FrameCapacity);
        vm->clearLastError();
        PuxRelease(thread);
    }
    PuxRelease(prototype);
    PuxRelease(vm);
    return 0;
}
