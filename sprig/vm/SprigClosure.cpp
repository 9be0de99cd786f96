// Closures and activations: construction with inline or separate locals, marking for the
// collector, and the line record of the current instruction.
#include "sprig/vm/SprigClosure.h"

#include "sprig/vm/SprigTable.h"

namespace Sprig {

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
        const Value& slot = locals[i];
        if (slot.isObject()) queueForMarking(slot.object());
    }
    // The walk goes on past frames that are already marked: a frame marked for another reason
    // has not necessarily marked its own parents.
    if (prototype->usesUpvalues) {
        for (FunctionClosure* frame = parent; frame != nullptr; frame = frame->parent)
            queueForMarking(frame);
    }
}

FunctionClosure* FunctionClosure::newActivation() {
    auto* activation = new FunctionClosure(prototype, parent, thisTable);
    activation->isActivation = true;
    return activation;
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
