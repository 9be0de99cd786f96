// Compile stages for tests of the function builder inside a real compile: the builder's own
// stages, with a parse step that scans the text to its end and then lets the test build
// functions as the parser would.
#pragma once

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigFunctionStages.h"
#include "sprig/compiler/SprigTokens.h"

#include <functional>

namespace SprigTest {

class BuildingStages final : public Sprig::FunctionStages {
public:
    ~BuildingStages() = default;

    void parseText(Sprig::Compiler& compiler) override {
        Sprig::TokenValue value{};
        while (compiler.nextToken(&value) != 0) {
        }
        if (onParse) onParse(compiler, functions());
    }

    std::function<void(Sprig::Compiler&, Sprig::CompileFunctions&)> onParse;
};

} // namespace SprigTest
