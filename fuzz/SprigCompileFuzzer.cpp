// Fuzzes the whole Sprig compiler (scanner, parser, syntax tree, function builder, emitter and
// record writer) with arbitrary text; nothing is run. Every input must end in a unit or a
// reported error, leave no compile running, and a unit must read back as sound records.
#include "fuzz/support/FuzzSupport.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigUnitReader.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class CheckingMachine : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override {
        if (message == nullptr || fileName == nullptr || message[0] == '\0') std::abort();
        reported = true;
        return true;
    }
    bool reported = false;
};

// Every record of the unit reads back; the unit holds at least the root function.
void checkUnit(PuxData* unit) {
    static Sprig::StringTable strings;
    Sprig::setCurrentStringTable(&strings);
    uint32_t position = 0;
    for (;;) {
        Sprig::FunctionProto* function = PuxNewKept<Sprig::FunctionProto>(nullptr);
        const int32_t result = Sprig::readFunctionRecord(function, unit, &position);
        PuxRelease(function);
        if (result == Sprig::UnitRecordBad) std::abort();
        if (result == Sprig::UnitRecordLast) break;
    }
    strings.purge();
    Sprig::setCurrentStringTable(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::start(FuzzSupport::FatalErrors::EndTheRun);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    PuxAutoreleasePoolSetUpThread();
    // The first byte chooses a quiet compile; the rest is the text, cut at its first NUL.
    const bool quiet = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        PuxAutoreleaseScope scope;
        const int32_t depth = PuxAutoreleasePoolTopIndex();
        CheckingMachine machine;
        Sprig::Compiler* compiler = PuxNew<Sprig::Compiler>(&machine, nullptr, nullptr);
        compiler->setStages(Sprig::parserStages());
        compiler->setQuiet(quiet);
        PuxData* unit = compiler->compile(text.c_str(), "fuzz.sprig", 1);
        if (Sprig::Compiler::current() != nullptr || PuxAutoreleasePoolTopIndex() != depth) std::abort();
        if (unit != nullptr && machine.reported) std::abort();
        if (quiet && machine.reported) std::abort();
        if (unit != nullptr) checkUnit(unit);
    }
    // Constants outlive a compile; each input starts without them.
    Sprig::Compiler::clearConsts();
    return 0;
}
