// The opcode list: emitting, the listing, numbering, label resolution into jump fields, and the
// packing into instruction words and line runs. The peephole passes are in SprigOptimizer.cpp.
#include "sprig/compiler/SprigOpcodeList.h"

#include "sprig/compiler/SprigBuilderLink.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigLabelIndex.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxValueHelpers.h"

namespace Sprig {

namespace {

// The opcodes whose word carries a jump field to a label.
bool hasJumpField(uint32_t word) {
    uint32_t opcode = Instruction::opcode(word);
    return opcode == OP_ITERATE || opcode == OP_ITERATEKV ||
           (opcode >= OP_JUMP && opcode <= OP_JUMP_TOPFALSE);
}

// Compares the whole word, so only an upvalue opcode that carries no modifier bits marks the
// function.
bool reachesUpvalues(uint32_t word) {
    return word == OP_PUSH_UPVAR || word == OP_PUSH_UPVARREF || word == OP_STORE_UPVAR;
}

} // namespace

Opcode::Opcode(int32_t line, uint32_t word, int32_t operand1, int32_t operand2, PuxString* text)
    : line(line), word(word), operand1(operand1), operand2(operand2), position(0), text(PuxRetain(text)) {}

Opcode::~Opcode() {
    PuxRelease(text);
}

void Opcode::setText(PuxString* newText) {
    PuxAssign(text, newText);
}

bool Opcode::isLabel() const {
    return word == OP_LABEL;
}

bool Opcode::isInstruction() const {
    return word != OP_LABEL && word != OP_REMOVED;
}

bool Opcode::encode(uint32_t* packed) const {
    return encodeInstruction(word, operand1, operand2, packed);
}

void Opcode::print() const {
    if (isLabel()) {
        PuxLogInfo("[%d] %s:", line, text != nullptr ? text->cString() : "");
        return;
    }
    // For a math word the low seven bits hold the math code (56 to 71 as emitted), which
    // mathCodeName names; any other word is named by its opcode bits.
    const char* name = packingRule(word) == PackingRule::Math
                           ? mathCodeName(static_cast<int32_t>(word & 0x7F))
                           : opcodeName(word);
    if (text != nullptr) {
        PuxLogInfo("[%d]   %s %d // %@", line, name, operand1, text);
    } else {
        PuxLogInfo("[%d]   %s %d", line, name, operand1);
    }
}

OpcodeList::OpcodeList(Function* function) : function(function) {}

Opcode* OpcodeList::emit(int32_t line, uint32_t word, PuxString* text) {
    return emit(line, word, 0, 0, text);
}

Opcode* OpcodeList::emit(int32_t line, uint32_t word, int32_t operand1, PuxString* text) {
    return emit(line, word, operand1, 0, text);
}

Opcode* OpcodeList::emit(int32_t line, uint32_t word, int32_t operand1, int32_t operand2, PuxString* text) {
    // The list retains the new opcode and the creation reference is dropped at once, so the list
    // alone keeps it; the returned pointer is usable only while the opcode stays in the list.
    Opcode* opcode = PuxNewKept<Opcode>(line, word, operand1, operand2, text);
    if (opcode == nullptr) PuxContainerOutOfMemory();
    opcodes.addObject(opcode);
    PuxRelease(opcode);
    if (function != nullptr && reachesUpvalues(word)) function->usesUpvalues = 1;
    return opcode;
}

Opcode* OpcodeList::last() const {
    return opcodes.tail != nullptr ? opcodes.tail->object : nullptr;
}

uint32_t OpcodeList::lastOpcode() const {
    Opcode* tail = last();
    return tail != nullptr ? tail->word : 0;
}

void OpcodeList::removeLast() {
    if (opcodes.tail != nullptr) removeNode(opcodes.tail);
}

Opcode* OpcodeList::findLabel(PuxString* name) const {
    // A linear scan from the head, so of two labels with the same name the earlier one is
    // returned.
    for (Opcode* opcode : opcodes) {
        if (opcode->isLabel() && PuxStringEqual(opcode->text, name)) return opcode;
    }
    return nullptr;
}

// Labels and OP_REMOVED take the running count without raising it. For A, L, B, with L a label,
// the positions are 1, 1, 2, and L's 1 is the index of B.
void OpcodeList::number() {
    int32_t counter = 0;
    for (Opcode* opcode : opcodes) {
        if (opcode->isInstruction()) counter++;
        opcode->position = counter;
    }
}

void OpcodeList::resolveJumps() {
    // Renumbered first because the passes rewrite position and remove opcodes without renumbering,
    // which would leave stale positions.
    number();
    LabelIndex labels(*this);
    for (Opcode* opcode : opcodes) {
        if (!hasJumpField(opcode->word)) continue;
        Opcode* label = labels.find(opcode->text);
        if (label == nullptr) {
            compileErrorFormat("Can't find label %@", opcode->text);
            // The scan continues so every bad jump is reported in one pass; such a jump keeps its
            // word without a field.
            continue;
        }
        // Counted from the instruction after the jump: 0 goes on with the next instruction.
        int32_t offset = label->position - opcode->position;
        // A jump at position 4 to a label at position 7 gives 3, skipping the instructions at
        // indices 4 to 6; a backward jump from position 10 to a label at 2 gives -8.
        if (!Instruction::jumpOffsetFits(offset)) {
            compileErrorFormat("Jump to label %@ is too long: %d instructions", opcode->text, offset);
            continue;
        }
        // The field is OR-ed into the word, which is why the peephole passes, matching whole
        // words, must run before this.
        opcode->word |= Instruction::jumpField(offset);
    }
}

void OpcodeList::print() const {
    for (Opcode* opcode : opcodes)
        opcode->print();
}

bool OpcodeList::assemble(std::vector<uint32_t>& code, std::vector<LineRun>& lineRuns) const {
    int32_t counter = 0;
    bool runOpen = false;
    LineRun run{0, 0, 0};
    for (Opcode* opcode : opcodes) {
        // Labels reach this check before the skip below, so a label on a new line that no
        // instruction on that line follows leaves a run whose end equals its start.
        if (!runOpen || opcode->line != run.line) {
            if (runOpen) {
                run.end = counter;
                lineRuns.push_back(run);
            }
            run = LineRun{opcode->line, counter, 0};
            runOpen = true;
        }
        if (!opcode->isInstruction()) continue;
        uint32_t packed = 0;
        if (!opcode->encode(&packed)) {
            compileErrorFormat("Writing unkown OPCODE: %d", static_cast<int32_t>(opcode->word));
            // Stops at the first refused word, leaving the words packed so far in code.
            return false;
        }
        code.push_back(packed);
        counter++;
    }
    return true;
}

OpcodeList::Node* OpcodeList::removeNode(Node* node) {
    Node* next = node->next;
    // A node without a predecessor is the head and one without a successor the tail, so both ends
    // are patched.
    if (node->previous != nullptr) {
        node->previous->next = next;
    } else {
        opcodes.head = next;
    }
    if (next != nullptr) {
        next->previous = node->previous;
    } else {
        opcodes.tail = node->previous;
    }
    opcodes.elementCount--;
    Opcode* opcode = node->object;
    PuxList<Opcode*>::freeNode(node);
    // Released after the node is freed; a caller that still needs the opcode must hold its own
    // reference.
    PuxRelease(opcode);
    return next;
}

void OpcodeList::insertBefore(Opcode* opcode, Node* before) {
    opcodes.insertObjectBefore(opcode, before);
}

} // namespace Sprig
