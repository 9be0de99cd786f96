// Fuzzes the standard natives of the maths, conversion, string, format, array and preference
// families with every kind of value a script can make: the input is a run of calls, each a byte
// that picks the native, one for the argument count and then the arguments, each a kind byte and
// its bytes (null, integers, floats with every bit pattern, strings, points, nested arrays and
// tables, script functions, the result of an earlier call, the array the functions change, a
// native pointer). Calls go through the interpreter's native entry, so the counts and the stack
// are kept as a script's call keeps them; errors are reported and cleared. Every call must leave
// its one result in place of its arguments, or fail, and the heap must survive a collection at
// the end.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

constexpr size_t MaxInputSize = 4096;
constexpr size_t MaxCalls = 64;
constexpr int32_t MaxExtraArguments = 4;
constexpr int32_t MaxNesting = 3;

// Of the service natives, those that write files or read them by name are left out: the file
// readers have targets of their own, as have the regular-expression natives, and the motor
// native needs the scene.
constexpr const char* LeftOut[] = {"appendfile",   "assetexists", "loadtsv", "loadtsvtable",
                                   "loadtsvarray", "loadarray",   "loadjson"};

// The functions that the inputs hand to the natives: callbacks of every arity, one that fails,
// one that tries to suspend, and two that change the shared array while a native walks it (the
// one that grows it stops at a size, or a walk over it would never end, as the script asks).
constexpr char FunctionsScript[] = R"(
shared <- [3, "b", 1.5, null, [1], {a = 1}]
return [
    @(i, e) { return i % 2 },
    @(e) { return e },
    @(a, b) { return a < b },
    @(i, e) { return nothing.here },
    @(i, e) { suspendthread() },
    @(i, e) { arrayremovelast(shared); return e },
    @(i, e) { if (arraycount(shared) < 64) arrayappend(shared, i); return shared },
    @(a, b, c) { return [a, b, c] }
]
)";

void check(bool condition) {
    if (!condition) std::abort();
}

class ScriptErrors : public CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char*, int32_t line) override {
        std::fprintf(stderr, "the functions script does not compile: line %d: %s\n", line, message);
        std::abort();
    }
};

std::vector<std::string>& fuzzedNatives() {
    static std::vector<std::string> names;
    return names;
}

// What the arguments are made of: the VM, the functions, the shared array and the results so far.
struct World {
    SprigVM* vm;
    Thread* thread;
    Array* functions;
    Array* shared;
    std::vector<Value> results;
};

Value stringValue(const std::string& bytes) {
    // Script strings end at their first NUL.
    const std::string text(bytes.c_str());
    return Value::makeString(internString(text.data(), int32_t(text.size())));
}

Value makeArgument(FuzzSupport::ByteReader& input, World& world, int32_t depth) {
    switch (input.byte() % 13) {
    case 0:
        return Value::makeNull();
    case 1:
        return Value::makeInt(input.word());
    case 2:
        return Value::makeInt(int8_t(input.byte()));
    case 3:
        return Value::makeFloat(input.real());
    case 4:
        return Value::makeFloat(float(int8_t(input.byte())) / 4);
    case 5:
        return stringValue(input.text(256));
    case 6:
        return Value::makePoint(float(int8_t(input.byte())), input.real());
    case 7: {
        const int32_t count = depth < MaxNesting ? input.byte() % 9 : 0;
        Array* array = newArray(0);
        for (int32_t i = 0; i < count; i++) {
            const Value element = makeArgument(input, world, depth + 1);
            array->append(&element);
        }
        return Value::makeArray(array);
    }
    case 8: {
        const int32_t count = depth < MaxNesting ? input.byte() % 5 : 0;
        Table* table = newTable();
        for (int32_t i = 0; i < count; i++) {
            const std::string name = input.text(256);
            const Value field = makeArgument(input, world, depth + 1);
            tableSetField(table, std::string(name.c_str()).c_str(), &field);
        }
        return Value::makeTable(table);
    }
    case 9: {
        const Value* function = world.functions->at(input.byte() % world.functions->count);
        return function != nullptr ? *function : Value::makeNull();
    }
    case 10: {
        const uint8_t index = input.byte();
        return world.results.empty() ? Value::makeNull() : world.results[index % world.results.size()];
    }
    case 11:
        return Value::makeArray(world.shared);
    default:
        return Value::makePointer(newNativePtr(input.byte() % 2 == 0 ? nullptr : PuxNew<PuxString>("held")));
    }
}

// Compiles the functions script and runs it: the array of functions it returns.
Array* makeFunctions(SprigVM* vm) {
    ScriptErrors errors;
    auto* compiler = PuxNew<Compiler>(&errors, nullptr, nullptr);
    compiler->setStages(parserStages());
    PuxData* unit = compiler->compile(FunctionsScript, "functions.sprig", 1);
    FunctionProto* root = unit != nullptr ? vm->loadUnit(unit) : nullptr;
    check(root != nullptr);
    Value result = Value::makeNull();
    Thread* thread = vm->runPrototype(root, &result, false);
    check(thread == nullptr && result.type == TypeArray);
    return result.array();
}

void call(FuzzSupport::ByteReader& input, World& world) {
    const std::string& name = fuzzedNatives()[input.byte() % fuzzedNatives().size()];
    const int32_t index = world.vm->nativeIndex(name.c_str());
    const NativeFunction* native = world.vm->nativeAt(index);
    check(native != nullptr);
    // Mostly a count the native takes; now and then one too many, which must be refused.
    const int32_t choice = input.byte();
    const int32_t span = std::min(native->maximumArguments - native->minimumArguments, MaxExtraArguments);
    const int32_t count =
        choice == 255 ? native->maximumArguments + 1 : native->minimumArguments + choice % (span + 1);

    Thread* thread = world.thread;
    const int32_t depth = thread->depth();
    for (int32_t i = 0; i < count; i++)
        check(thread->pushValue(makeArgument(input, world, 0)));
    const int32_t outcome = thread->callNative(index, count, true);
    check(outcome <= 0);
    if (outcome == 0) {
        // The arguments are replaced by exactly one result.
        check(thread->depth() == depth + 1);
        Value result;
        thread->pop(&result);
        world.results.push_back(result);
    } else {
        // An error stops the thread, which a script would not run on: a refused count leaves
        // the arguments, which are dropped here so that the next call starts where this one did.
        check(thread->depth() == depth || thread->depth() == depth + count);
        thread->popN(thread->depth() - depth);
    }
    world.vm->clearLastError();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::AreTaken);
    for (std::span<const StandardNative> family :
         {mathNatives(), stringNatives(), formatNatives(), arrayNatives(), serviceNatives()}) {
        for (const StandardNative& native : family) {
            bool leftOut = false;
            for (const char* name : LeftOut)
                leftOut = leftOut || std::strcmp(native.name, name) == 0;
            if (!leftOut) fuzzedNatives().push_back(native.name);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > MaxInputSize) return 0;
    // The preference natives write to the process's stores: each input starts from empty ones.
    PuxPublicPreferences()->reset();
    PuxPrivatePreferences()->reset();

    PuxAutoreleaseScope scope;
    auto* vm = PuxNewKept<SprigVM>();
    vm->createRootTable();
    vm->registerStandardNatives();
    vm->setErrorCallback([](Thread*, const char*, const char*, int32_t) {});
    vm->setPrintCallback([](const char*) {});
    Array* functions = makeFunctions(vm);
    Value shared;
    tableField(&shared, vm->root, stringValue("shared"));
    check(shared.type == TypeArray);

    World world{vm, newThread(), functions, shared.array(), {}};
    // The functions stay reachable for the collection at the end.
    const Value functionsValue = Value::makeArray(functions);
    check(world.thread->pushValue(functionsValue));

    FuzzSupport::ByteReader input(bytes, size);
    for (size_t calls = 0; calls < MaxCalls && !input.done(); calls++)
        call(input, world);

    Thread* threads[] = {world.thread};
    collectGarbage(vm, threads, 1);
    vm->clearLastError();
    PuxRelease(world.thread);
    PuxRelease(vm);
    return 0;
}
