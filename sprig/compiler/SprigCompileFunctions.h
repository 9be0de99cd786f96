// Sprig::CompileFunctions, the functions of one compile: every function in the order it was
// created, the stack of functions being defined with the current one, and each text's "$root$"
// function. After parsing it has every function emitted, optimised, resolved and written as a
// record of the unit. The one that belongs to the running compile is current.
#pragma once

#include "engine/foundation/PuxArray.h"

#include <cstdint>

class PuxData;

namespace Sprig {

class Function;

class CompileFunctions {
public:
    CompileFunctions();
    // Releases every function it holds.
    ~CompileFunctions();
    CompileFunctions(const CompileFunctions&) = delete;
    CompileFunctions& operator=(const CompileFunctions&) = delete;

    // The functions of the running compile, which new functions join; null outside a compile.
    static CompileFunctions* current();
    static void setCurrent(CompileFunctions* functions);

    // Appends the function (retained) to the creation order; a new Function calls it.
    void addFunction(Function* function);

    // Retains the function, pushes it and makes it current; a null function is not pushed but
    // still becomes current. Returns the function.
    Function* pushFunction(Function* function);
    // Drops the top of the stack (autoreleased) and makes the new top current; emptying the
    // stack is the compile error "function static is empty".
    void popFunction();
    Function* currentFunction() const { return activeFunction; }
    // Makes the function current and its source name the compiler's file name.
    void setCurrentFunction(Function* function);

    // Starts the next text of the compile: the stack is emptied, and a new "$root$" function is
    // made, pushed and returned as the text's root function.
    Function* beginText();
    Function* rootFunction() const { return root; }

    // Emits every function in creation order (logging each when the compiler's verbosity is
    // above 1); then optimises each when any optimise flag is set,
    // resolves its jumps and prints it when its dump was requested; then appends each one's
    // record to the unit. False when a function could not be written.
    bool writeFunctions(PuxData* unit);

    // Empties the stack and the list and drops the root function.
    void clear();

    int32_t functionCount() const { return functions.count(); }
    Function* functionAt(int32_t index) const;

private:
    PuxArray<Function*> functions;
    PuxArray<Function*> stack;
    Function* activeFunction;
    Function* root;
};

// The current function of the running compile, null outside one.
Function* currentFunction();

} // namespace Sprig
