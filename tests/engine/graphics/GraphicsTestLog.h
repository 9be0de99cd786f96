// The start-up every engine graphics suite shares: the foundation's start on the main thread, a
// temporary save folder for the engine log ("Log.txt"), and the platform layer's start. Tests read
// what was logged after a mark.
#pragma once

#include <string>

// Run once from a suite's environment, before the first test, and at its end.
void StartGraphicsTestProcess();
void EndGraphicsTestProcess();

// The log file's length when made; text() is what was appended since.
class GraphicsLogMark {
public:
    GraphicsLogMark();
    std::string text() const;
    // True when the pieces occur in this order in the text since the mark.
    bool holdsInOrder(std::initializer_list<const char*> pieces) const;

private:
    size_t offset;
};
