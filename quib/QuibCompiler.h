// QuibCompiler: turns the text of one ".quib" file into a flat list of QuibCommand objects in
// which nodes, choice blocks and branches have become labels and jumps, and reads and writes
// that list in its compiled form (QuibCompiledData.h). One compiler object serves one compile.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxData;
class PuxString;
class QuibCommand;
template <class T>
class PuxArray;

class QuibCompiler : public PuxObject {
public:
    QuibCompiler();

    const char* className() override { return "QuibCompiler"; }

    // The autoreleased command list, or null after a compile error (already reported).
    // fileName is the file's name with its extension; it names messages and once keys. A null
    // source or file name is a compile error at line 0.
    PuxArray<QuibCommand*>* compile(PuxString* source, PuxString* fileName);
    // The condition array of a line's two optional condition captures; null when the first is
    // null. Once conditions become once keys numbered by this compiler's counters.
    PuxArray<PuxString*>* makeConditions(PuxString* first, PuxString* second);

    // Logs "%s(%d) %s" as an error and tells the application a script error occurred.
    static void printError(const char* fileName, int32_t line, const char* message);
    // The same for a command's line, with the error's text ("Unknown" without one).
    void reportError(QuibCommand* command, PuxObject* error);
    void reportErrorText(QuibCommand* command, const char* text);

    // The list stored in data, or null when the data is malformed or the key is wrong. The
    // caller's bytes are left as they were.
    static PuxArray<QuibCommand*>* readCompiled(PuxData* data, int32_t key);
    // A new autoreleased data holding the scrambled compiled form; null when it could not grow.
    static PuxData* writeCompiled(PuxArray<QuibCommand*>* commands, int32_t key);

    PuxRef<PuxString> fileName;
    PuxRef<PuxString> onceKeyName;
    int32_t onceCounter;
    int32_t showOnceCounter;
    int32_t tempOnceCounter;
    int32_t tempShowOnceCounter;
    PuxRef<PuxArray<QuibCommand*>> result;

private:
    struct LineState;
    // Set when a line's conditions hold more than two bracketed parts.
    bool extraConditions;
    bool compileLine(PuxString* line, LineState& state);
    bool finish(LineState& state);
    void closeChoiceBlock(LineState& state);
    void closeNestedCode(LineState& state);
    void append(int32_t line, int32_t type, PuxString* text, PuxString* target,
                PuxArray<PuxString*>* conditions);
    PuxString* onceKey(PuxString* condition);
};

// Preprocesses dialogue source as the runner does (the dialogue name names it for the
// preprocessor) and compiles it under "<name>.quib". Null after a compile error, which was
// reported (a null source or name among them), or a preprocessing failure, for which error
// receives an error object naming the file.
PuxArray<QuibCommand*>* QuibCompileDialogueSource(PuxString* source, PuxString* dialogueName,
                                                  PuxObject** error);
