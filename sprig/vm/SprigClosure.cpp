// Closures and activations: construction with inline or separate locals, marking for the
// collector, and the line record of the current instruction.
#include "sprig/vm/SprigClosure.h"

#include "sprig/vm/SprigTable.h"

#include <algorithm>

namespace Sprig {

// Activations given back by recycle, out of the registry. Each keeps its prototype's reference,
// so that the calls of one function, which take the same spares again and again, need not count
// it. A call takes one from here before it allocates. A fixed array, so that giving an activation
// back never allocates; as a static it stays a root for leak checks, so spares still kept when
// the process ends count as reachable.
namespace closure_detail {
FunctionClosure* spareActivations[SpareActivationLimit];
size_t spareCount = 0;
} // namespace closure_detail

namespace {

using closure_detail::SpareActivationLimit;
using closure_detail::spareActivations;
using closure_detail::spareCount;

// How many of the most recent spares a call looks through for one of its own prototype: calls
// of two or three functions in turn then find theirs.
constexpr size_t SpareSearchDepth = 4;
// While fewer spares than this are kept, a call that finds none of its own prototype allocates
// instead of taking another function's: functions called in turn then soon each have their own,
// and a call changes no prototype's count.
constexpr size_t SpareStealThreshold = 8;

} // namespace

FunctionClosure::FunctionClosure(FunctionProto* prototype, FunctionClosure* parent, Table* thisTable)
    : parent(parent), locals(inlineSlots), localCount(prototype->localCount), thisTable(thisTable),
      codeStart(prototype->code.data()), instructionPointer(prototype->code.data()), prototype(prototype) {
    if (localCount > InlineLocalLimit) locals = new Value[static_cast<size_t>(localCount)]();
    PuxRetain(prototype);
    registerObject(this, prototype->nameText());
}

FunctionClosure::~FunctionClosure() {
    if (!usesInlineSlots()) delete[] locals;
    PuxRelease(prototype);
}

void FunctionClosure::markReferences() {
    queueForMarking(thisTable);
    queueForMarking(savedScopeTable);
    int32_t slotCount = usesInlineSlots() ? InlineSlotCount : localCount;
    for (int32_t i = 0; i < slotCount; i++) {
        queueValueForMarking(locals[i]);
    }
    // The walk goes on past frames that are already marked: a frame marked for another reason
    // has not necessarily marked its own parents.
    if (prototype->usesUpvalues) {
        for (FunctionClosure* frame = parent; frame != nullptr; frame = frame->parent)
            queueForMarking(frame);
    }
}

FunctionClosure* FunctionClosure::newActivation() {
    FunctionClosure* activation = nullptr;
    const int32_t slotCount = prototype->localCount;
    const size_t count = spareCount;
    if (slotCount <= InlineLocalLimit && count > 0) {
        FunctionClosure** spares = spareActivations;
        if (spares[count - 1]->prototype == prototype) {
            activation = spares[count - 1];
        } else {
            for (size_t i = count - 1; i > 0 && i + SpareSearchDepth > count; i--) {
                if (spares[i - 1]->prototype == prototype) {
                    std::swap(spares[i - 1], spares[count - 1]);
                    activation = spares[count - 1];
                    break;
                }
            }
            if (activation == nullptr && count >= SpareStealThreshold) activation = spares[count - 1];
        }
    }
    if (activation == nullptr) [[unlikely]] {
        activation = new FunctionClosure(prototype, parent, thisTable);
        activation->isActivation = true;
        return activation;
    }
    // The spare is taken only once it is sure to be registered.
    reserveRegistrySlot();
    spareCount = count - 1;
    // Code writes no inline slot past its frame's locals, so only the slots the last call used
    // and the slots this call will use need clearing.
    const int32_t usedCount = std::max(slotCount, activation->localCount);
    for (int32_t i = 0; i < usedCount; i++)
        activation->inlineSlots[i] = Value::makeNull();
    activation->parent = parent;
    activation->localCount = slotCount;
    activation->thisTable = thisTable;
    activation->savedScopeTable = nullptr;
    activation->resultsWanted = 0;
    activation->codeStart = prototype->code.data();
    activation->instructionPointer = activation->codeStart;
    const char* name = nullptr;
    if (activation->prototype != prototype) [[unlikely]] {
        PuxAssign(activation->prototype, prototype);
        name = prototype->nameText();
    }
    registerReserved(activation, name);
    return activation;
}

void FunctionClosure::recycle(FunctionClosure* activation) {
    if (activation == nullptr || !activation->isActivation || activation->captured ||
        activation->externalRefs != 0 || !activation->isRegistered())
        return;
    if (!activation->usesInlineSlots() || spareCount >= SpareActivationLimit) [[unlikely]] {
        destroy(activation);
        return;
    }
    unregisterUnreferenced(activation);
    activation->parent = nullptr;
    activation->thisTable = nullptr;
    spareActivations[spareCount++] = activation;
}

void FunctionClosure::releaseSpareActivations() {
    for (size_t i = 0; i < spareCount; i++) {
        delete spareActivations[i];
        spareActivations[i] = nullptr;
    }
    spareCount = 0;
}

const LineRecord* FunctionClosure::lineRecord() const {
    auto executed = static_cast<int64_t>(instructionPointer - codeStart);
    for (int32_t i = 0; i < prototype->lineCount; i++) {
        const LineRecord& record = prototype->lineRecords[static_cast<size_t>(i)];
        if (record.first <= executed && executed <= record.end) return &record;
    }
    return nullptr;
}

} // namespace Sprig
