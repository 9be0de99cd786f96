// The labels of an opcode list by name, for the steps that look up every jump's label: the same
// answer as OpcodeList::findLabel (the first label of that name), without a walk per jump.
// Valid while the list's labels stay as they are; jumps may change meanwhile.
#pragma once

#include "sprig/compiler/SprigOpcodeList.h"

#include "engine/foundation/PuxString.h"

#include <string_view>
#include <unordered_map>

namespace Sprig {

class LabelIndex {
public:
    explicit LabelIndex(const OpcodeList& list) {
        for (Opcode* opcode : list.opcodes) {
            if (!opcode->isLabel()) continue;
            if (opcode->text == nullptr) {
                if (unnamedLabel == nullptr) unnamedLabel = opcode;
            } else {
                labels.try_emplace(key(opcode->text), opcode);
            }
        }
    }

    // The first label whose text equals the name (a null name finds a label without text).
    Opcode* find(PuxString* name) const {
        if (name == nullptr) return unnamedLabel;
        auto found = labels.find(key(name));
        return found != labels.end() ? found->second : nullptr;
    }

private:
    static std::string_view key(PuxString* name) {
        return std::string_view(name->cString(), static_cast<size_t>(name->length));
    }

    std::unordered_map<std::string_view, Opcode*> labels;
    Opcode* unnamedLabel = nullptr;
};

} // namespace Sprig
