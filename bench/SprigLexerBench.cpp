// The scanner's speed over script text of the kind every boot scans: a generated script with
// functions, locals, calls, numbers, strings and comments, and an operator-and-number text whose
// tokens carry no string. Reports bytes per second, and the objects each token leaves in the
// compile's pool (only names and strings may make one).
#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Scans every text to its end and counts the tokens and the pool's growth.
class CountingStages final : public Sprig::CompileStages {
public:
    void beginText(Sprig::Compiler&) override {}
    void parseText(Sprig::Compiler& compiler) override {
        const std::size_t poolBefore = PuxAutoreleasePoolCurrent()->count();
        Sprig::TokenValue value;
        while (compiler.nextToken(&value) != 0)
            tokens++;
        pooled += PuxAutoreleasePoolCurrent()->count() - poolBefore;
    }
    void writeFunctions(Sprig::Compiler&, PuxData*) override {}
    void endCompile(Sprig::Compiler&) override {}
    PuxString* currentFunctionName(Sprig::Compiler&) override { return PuxEmptyString(); }
    void requestDump(Sprig::Compiler&) override {}

    int64_t tokens = 0;
    std::size_t pooled = 0;
};

std::string typicalScript(int functions) {
    std::string text = "// Generated boot script\nconst MAX_SPEED = 12\n";
    for (int i = 0; i < functions; i++) {
        const std::string n = std::to_string(i);
        text += "function update" + n + "(entity, step = 0.25) {\n";
        text += "    /* move the entity\n       along its path */\n";
        text += "    local speed = entity.speed * step + 1.5\n";
        text += "    if (speed >= MAX_SPEED && !entity.running) { speed = MAX_SPEED }\n";
        text += "    entity.position <- [entity.x + 0x10, entity.y - 017]\n";
        text += "    foreach (key, value in entity.tags) { log(\"tag %s=%d\\n\", key, value) }\n";
        text += "    return @\"C:\\data\\level" + n + ".map\" + '\\n'\n";
        text += "}\n\n";
    }
    return text;
}

std::string operatorScript(int lines) {
    std::string text;
    for (int i = 0; i < lines; i++)
        text += "(1 + 2.5) * 3 <= 4 >>> 5 != 6 .. 7 ?[ 8 ] += 9 << 10 ;\n";
    return text;
}

void scanBenchmark(benchmark::State& state, const std::string& text) {
    PuxAutoreleasePoolSetUpThread();
    CountingStages stages;
    for (auto _ : state) {
        PuxAutoreleaseScope pool;
        Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(nullptr, nullptr, nullptr);
        compiler->setStages(&stages);
        benchmark::DoNotOptimize(compiler->compile(text.c_str(), "bench.sprig", 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["tokens"] = benchmark::Counter(double(stages.tokens) / double(state.iterations()));
    state.counters["pooledPerToken"] = double(stages.pooled) / double(stages.tokens);
}

void BM_SprigLexTypicalScript(benchmark::State& state) {
    static const std::string text = typicalScript(500);
    scanBenchmark(state, text);
}
BENCHMARK(BM_SprigLexTypicalScript);

void BM_SprigLexOperatorsAndNumbers(benchmark::State& state) {
    static const std::string text = operatorScript(2000);
    scanBenchmark(state, text);
}
BENCHMARK(BM_SprigLexOperatorsAndNumbers);

} // namespace
