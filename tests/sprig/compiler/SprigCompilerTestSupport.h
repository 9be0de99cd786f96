// Test doubles for the compiler driver: a machine that records compile errors, and compile
// stages that record every token of every text and let a test act on a compile from inside it.
#pragma once

#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigTokens.h"

#include "engine/foundation/PuxString.h"

#include <functional>
#include <string>
#include <vector>

namespace SprigTest {

struct ReportedError {
    std::string message;
    std::string fileName;
    int32_t line;
};

// A machine whose compile-error callback records; with `callbackSet` off it has none.
class RecordingMachine : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override {
        if (!callbackSet) return false;
        errors.push_back({message, fileName, line});
        return true;
    }
    bool callbackSet = true;
    std::vector<ReportedError> errors;
};

struct Token {
    int32_t code;
    int32_t line;
    std::string text; // names and strings
    int32_t integer;
    float real;
};

// One scanned text: its file name at parse time and its tokens, the final 0 included.
struct ScannedText {
    std::string fileName;
    std::vector<Token> tokens;
};

class RecordingStages : public Sprig::CompileStages {
public:
    void beginText(Sprig::Compiler& compiler) override { beginCount++; }
    void parseText(Sprig::Compiler& compiler) override {
        texts.push_back({compiler.fileName()->cString(), {}});
        if (onParse) onParse(compiler);
        for (;;) {
            Sprig::TokenValue value{};
            Token token{compiler.nextToken(&value), 0, {}, 0, 0.0f};
            token.line = compiler.tokenLine();
            if (token.code == Sprig::TK_IDENTIFIER || token.code == Sprig::TK_STRING_LITERAL) {
                token.text.assign(value.string->text, size_t(value.string->length));
                stringValues.push_back(value.string);
            } else if (token.code == Sprig::TK_INTEGER) {
                token.integer = value.integer;
            } else if (token.code == Sprig::TK_FLOAT) {
                token.real = value.real;
            }
            texts.back().tokens.push_back(token);
            if (onToken) onToken(compiler, token);
            if (token.code == 0) break;
        }
    }
    void writeFunctions(Sprig::Compiler& compiler, PuxData* unit) override {
        writeCount++;
        if (onWrite) onWrite(compiler);
    }
    void endCompile(Sprig::Compiler& compiler) override { endCount++; }
    PuxString* currentFunctionName(Sprig::Compiler& compiler) override { return PuxStringIntern("walk"); }
    void requestDump(Sprig::Compiler& compiler) override { dumpRequests++; }

    std::function<void(Sprig::Compiler&)> onParse;
    std::function<void(Sprig::Compiler&, const Token&)> onToken;
    std::function<void(Sprig::Compiler&)> onWrite;
    std::vector<ScannedText> texts;
    // The string values as the scanner gave them, to check which are the shared empty string.
    std::vector<PuxString*> stringValues;
    int beginCount = 0;
    int writeCount = 0;
    int endCount = 0;
    int dumpRequests = 0;
};

} // namespace SprigTest
