// sprig_bench_runner FILE: runs a Sprig source file the way a script thread runs in the game. A
// fresh machine with the core and standard natives compiles the file and runs its root function;
// whenever the script yields (the core native "suspendthread", the end of a frame) the collector
// runs, as the game scene collects between frames, and the script is resumed. What scripts print
// goes to standard output, errors to standard error.
#include "sprig/vm/SprigCollector.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool failed = false;

void printText(const char* text) {
    if (text != nullptr) std::fputs(text, stdout);
}

void reportError(Sprig::Thread*, const char* message, const char* source, int32_t line) {
    failed = true;
    std::fflush(stdout);
    std::fprintf(stderr, "%s(%d) %s\n", source != nullptr ? source : "", line,
                 message != nullptr ? message : "");
}

class ErrorPrinter : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override {
        std::fprintf(stderr, "%s(%d) %s\n", fileName != nullptr ? fileName : "", line,
                     message != nullptr ? message : "");
        return true;
    }
};

int runScript(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sprig_bench_runner: cannot read %s\n", path);
        return 1;
    }
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string source = bytes.str();

    auto* vm = PuxNewKept<Sprig::SprigVM>();
    vm->createRootTable();
    vm->registerStandardNatives();
    vm->setPrintCallback(printText);
    vm->setErrorCallback(reportError);
    ErrorPrinter errors;
    auto* compiler = PuxNew<Sprig::Compiler>(&errors, nullptr, nullptr);
    compiler->setStages(Sprig::parserStages());
    PuxData* unit = compiler->compile(source.c_str(), path, 1);
    Sprig::FunctionProto* root = unit != nullptr ? vm->loadUnit(unit) : nullptr;
    if (root != nullptr && !failed) {
        Sprig::Thread* thread = vm->runPrototype(root, nullptr, false);
        while (thread != nullptr && vm->lastErrorCode == 0) {
            Sprig::Thread* threads[] = {thread};
            Sprig::collectGarbage(vm, threads, 1);
            if (thread->run(0) != Sprig::ThreadYielded) break;
        }
        PuxRelease(thread);
    }
    std::fflush(stdout);
    bool ok = root != nullptr && !failed && vm->lastErrorCode == 0;
    PuxRelease(vm);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sprig_bench_runner FILE.sprig\n");
        return 2;
    }
    PuxAutoreleasePoolSetUpThread();
    int result = runScript(argv[1]);
    PuxAutoreleasePoolDrainAll();
    return result;
}
