// Sprig::Compiler, the compiler driver: one compiler per compile turns a source text and every
// file it imports into one compiled unit. It holds the scanner's state (the scanner itself lives
// in SprigLexer.cpp), the import queue and the error exit that ends a compile from anywhere in
// the compiler, and it keeps the process-wide constant table, CapsGlobal flag and verbosity.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "sprig/compiler/SprigTokens.h"

#include <cstdint>
#include <vector>

class PuxData;
class PuxString;

namespace Sprig {

class CompileStages;
class ConstExpression;

// The virtual machine's compile-error callback: the message, the file name (never null; an
// unnamed text has the empty name) and the line.
using CompileErrorCallback = void (*)(const char* message, const char* fileName, int32_t line);

// What a compiler needs of the virtual machine that made it. The machine implements it and
// passes itself to the compiler; a compiler without one keeps its errors as its last error.
class CompileErrorSink {
public:
    // Hands the error to the machine's compile-error callback and returns true, or returns false
    // when the machine has no callback set at this moment.
    virtual bool reportCompileError(const char* message, const char* fileName, int32_t line) = 0;

protected:
    ~CompileErrorSink() = default;
};

// Supplies the text of an imported file (an object whose cString is the preprocessed text), or
// null when the file cannot be read.
using IncludeLoader = PuxObject* (*)(PuxString* fileName);
// Handles the statement addfolder.
using AddFolderCallback = void (*)(PuxString* folder);

class Compiler : public PuxObject {
public:
    // Each of the three may be null. Quiet is off; the seed is the next value of the process-wide
    // seed counter, which starts at the calendar time of the first construction.
    Compiler(CompileErrorSink* virtualMachine, IncludeLoader includeLoader,
             AddFolderCallback addFolderCallback);
    ~Compiler() override;

    // Compiles the NUL-terminated text (borrowed for the call) and every file it imports. The
    // name may be null or empty; firstLine numbers the first line of each text. Returns the unit
    // autoreleased, or null when the text is null or the compile failed. Runs in its own
    // autorelease pool and is the current compiler while it runs.
    PuxData* compile(const char* text, const char* name, int32_t firstLine);

    // The compiler whose compile is running; null outside a compile.
    static Compiler* current();

    // The stages this compiler runs; null restores the default ones. Borrowed.
    void setStages(CompileStages* stages);

    // The statement import: the file is compiled after the texts before it in the queue. A file
    // that is already being imported on the way to the current text (the main text, the text
    // that imported this one, and so on back) is the compile error "Import cycle: %s" with that
    // chain of file names; a file imported from two places is compiled twice.
    void queueImport(PuxString* name);
    // The statement addfolder: passed to the add-folder callback when there is one.
    void addFolder(PuxString* folder);
    // The statement PRAGMA: "dumpFunction" and "CapsGlobal"; any other text is logged as an
    // error and the compile goes on.
    void pragma(PuxString* text);

    // Ends the running compile with the message, which goes to the machine's compile-error
    // callback with the file name and the token line, or else becomes the last error
    // "Line %d: %@" and is logged; a quiet compiler reports nothing. Does not return during a
    // compile. Outside one there is nothing to end: the message is only logged as an error.
    void error(PuxObject* message);
    void error(const char* message);

    void setQuiet(bool quiet) { isQuiet = quiet; }
    bool quiet() const { return isQuiet; }
    // The line of the token being scanned (of the last token read, between tokens).
    int32_t tokenLine() const { return currentTokenLine; }
    // Errors found while the syntax tree emits name the line of the node that reports them.
    void setTokenLine(int32_t line) { currentTokenLine = line; }
    PuxString* fileName() const { return currentFileName; }
    // Retains the new name and releases the old one; null sets the empty name.
    void setFileName(PuxString* name);
    PuxString* lastError() const { return storedLastError; }
    void setLastError(PuxString* message);
    uint32_t seed() const { return compilerSeed; }
    void setSeed(uint32_t seed) { compilerSeed = seed; }
    // Advances the label counter and returns its new value; numbers never repeat within one
    // compiler, imports included.
    int32_t newLabelNumber() { return ++labelCounter; }

    // The process-wide table of compile-time constants, kept across compiles until cleared.
    // Defining a name twice is the error "const %s already defined.": during a compile it ends
    // the compile and the old definition stays; outside one it is logged and replaces it. A
    // defined constant carries the line -1.
    static void defineConst(PuxString* name, ConstExpression* constant);
    static void defineIntConst(PuxString* name, int32_t value);
    static void defineFloatConst(PuxString* name, float value);
    static void defineBoolConst(PuxString* name, bool value);
    static ConstExpression* findConst(PuxString* name);
    static void clearConsts();

    // The scanner (SprigLexer.cpp): returns the next token of the current text and stores the
    // value of a name, string, integer or float token in *value; other tokens leave it alone.
    // Every text ends with one TK_EOL, then 0.
    int32_t nextToken(TokenValue* value);
    // Makes the current character the previous one and reads the next; at the end of the text
    // the current character is 0 and the position stays on the terminator.
    void readChar() {
        previousChar = currentChar;
        currentChar = static_cast<uint8_t>(text[readPosition]);
        if (currentChar == 0) {
            endOfText = true;
        } else {
            readPosition++;
        }
    }
    // The character after the current one (0 at the end of the text).
    int32_t peekChar() const { return static_cast<uint8_t>(text[readPosition]); }

private:
    // Points the scanner at the start of a new text.
    void startText(const char* newText);
    // Runs the texts through the stages and writes the unit; null when the compile ends early.
    PuxData* runCompile();
    // Takes the next name off the import queue and makes its text current; false when there is
    // no include loader (the compile ends without a message).
    bool startNextImport();
    // Ends the compile: unwinds to the compile entry.
    [[noreturn]] void abortCompile();
    // Hands the message of a failed compile to the machine's callback, or keeps it as the last
    // error and logs it; nothing when quiet. A report that runs out of memory is dropped.
    void report(const char* message);
    // "a -> b -> name": the files from the main text down to the current one, then the name.
    PuxString* importChain(PuxString* name) const;
    // Gives back the names of the compile's texts.
    void clearTexts();

    // Scanner parts (SprigLexer.cpp).
    // Steps over the current character when it is the expected one.
    bool acceptChar(int32_t expected) {
        if (currentChar != expected) return false;
        readChar();
        return true;
    }
    // Ends the compile with a scanner error.
    [[noreturn]] void scanError(const char* message);
    int32_t scanName(TokenValue* value);
    int32_t scanNumber(TokenValue* value);
    int32_t scanBuiltIn(std::string_view name, TokenValue* value);
    int32_t scanInclude();
    // Reads a literal up to its closing delimiter into tokenText, the current character being
    // the opening one.
    void readString(int32_t delimiter, bool verbatim);
    void readEscape();
    void readHexEscape(bool unicode);
    void skipBlockComment();
    void skipLineComment();
    // The string value of the token text: a new autoreleased string up to its first NUL, or the
    // shared empty string.
    PuxString* tokenTextString() const;
    // The offset of the current character in the text.
    int32_t currentOffset() const { return endOfText ? readPosition : readPosition - 1; }

    CompileErrorSink* virtualMachine;
    IncludeLoader includeLoader;
    AddFolderCallback addFolderCallback;
    CompileStages* compileStages;

    // Scanner state. The current and previous characters are byte values 0 to 255.
    const char* text;
    PuxObject* loadedText; // the imported text object that `text` points into, retained
    int32_t readPosition;
    int32_t currentChar;
    int32_t previousChar;
    int32_t lineCounter;
    int32_t currentTokenLine;
    bool endOfText;
    bool finalLineFeedGiven;
    std::vector<char> tokenText; // the text of the string or character literal being read

    PuxString* currentFileName;
    PuxString* storedLastError;
    // Every text of the compile in the order it is compiled: the main text, then each import in
    // the order the import statements queued them, so the texts after the current one are the
    // import queue. Each text keeps the index of the text that imported it (-1 for the main
    // text) and the line of that import statement.
    struct SourceText {
        PuxString* name; // retained
        int32_t importer;
        int32_t line;
    };
    std::vector<SourceText> texts;
    int32_t currentText;
    int32_t firstLine;
    int32_t labelCounter;
    uint32_t compilerSeed;
    bool isQuiet;
    bool compiling;
};

// Ends the current compile with the message (Sprig::Compiler::error); outside a compile the
// message is only logged as an error.
void compileError(const char* message);

// Set by the pragma "CapsGlobal" and never cleared: from then on a name of at least two characters
// that begins with an uppercase letter followed by a lowercase one is compiled as a global.
bool capsGlobal();

} // namespace Sprig

// The compiler's diagnostic output, one level for the whole program: 0 (the start value) keeps
// it off; above 1 the driver logs each function as it is emitted ("Emitting %@ (%@)" with its
// name and guid). Main thread only, like the compiler.
extern int32_t PuxSprigCompilerVerbose;
