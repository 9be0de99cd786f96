// The compiler's throughput: a large generated script of functions, table constructors, loops,
// conditions and expressions, compiled from text to a compiled unit. Bytes are source bytes, so
// the rate reads as megabytes of source per second.
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// About `functions` times 900 bytes of source in the shapes game scripts use.
std::string generatedScript(int32_t functions) {
    // Every generated function reads the global counter and the constant LIMIT declared here, so
    // they come first in the source.
    std::string source = "// generated\nglobal counter = 0\nconst LIMIT = 40\n";
    // A function's constants are limited, so the functions come in modules of 100.
    for (int32_t i = 0; i < functions; i++) {
        std::string n = std::to_string(i);
        // A module opens on each hundredth function: with 250 functions, module0, module100 and
        // module200 open at i = 0, 100 and 200.
        if (i % 100 == 0) source += "function module" + n + "() {\n";
        // The index n goes into a float literal and a string, so with n = 7 the function holds 7.5
        // and "actor7", and no two functions share these constants.
        source += "function update" + n +
                  "(actor, dt = 0.016) {\n"
                  "    local speed = actor.speed * dt + " +
                  n +
                  ".5\n"
                  "    local total = 0\n"
                  "    for (local i = 0 .. LIMIT) {\n"
                  "        if (i % 3 == 0 && actor.alive) {\n"
                  "            total += i * 2\n"
                  "        } else if (i > 20 || !actor.visible) {\n"
                  "            total -= 1\n"
                  "        }\n"
                  "    }\n"
                  "    foreach (local key, value in actor.items) {\n"
                  "        ::counter += value.count ?? 0\n"
                  "    }\n"
                  "    local state = {\n"
                  "        name = \"actor" +
                  n +
                  "\"\n"
                  "        position = [actor.x + speed, actor.y - speed]\n"
                  "        function describe() { return this.name + \" at \" + this.position[0] }\n"
                  "    }\n"
                  "    switch (actor.mode) {\n"
                  "        0: state.mode <- \"idle\"\n"
                  "        1, 2: state.mode <- \"walk\"\n"
                  "        default: state.mode <- \"other\"\n"
                  "    }\n"
                  "    while (total > 100) {\n"
                  "        total = total / 2\n"
                  "    }\n"
                  "    return total > 0 ? state.describe() : @(x) { return x + total }\n"
                  "}\n";
        // A module closes after its hundredth function or after the last one. With 250 functions
        // the closes fall at i = 99, 199 and 249, so every opened module is closed. With 0
        // functions nothing opens or closes, and the source is only the header.
        if (i % 100 == 99 || i == functions - 1) source += "}\n";
    }
    return source;
}

// Prints only the first error to stderr but counts every report, so a broken script shows one
// message rather than thousands.
class ErrorCounter : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char*, int32_t line) override {
        if (errors == 0) std::fprintf(stderr, "line %d: %s\n", line, message);
        errors++;
        return true;
    }
    // Never reset between iterations, so one failed compile is enough for the benchmark below to
    // stop.
    int32_t errors = 0;
};

void BM_CompileLargeScript(benchmark::State& state) {
    PuxAutoreleasePoolSetUpThread();
    // Built once outside the timed loop, so only compiling is measured.
    const std::string source = generatedScript(static_cast<int32_t>(state.range(0)));
    ErrorCounter errors;
    for (auto _ : state) {
        // The push and pop around each compile free what the compile autoreleased, so memory does
        // not build up over the iterations.
        PuxAutoreleasePoolPush();
        // Compile-time constants outlive a compile; each compile defines them anew.
        Sprig::Compiler::clearConsts();
        auto* compiler = PuxNew<Sprig::Compiler>(&errors, nullptr, nullptr);
        compiler->setStages(Sprig::parserStages());
        PuxData* unit = compiler->compile(source.c_str(), "generated.sprig", 1);
        benchmark::DoNotOptimize(unit);
        PuxAutoreleasePoolPop();
        if (unit == nullptr || errors.errors != 0) {
            state.SkipWithError("the generated script did not compile");
            break;
        }
    }
    // Bytes are iterations times source size. By the 900-byte estimate, Arg(400) gives about 360
    // KB per compile.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
    // Reports the source size so runs with different arguments can be compared.
    state.counters["source_bytes"] = static_cast<double>(source.size());
    PuxAutoreleasePoolDrainAll();
}
// 400 and 4000 functions make 4 and 40 modules of 100, about 0.36 MB and 3.6 MB of source.
BENCHMARK(BM_CompileLargeScript)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
