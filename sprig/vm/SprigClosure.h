// Sprig::FunctionClosure, the script function value (tag 519): a prototype paired with the frame it
// was created in (its parent, for upvalues) and its this-table. The same class is the activation
// (call frame) of every running call, holding the local slots and the instruction pointer. Small
// frames keep their locals inline; references between closures and tables are not counted.
#pragma once

#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigValue.h"

#include <cstddef>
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
    // The common case of newActivation for a call that fills every slot it uses itself: one of
    // the two spares given back last, when it belongs to this closure's prototype, its slots are inline
    // and the registry has a free slot. It is registered and its fields are set as newActivation
    // sets them, except the local slots: the caller writes the first localCount and clears the
    // rest up to the old localCount. Null, changing nothing, in every other case.
    [[gnu::always_inline]] inline FunctionClosure* takeOwnSpare();
    // Gives back an activation whose call has returned and that nothing can reach any more: no
    // closure was created in it (captured is false) and no frame or thread names it. It leaves
    // the registry at once instead of waiting for the collector. Anything else is left alone.
    static void recycle(FunctionClosure* activation);
    // recycle with its common case inline: an activation with inline slots that nothing
    // captured or holds, registered, while the spares have room.
    [[gnu::always_inline]] static inline void recycleReturned(FunctionClosure* activation);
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

namespace closure_detail {
// Activations given back by recycle, out of the registry, most recent last (see SprigClosure.cpp).
constexpr size_t SpareActivationLimit = 256;
extern FunctionClosure* spareActivations[SpareActivationLimit];
extern size_t spareCount;
} // namespace closure_detail

inline FunctionClosure* FunctionClosure::takeOwnSpare() {
    const size_t count = closure_detail::spareCount;
    if (count == 0 || prototype->localCount > InlineLocalLimit ||
        registry_detail::liveCount >= registry_detail::capacity) [[unlikely]]
        return nullptr;
    FunctionClosure** spares = closure_detail::spareActivations;
    FunctionClosure* activation = spares[count - 1];
    if (activation->prototype != prototype) {
        // Calls of two functions in turn find theirs just below the other's, as newActivation
        // finds it.
        if (count < 2 || spares[count - 2]->prototype != prototype) return nullptr;
        activation = spares[count - 2];
        spares[count - 2] = spares[count - 1];
    }
    closure_detail::spareCount = count - 1;
    activation->parent = parent;
    activation->thisTable = thisTable;
    activation->savedScopeTable = nullptr;
    activation->codeStart = prototype->code.data();
    activation->instructionPointer = activation->codeStart;
    registerReserved(activation, nullptr);
    return activation;
}

inline void FunctionClosure::recycleReturned(FunctionClosure* activation) {
    if (!activation->isActivation || activation->captured || activation->externalRefs != 0 ||
        activation->registryIndex < 0 || !activation->usesInlineSlots() ||
        closure_detail::spareCount >= closure_detail::SpareActivationLimit) [[unlikely]] {
        recycle(activation);
        return;
    }
    unregisterUnreferenced(activation);
    activation->parent = nullptr;
    activation->thisTable = nullptr;
    closure_detail::spareActivations[closure_detail::spareCount++] = activation;
}

} // namespace Sprig
