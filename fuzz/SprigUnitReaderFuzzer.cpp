// Fuzzes the compiled-unit reader with arbitrary units: reads record after record into prototypes,
// checks that every accepted prototype describes a frame the interpreter can run, asks closures
// over it for line records, and writes it back with the unit writer to read the same fields again.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigUnitReader.h"

#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Sprig;

namespace {

// Every failed expectation aborts, which the fuzzer reports as a crash for that input.
void check(bool condition) {
    if (!condition) std::abort();
}

// Checks the frame rules an accepted prototype must keep. It needs a guid, name and source, and
// one local slot per parameter plus one more, so two parameters need at least three locals. It may
// have no more defaults than parameters, and one index per default, each either -1 or a valid
// constant slot. It also needs code, line records, and a line count within the records held.
void checkRunnable(const FunctionProto* prototype) {
    check(prototype->guid != nullptr && prototype->name != nullptr && prototype->source != nullptr);
    check(prototype->localCount >= prototype->parameterCount + 1);
    check(prototype->defaultCount <= prototype->parameterCount);
    check(static_cast<int32_t>(prototype->defaultIndices.size()) == prototype->defaultCount);
    check(static_cast<int32_t>(prototype->constants.size()) == prototype->constantCount);
    for (int32_t index : prototype->defaultIndices)
        check(index == -1 || (index >= 0 && index < prototype->constantCount));
    check(!prototype->code.empty());
    check(!prototype->lineRecords.empty());
    check(static_cast<size_t>(prototype->lineCount) <= prototype->lineRecords.size());
}

// Moves a fresh activation's instruction pointer over every code position, including the one just
// past the last word. For three words that is positions 0 to 3. Any record found must cover the
// position, with both first and end included.
void askLineRecords(FunctionProto* prototype) {
    auto* closure = new FunctionClosure(prototype, nullptr, nullptr);
    FunctionClosure* activation = closure->newActivation();
    for (size_t i = 0; i <= prototype->code.size(); i++) {
        activation->instructionPointer = activation->codeStart + i;
        const LineRecord* record = activation->lineRecord();
        if (record != nullptr)
            check(record->first <= static_cast<int32_t>(i) && static_cast<int32_t>(i) <= record->end);
    }
    RefCounted::destroy(activation);
    RefCounted::destroy(closure);
}

// Writes the prototype as a record and reads it back: the same counts, constants and code.
void checkRoundTrip(const FunctionProto* prototype) {
    // Rebuilds the constants in the writer's form. Ints and floats keep their values, and any
    // other type is written as a string constant made from its text.
    std::vector<UnitConstant> constants;
    for (const Value& constant : prototype->constants) {
        if (constant.type == TypeInt) {
            constants.push_back({ConstantInt, constant.intValue(), 0, nullptr, -1});
        } else if (constant.type == TypeFloat) {
            constants.push_back({ConstantFloat, 0, constant.floatValue(), nullptr, -1});
        } else {
            constants.push_back({ConstantString, 0, 0, valueText(constant), -1});
        }
    }
    // Only the first lineCount records become runs, so records held beyond that count are not
    // written.
    std::vector<LineRun> runs;
    for (int32_t i = 0; i < prototype->lineCount; i++) {
        const LineRecord& record = prototype->lineRecords[static_cast<size_t>(i)];
        runs.push_back({record.line, record.first, record.end});
    }
    // usesUpvalues is narrowed to a bool here, which is why the copy's flag is later compared with
    // 0 or 1 rather than the original value.
    FunctionRecord record{prototype->guid->text,     prototype->name->text,
                          prototype->source->text,   prototype->parameterCount,
                          prototype->localCount,     prototype->usesUpvalues != 0,
                          prototype->defaultIndices, constants,
                          prototype->code,           runs};
    // A source text with a separator after its first byte loses its directory part when written.
    const String* source = prototype->source;
    // For example, "a/b.sprig" has a slash at index 1 and skips the round trip, while "/b.sprig",
    // whose only separator is first, is still written.
    if (source->length > 1 && std::strpbrk(source->text + 1, "/\\") != nullptr) return;
    PuxData* unit = makeUnitBuffer();
    // Without a buffer the round trip is skipped rather than counted as a failure.
    if (unit == nullptr) return;
    check(writeFunctionRecord(record, unit).status == RecordWriteStatus::Written);

    auto* copy = PuxNewKept<FunctionProto>(nullptr);
    // The written unit holds just this one record, so reading it must end with UnitRecordLast.
    check(readFunctionRecord(copy, unit, nullptr) == UnitRecordLast);
    check(std::strcmp(copy->guid->text, prototype->guid->text) == 0);
    // Name and source are compared as pointers, so both reads must intern into the one current
    // string table set up by the entry point. The guid is compared by its text.
    check(copy->name == prototype->name && copy->source == prototype->source);
    check(copy->parameterCount == prototype->parameterCount && copy->localCount == prototype->localCount);
    check(copy->usesUpvalues == (prototype->usesUpvalues != 0 ? 1 : 0));
    check(copy->defaultIndices == prototype->defaultIndices && copy->code == prototype->code);
    check(copy->lineCount == prototype->lineCount);
    for (size_t i = 0; i < copy->constants.size(); i++) {
        check(copy->constants[i].type == prototype->constants[i].type);
        check(copy->constants[i].payload == prototype->constants[i].payload);
    }
    PuxRelease(copy);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // Larger inputs are skipped, so the size cast to uint32_t below keeps its value.
    if (size > 0x7FFFFFFF) return 0;
    PuxAutoreleaseScope scope;
    // Live objects are reset so the external count checked at the end covers this input alone.
    resetLiveObjects();
    // Each input interns into a table of its own, made current before any record is read and
    // deleted only after every prototype is released.
    auto* strings = new StringTable;
    setCurrentStringTable(strings);

    std::vector<FunctionProto*> prototypes;
    uint32_t position = 0;
    // Reads record after record until one is refused or the last is taken. A refused record must
    // leave the position where it was, and an accepted one must move it forward but not past the
    // input.
    for (;;) {
        auto* prototype = PuxNewKept<FunctionProto>(nullptr);
        uint32_t before = position;
        int32_t result = readFunctionRecord(prototype, bytes, static_cast<uint32_t>(size), &position);
        if (result == UnitRecordBad) {
            check(position == before);
            PuxRelease(prototype);
            break;
        }
        check(position > before && position <= size);
        // The last record is exactly the one ending at the input's end. In a 40-byte input, a
        // record ending at 40 must be reported last, and one ending at 25 must not.
        check((result == UnitRecordLast) == (position == size));
        checkRunnable(prototype);
        askLineRecords(prototype);
        checkRoundTrip(prototype);
        prototypes.push_back(prototype);
        if (result == UnitRecordLast) break;
    }
    // Prototypes are kept until the loop ends and are all released before the external object
    // count must reach zero.
    for (FunctionProto* prototype : prototypes)
        PuxRelease(prototype);
    check(externalObjectCount() == 0);

    // The table is cleared as current before it is deleted, so nothing is left pointing at it.
    setCurrentStringTable(nullptr);
    delete strings;
    resetLiveObjects();
    return 0;
}
