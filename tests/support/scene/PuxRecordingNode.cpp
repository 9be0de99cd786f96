// The recording node and the test tree builder.
#include "tests/support/scene/PuxRecordingNode.h"

#include "engine/foundation/PuxMatrix.h"

#include <cstring>
#include <utility>

// Reads only elements 0, 1, 4, 5, 12 and 13 and ignores z. With identity and entries 12 and 13 set
// to 10 and 5, the point (1, 2) maps to (11, 7).
PuxPoint PuxRecordedDraw::apply(PuxPoint local) const {
    return PuxPoint(matrix[0] * local.x + matrix[4] * local.y + matrix[12],
                    matrix[1] * local.x + matrix[5] * local.y + matrix[13]);
}

PuxRecordingNode::PuxRecordingNode(std::string name, std::vector<PuxRecordedDraw>* log)
    : name(std::move(name)), log(log) {}

void PuxRecordingNode::draw() {
    PuxRecordedDraw entry;
    entry.name = name;
    // Copies the 16 floats at the top of the stack as they stand at the moment this node draws.
    std::memcpy(entry.matrix, PuxMatrixStackTop(), sizeof(entry.matrix));
    log->push_back(entry);
}

PuxRecordingNode* PuxNewRecordingNode(const char* name, std::vector<PuxRecordedDraw>* log) {
    return PuxNewKept<PuxRecordingNode>(name, log);
}

void PuxAddTestChild(PuxRenderNode* parent, PuxRenderNode* child) {
    // The list is kept, so it stays with the parent after this call.
    if (parent->children == nullptr) parent->children = PuxNewKept<PuxList<PuxRenderNode*>>();
    parent->children->addObject(child);
    child->setParent(parent);
}

std::string PuxRecordedNames(const std::vector<PuxRecordedDraw>& log) {
    std::string names;
    for (const PuxRecordedDraw& entry : log) {
        if (!names.empty()) names += ' ';
        names += entry.name;
    }
    return names;
}
