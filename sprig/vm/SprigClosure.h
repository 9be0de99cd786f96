// Sprig::FunctionClosure, the script function value (tag 519): a prototype paired with the frame it
// was created in (its parent, for upvalues) and its this-table. The same class is the activation
// (call frame) of every running call, holding the local slots and the instruction pointer. Small
// frames keep their locals inline; references between closures and tables are not counted.
#pragma once

#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

namespace Sprig {

class Table;

class FunctionClosure final : public RefCounted {
public:
    static constexpr int32_t InlineSlotCount = 10;
    // Frames with up to this many locals use the inline slots.
    static constexpr int32_t InlineLocalLimit = 9;

    // Registers the closure under the prototype's name text and retains the prototype; the
    // instruction pointer starts at the prototype's first instruction.
    FunctionClosure(FunctionProto* prototype, FunctionClosure* parent, Table* thisTable);
    // Frees a separate locals block and releases the prototype.
    ~FunctionClosure() override;

    int32_t typeTag() const override { return TypeClosure; }
    // The this-table, the saved scope table and the objects in the local slots, and, when the
    // prototype uses upvalues, every frame up the parent chain: an upvalue instruction may reach
    // any of them, also through parents whose own prototypes use no upvalues.
    void markReferences() override;

    // A new activation with the same prototype, parent and this-table (registered), its local
    // slots null. Activations given back with recycle are reused, so calls need not allocate.
    FunctionClosure* newActivation();
    // Gives back an activation whose call has returned and that nothing can reach any more: no
    // closure was created in it (captured is false) and no frame or thread names it. It leaves
    // the registry at once instead of waiting for the collector. Anything else is left alone.
    static void recycle(FunctionClosure* activation);
    // Frees the activations kept for reuse and gives back their prototypes; the machine calls it
    // when it drops its prototypes.
    static void releaseSpareActivations();
    // The line record of the prototype covering the instruction being executed, or null.
    const LineRecord* lineRecord() const;
    // Kept for the core upvalue-dump native; there is nothing to print.
    void dumpUpvalues() {}

    bool usesInlineSlots() const { return locals == inlineSlots; }

    // The activation in which the closure was created; null for top-level closures.
    FunctionClosure* parent;
    Value* locals;
    Value inlineSlots[InlineSlotCount] = {};
    int32_t localCount;
    Table* thisTable;
    // The scope table in force when the frame last stopped; null when none is saved.
    Table* savedScopeTable = nullptr;
    // 1 when the caller wants the result.
    uint8_t resultsWanted = 0;
    uint32_t* codeStart;
    // The next instruction to execute.
    uint32_t* instructionPointer;
    bool isActivation = false;
    // Set once a closure is created with this frame as its parent: upvalue instructions may then
    // reach its slots after its call has returned.
    bool captured = false;
    // Retained.
    FunctionProto* prototype;
};

} // namespace Sprig
