// A render node for tests whose draw records its name and the top matrix of the stack into a log
// the test owns, and the one-line way a test builds a tree (the base scene's child operations
// come with the scenes).
#pragma once

#include "engine/scene/PuxRenderNode.h"

#include <string>
#include <vector>

struct PuxRecordedDraw {
    std::string name;
    float matrix[16];

    // The local point under the recorded matrix.
    PuxPoint apply(PuxPoint local) const;
};

class PuxRecordingNode : public PuxRenderNode {
public:
    PuxRecordingNode(std::string name, std::vector<PuxRecordedDraw>* log);
    const char* className() override { return "PuxRecordingNode"; }
    void draw() override;

    std::string name;
    std::vector<PuxRecordedDraw>* log;
};

// A new node kept by the caller (count 1).
PuxRecordingNode* PuxNewRecordingNode(const char* name, std::vector<PuxRecordedDraw>* log);
// Appends the child to the parent's list (made on first use) and sets its parent link.
void PuxAddTestChild(PuxRenderNode* parent, PuxRenderNode* child);
// The names in the log, joined by single spaces.
std::string PuxRecordedNames(const std::vector<PuxRecordedDraw>& log);
