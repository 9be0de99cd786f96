// Sprig::Opcode and Sprig::OpcodeList: a function's code while it is generated, as symbolic
// opcodes (line, opcode word, two operands, a text) and named labels in one linked list. The list
// is optimised by peephole passes (SprigOptimizer.cpp), its labels are resolved into relative jump
// fields, and it is packed into instruction words and line runs for the unit record.
#pragma once

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigUnitFormat.h"

#include "engine/foundation/PuxList.h"

#include <cstdint>
#include <vector>

class PuxString;

namespace Sprig {

class Function;

class Opcode : public CompileObject {
public:
    // Retains the text, which may be null.
    Opcode(int32_t line, uint32_t word, int32_t operand1, int32_t operand2, PuxString* text);
    ~Opcode() override;

    // Retains the new text and releases the old one.
    void setText(PuxString* newText);
    bool isLabel() const;
    // True for the opcodes that become instructions: neither a label nor OP_REMOVED.
    bool isInstruction() const;

    // Packs the opcode into one instruction word by the packing rule of its word; false for a
    // word the instruction set refuses.
    bool encode(uint32_t* packed) const;
    // One listing line through PuxLogInfo: "[%d] %s:" for a label, "[%d]   %s %d // %@" for
    // any other opcode ("[%d]   %s %d" without a text). The math codes print their own names.
    void print() const;

    int32_t line;
    // The opcode number in the low six bits, with modifier bits, a packed operator, or after
    // resolution the jump field; OP_LABEL for a label; MATH_ADD to MATH_IN for a math operation.
    uint32_t word;
    int32_t operand1;
    int32_t operand2;
    // Written by the numbering: an instruction's index plus 1; for a label, the index of the
    // instruction that follows it.
    int32_t position;
    // The label name of a label or a jump; for other opcodes a comment for the listing.
    PuxString* text;
};

} // namespace Sprig

// The nodes of an opcode list live as long as its opcodes: in the compile's region.
template <>
struct PuxListNodeStorage<Sprig::Opcode> {
    static void* allocate(std::size_t size) noexcept { return Sprig::allocateCompileMemory(size); }
    static void free(void* memory) noexcept { Sprig::freeCompileMemory(memory); }
};

namespace Sprig {

class OpcodeList : public CompileObject {
public:
    using Node = PuxList<Opcode*>::Node;

    // The function whose code this is (not retained); null for a list of its own.
    explicit OpcodeList(Function* function);

    // Appends a new opcode at the tail and returns it; missing operands are 0, the text may be
    // null. OP_PUSH_UPVAR, OP_PUSH_UPVARREF and OP_STORE_UPVAR mark the function as one that
    // uses upvalues.
    Opcode* emit(int32_t line, uint32_t word, PuxString* text);
    Opcode* emit(int32_t line, uint32_t word, int32_t operand1, PuxString* text);
    Opcode* emit(int32_t line, uint32_t word, int32_t operand1, int32_t operand2, PuxString* text);

    // The tail opcode or null; its word or 0.
    Opcode* last() const;
    uint32_t lastOpcode() const;
    // Removes the tail and releases it; nothing on an empty list.
    void removeLast();

    // The first opcode whose word is exactly OP_LABEL and whose text equals the name, or null.
    Opcode* findLabel(PuxString* name) const;

    // Numbers the list, then writes every jump's field from the position of its label: jumps,
    // OP_ITERATE and OP_ITERATEKV. A missing label is the compile error "Can't find label %@";
    // a jump too long for its 16-bit field is a compile error as well.
    void resolveJumps();

    // The passes that the process-wide optimise flags select (SprigOptimizeFlags.h);
    // optimize(flags) runs the passes of the given bits, in the order j, c, s, i, n. Run before resolveJumps:
    // the passes match whole opcode words, which resolution changes.
    void optimize();
    void optimize(uint32_t flags);

    // The listing, one line per opcode.
    void print() const;

    // Packs every instruction into code and collects the line runs: a run begins wherever the
    // line changes (labels count), labels and OP_REMOVED produce no word, and the run still open
    // at the end (the closing OP_RETURN) gets no record. A refused word is the compile error
    // "Writing unkown OPCODE: %d"; false then.
    bool assemble(std::vector<uint32_t>& code, std::vector<LineRun>& lineRuns) const;

    int32_t count() const { return opcodes.count(); }

    Function* function;
    PuxList<Opcode*> opcodes;

private:
    // Writes every opcode's position (see Opcode::position).
    void number();
    // Unlinks the node and releases its opcode; returns the node that followed it.
    Node* removeNode(Node* node);
    // Links the opcode (retained by the list) in front of the node; null appends.
    void insertBefore(Opcode* opcode, Node* before);

    void threadJumps();
    void removeJumpsToNextInstruction();
    void foldConstantIndexKeys();
    // Replaces each opcode of word `first` directly followed by one of word `second` with the
    // opcode that `combine` makes of the two (passes s and i).
    void combinePairs(uint32_t first, uint32_t second, Opcode* (*combine)(const Opcode&, const Opcode&));
    void negateJumps();
};

} // namespace Sprig
