// The parser stages: each text of a compile goes through the generated parser, and the parse
// stack's heap blocks are owned by the running parse, so that a compile error (which leaves the
// parser as an exception, past its own clean-up) still frees them.
#include "sprig/compiler/SprigParser.h"

#include "sprig/compiler/SprigOutOfMemory.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Sprig {

namespace {

// The parse stack's heap blocks of one parse; at most two exist at once (the old stack while it
// is copied into the new one).
class ParseStackBlocks {
public:
    ParseStackBlocks() : previous(running) { running = this; }
    ~ParseStackBlocks() {
        for (void* block : blocks)
            std::free(block);
        running = previous;
    }
    ParseStackBlocks(const ParseStackBlocks&) = delete;
    ParseStackBlocks& operator=(const ParseStackBlocks&) = delete;

    static ParseStackBlocks* current() { return running; }

    void* allocate(size_t size) {
        blocks.reserve(blocks.size() + 1);
        void* block = std::malloc(size);
        if (block == nullptr) outOfMemory();
        blocks.push_back(block);
        return block;
    }
    // False when the block is not one of this parse's.
    bool release(void* block) {
        auto found = std::find(blocks.begin(), blocks.end(), block);
        if (found == blocks.end()) return false;
        blocks.erase(found);
        std::free(block);
        return true;
    }

private:
    static inline ParseStackBlocks* running = nullptr;
    ParseStackBlocks* previous;
    std::vector<void*> blocks;
};

} // namespace

void ParserStages::parseText(Compiler&) {
    ParseStackBlocks blocks;
    yyparse();
}

CompileStages* parserStages() {
    static ParserStages stages;
    return &stages;
}

void* allocateParseStack(size_t size) {
    ParseStackBlocks* blocks = ParseStackBlocks::current();
    return blocks != nullptr ? blocks->allocate(size) : std::malloc(size);
}

void freeParseStack(void* block) {
    ParseStackBlocks* blocks = ParseStackBlocks::current();
    if (blocks == nullptr || !blocks->release(block)) std::free(block);
}

} // namespace Sprig
