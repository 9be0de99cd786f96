// The peephole passes over an opcode list, each matching whole opcode words before the labels are
// resolved: jump threading and removal of jumps to the next instruction (j), constant index keys
// (c), constant stores into locals (s), increments of locals (i) and negated conditions (n).
#include "sprig/compiler/SprigOpcodeList.h"

#include "sprig/compiler/SprigBuilderLink.h"
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigLabelIndex.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOptimizeFlags.h"

#include "engine/foundation/PuxString.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Sprig {

namespace {

bool isAnyJump(uint32_t word) {
    uint32_t opcode = Instruction::opcode(word);
    return opcode >= OP_JUMP && opcode <= OP_JUMP_TOPFALSE;
}

// A label name as a key; a missing name is kept apart from every real one, the empty one too.
struct NameKey {
    std::string_view text;
    bool present;

    explicit NameKey(PuxString* name)
        : text(name != nullptr ? std::string_view(name->cString(), static_cast<size_t>(name->length))
                               : std::string_view()),
          present(name != nullptr) {}
    bool operator==(const NameKey& other) const { return present == other.present && text == other.text; }
};

struct NameKeyHash {
    size_t operator()(const NameKey& key) const {
        return std::hash<std::string_view>()(key.text) ^ static_cast<size_t>(key.present);
    }
};

// Where each label name leads when a jump to it is threaded: the unconditional jump (word exactly
// OP_JUMP) right after the first label of that name that is followed by one. A label at the very
// end of the list ends the search for its name.
class ThreadingGraph {
public:
    explicit ThreadingGraph(const OpcodeList& list) {
        for (OpcodeList::Node* node = list.opcodes.head; node != nullptr; node = node->next) {
            if (!node->object->isLabel()) continue;
            NameKey name(node->object->text);
            if (decided.contains(name)) continue;
            if (node->next == nullptr) {
                decided.emplace(name, nullptr);
            } else if (node->next->object->word == OP_JUMP) {
                decided.emplace(name, node->next->object);
            }
        }
    }

    // The jump that a jump to this name continues with, or null.
    Opcode* nextJump(PuxString* name) const {
        auto found = decided.find(NameKey(name));
        return found != decided.end() ? found->second : nullptr;
    }

    // The name at the end of the chain of unconditional jumps that starts at this name, or null
    // when the chain runs into a cycle (a jump that leads back to itself). Jumps into a cycle are
    // left as they are: following them again and again would never end.
    PuxString* finalTarget(PuxString* name) {
        std::vector<NameKey> path;
        std::unordered_set<NameKey, NameKeyHash> visited;
        PuxString* current = name;
        PuxString* result = nullptr;
        bool known = false;
        for (;;) {
            auto memo = finals.find(NameKey(current));
            if (memo != finals.end()) {
                result = memo->second;
                known = true;
                break;
            }
            Opcode* jump = nextJump(current);
            if (jump == nullptr) break;
            if (!visited.insert(NameKey(current)).second) {
                known = true;
                break;
            }
            path.push_back(NameKey(current));
            current = jump->text;
        }
        if (!known) result = current;
        for (const NameKey& step : path)
            finals.emplace(step, result);
        return result;
    }

private:
    std::unordered_map<NameKey, Opcode*, NameKeyHash> decided;
    std::unordered_map<NameKey, PuxString*, NameKeyHash> finals;
};

Opcode* makeSetLocal(const Opcode& push, const Opcode& store) {
    return PuxNewKept<Opcode>(push.line, OP_SET_LOCAL, push.operand1, store.operand1, push.text);
}

Opcode* makeAddLocal(const Opcode& reference, const Opcode& increment) {
    return PuxNewKept<Opcode>(reference.line, OP_ADD_LOCAL, increment.operand1, reference.operand1,
                              reference.text);
}

} // namespace

void OpcodeList::optimize() {
    optimize(optimizeFlags());
}

void OpcodeList::optimize(uint32_t flags) {
    if ((flags & OptimizeJumps) != 0) {
        threadJumps();
        removeJumpsToNextInstruction();
    }
    if ((flags & OptimizeConstantIndex) != 0) foldConstantIndexKeys();
    if ((flags & OptimizeSetLocal) != 0) combinePairs(OP_PUSH_CONST, OP_STORE_LOCAL, makeSetLocal);
    if ((flags & OptimizeAddLocal) != 0) combinePairs(OP_PUSH_LOCALREF, OP_INC_REF, makeAddLocal);
    if ((flags & OptimizeNegatedJump) != 0) negateJumps();
}

// Every jump to a label that is directly followed by an unconditional jump takes that jump's
// label instead, until no jump leads to such a label, except where the labels form a cycle. The
// targets are all worked out before any jump changes, and each is the name of a jump that keeps
// its own.
void OpcodeList::threadJumps() {
    ThreadingGraph graph(*this);
    std::vector<std::pair<Opcode*, PuxString*>> retargets;
    for (Opcode* opcode : opcodes) {
        if (!isAnyJump(opcode->word)) continue;
        PuxString* target = graph.finalTarget(opcode->text);
        if (target == nullptr || target == opcode->text) continue;
        retargets.emplace_back(opcode, PuxRetain(target));
    }
    for (auto& [jump, target] : retargets) {
        jump->setText(target);
        PuxRelease(target);
    }
}

// Removes every OP_JUMP that leads to the next instruction, also where that holds only once
// another such jump is gone. Walking from the end, each label's position is counted as the number
// of kept instructions after it; a jump goes when its label lies ahead of it and no kept
// instruction stands between them.
void OpcodeList::removeJumpsToNextInstruction() {
    LabelIndex labels(*this);
    for (Opcode* opcode : opcodes) {
        if (Instruction::opcode(opcode->word) == OP_JUMP && labels.find(opcode->text) == nullptr)
            compileErrorFormat("Can't find label %@", opcode->text);
    }
    for (Opcode* opcode : opcodes)
        opcode->position = -1;
    int32_t keptAfter = 0;
    Node* node = opcodes.tail;
    while (node != nullptr) {
        Node* previous = node->previous;
        Opcode* opcode = node->object;
        if (opcode->isLabel()) {
            opcode->position = keptAfter;
        } else if (Instruction::opcode(opcode->word) == OP_JUMP) {
            Opcode* label = labels.find(opcode->text);
            if (label != nullptr && label->position == keptAfter) {
                removeNode(node);
            } else {
                keptAfter++;
            }
        } else if (opcode->isInstruction()) {
            keptAfter++;
        }
        node = previous;
    }
    number();
}

// An OP_INDEX right after an OP_PUSH_CONST takes the constant as its key and the push goes.
void OpcodeList::foldConstantIndexKeys() {
    for (Node* node = opcodes.head; node != nullptr; node = node->next) {
        Opcode* index = node->object;
        if (Instruction::opcode(index->word) != OP_INDEX || node->previous == nullptr) continue;
        Opcode* push = node->previous->object;
        if (push->word != OP_PUSH_CONST) continue;
        index->word |= (static_cast<uint32_t>(push->operand1) << Instruction::Operand1Shift) |
                       Instruction::ConstantKeyFlag;
        index->setText(push->text);
        removeNode(node->previous);
    }
}

// After a replacement the scan goes on with the opcode after the one that followed the pair, so
// of two adjacent pairs only the first is replaced.
void OpcodeList::combinePairs(uint32_t first, uint32_t second,
                              Opcode* (*combine)(const Opcode&, const Opcode&)) {
    Node* node = opcodes.head;
    while (node != nullptr && node->next != nullptr) {
        Node* secondNode = node->next;
        if (node->object->word != first || secondNode->object->word != second) {
            node = secondNode;
            continue;
        }
        Node* following = secondNode->next;
        Opcode* combined = combine(*node->object, *secondNode->object);
        if (combined == nullptr) PuxContainerOutOfMemory();
        removeNode(node);
        removeNode(secondNode);
        insertBefore(combined, following);
        PuxRelease(combined);
        node = following != nullptr ? following->next : nullptr;
    }
}

// OP_UNOT then OP_JUMP_FALSE becomes OP_JUMP_TRUE and the other way round; the new jump is
// checked again against an OP_UNOT before it, so a run of negations cancels out pairwise.
void OpcodeList::negateJumps() {
    Node* node = opcodes.head;
    while (node != nullptr) {
        Node* next = node->next;
        if (node->object->word != OP_UNOT || next == nullptr ||
            (next->object->word != OP_JUMP_FALSE && next->object->word != OP_JUMP_TRUE)) {
            node = next;
            continue;
        }
        Opcode* jump = next->object;
        uint32_t opposite = jump->word == OP_JUMP_FALSE ? OP_JUMP_TRUE : OP_JUMP_FALSE;
        Opcode* replacement =
            PuxNewKept<Opcode>(jump->line, opposite, jump->operand1, jump->operand2, jump->text);
        if (replacement == nullptr) PuxContainerOutOfMemory();
        Node* previous = node->previous;
        Node* following = next->next;
        removeNode(node);
        removeNode(next);
        insertBefore(replacement, following);
        PuxRelease(replacement);
        node = previous != nullptr ? previous : opcodes.head;
    }
}

} // namespace Sprig
