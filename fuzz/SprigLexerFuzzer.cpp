// Fuzzes the Sprig scanner through the compile entry: arbitrary bytes are scanned to their end or
// to the first scanner error, quietly or with a machine that takes the errors. Every token must be
// a code the scanner can give, with a value where one belongs, on a line that never goes back.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class DiscardingMachine : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override {
        if (message == nullptr || fileName == nullptr || message[0] == '\0') std::abort();
        return true;
    }
};

bool isProducedCode(int32_t code) {
    if (code == 0 || code == Sprig::TK_EOL) return true;
    if (code > 32 && code < 127) {
        const bool startsOtherToken = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
                                      (code >= 'A' && code <= 'Z') || code == '_' || code == '"' ||
                                      code == '\'' || code == '@';
        return !startsOtherToken;
    }
    return code >= Sprig::TK_IDENTIFIER && code <= Sprig::TK_MATCH && code != Sprig::TK_USHIFTL &&
           code != Sprig::TK_VARPARAMS && code != Sprig::TK_INDEX && code != Sprig::TK_INCLUDE;
}

class CheckingStages final : public Sprig::CompileStages {
public:
    void beginText(Sprig::Compiler&) override {}
    void parseText(Sprig::Compiler& compiler) override {
        int32_t lastLine = compiler.tokenLine();
        for (;;) {
            Sprig::TokenValue value{};
            const int32_t code = compiler.nextToken(&value);
            if (!isProducedCode(code)) std::abort();
            if (compiler.tokenLine() < lastLine) std::abort();
            lastLine = compiler.tokenLine();
            if ((code == Sprig::TK_IDENTIFIER || code == Sprig::TK_STRING_LITERAL) &&
                (value.string == nullptr || !value.string->isString())) {
                std::abort();
            }
            if (code == Sprig::TK_IDENTIFIER && value.string->length == 0) std::abort();
            if (code == 0) return;
        }
    }
    void writeFunctions(Sprig::Compiler&, PuxData*) override {}
    void endCompile(Sprig::Compiler&) override {}
    PuxString* currentFunctionName(Sprig::Compiler&) override { return PuxEmptyString(); }
    void requestDump(Sprig::Compiler&) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses quiet or a machine; the rest is the text, cut at its first NUL.
    const uint8_t options = data[0];
    const FuzzSupport::ExactText text(data + 1, size - 1);
    if (text.text() == nullptr) return 0;
    {
        PuxAutoreleaseScope scope;
        const int32_t depth = PuxAutoreleasePoolTopIndex();
        static DiscardingMachine machine;
        static CheckingStages stages;
        Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(&machine, nullptr, nullptr);
        compiler->setStages(&stages);
        compiler->setQuiet((options & 1) != 0);
        compiler->compile(text.text(), "fuzz.sprig", options >> 1);
        if (Sprig::Compiler::current() != nullptr || PuxAutoreleasePoolTopIndex() != depth) std::abort();
    }
    return 0;
}
