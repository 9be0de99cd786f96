// Sprig::SprigVM, the container of one script world: the loaded prototypes by guid, the root
// table of globals, the string table, the registry of natives, the last error, and the print,
// error and compile-error callbacks through which it talks to its host. Exactly one VM is
// current; heap objects, interning and the interpreter reach it through SprigVM::current.
#pragma once

#include "sprig/vm/SprigValue.h"

#include "engine/foundation/PuxObject.h"

#include <cstdarg>
#include <cstdint>

class PuxData;
class PuxDictionary;
class PuxString;
template <class T>
class PuxArray;

namespace Sprig {

class FunctionProto;
class StringTable;
class Table;
class Thread;
struct BreakpointMap;
struct LineRecord;

// A native: called with the calling thread and its argument count. Below 0 an error (already
// reported), 0 no result, above 0 a result left on top of the thread's stack. Every native is
// probed once with a null thread and count -1 when it is first registered, and must then return
// without doing anything.
using NativeCallback = int32_t (*)(Thread* thread, int32_t argumentCount);

class NativeFunction : public PuxObject {
public:
    NativeFunction(PuxString* name, NativeCallback callback, int32_t minimum, int32_t maximum);
    ~NativeFunction() override;

    // Retained.
    PuxString* name;
    NativeCallback callback;
    int32_t minimumArguments;
    int32_t maximumArguments;
};

using PrintCallback = void (*)(const char* text);
using ErrorCallback = void (*)(Thread* thread, const char* message, const char* source, int32_t line);
using CompileErrorCallback = void (*)(const char* message, const char* source, int32_t line);

class SprigVM : public PuxObject {
public:
    // Empties the live-object registry, creates an empty string table and becomes current.
    SprigVM();
    // Clears; when current, frees every object left on the script heap and stops being current;
    // frees the string table, the natives and the prototypes.
    ~SprigVM() override;

    static SprigVM* current();
    // Also makes the VM's string table and print callback the ones the heap uses; null leaves
    // none current.
    static void setCurrent(SprigVM* vm);

    // The native registry. A name already registered (compared as text) gets the new callback
    // and bounds in place, keeping its index, and is not probed; a new name is appended (an
    // empty name for null) and its callback is probed once. Returns the native's index, or -1
    // (logged) when there is no memory to register it.
    int32_t registerNative(const char* name, int32_t minimum, int32_t maximum, NativeCallback callback);
    int32_t registerNativeExact(const char* name, int32_t count, NativeCallback callback) {
        return registerNative(name, count, count, callback);
    }
    // The index of the native of that name, -1 when none.
    int32_t nativeIndex(const char* name) const;
    // The native at an index, null out of range.
    NativeFunction* nativeAt(int32_t index) const;
    int32_t nativeCount() const;

    // Creates and retains the root table, registers the core natives and interns the
    // well-known strings. Without memory for the table the old root stays (the failure is
    // logged).
    void createRootTable();
    void registerCoreNatives();
    // Registers the library functions of the language (maths, strings, format, arrays, motors,
    // regular expressions, preferences, time, files, loaders) in their fixed order.
    void registerStandardNatives();
    static void internWellKnownStrings();
    // Drops every prototype (replaced ones too), clears and releases the root table and clears
    // the compiler's compile-time constants.
    void clear();
    // clear, and no VM is current afterwards.
    void shutdown();

    // Prototypes by guid.
    FunctionProto* findPrototype(const char* guid) const;
    void removePrototype(FunctionProto* prototype);
    // Loads every record of a compiled unit into prototypes registered under their guids (a
    // later guid replaces an earlier one, with a logged collision), then runs every further root
    // function of the unit once. Returns the unit's first prototype, or null when a record is
    // bad or its code fails verification; prototypes registered before that stay. A replaced
    // prototype stays alive until the VM clears, so the result is valid until then. The
    // breakpoint map, when given, receives the line records of every prototype that loaded.
    // Running out of memory is the error "Out of memory while loading a compiled unit" and null.
    FunctionProto* loadUnit(PuxData* unit, BreakpointMap* breakpoints = nullptr);
    // Runs a prototype as the body of a new thread on the root table, making this VM current.
    // A thread that suspended is handed to the caller, who releases it; otherwise the thread is
    // released and null returned. out (when given) receives the result of a finished run. No
    // memory for the thread or its first frame is the error "Out of memory" and null.
    Thread* runPrototype(FunctionProto* prototype, Value* out, bool quiet);

    // Formats printf-style (with "%@") and hands the text to the print callback.
    void print(const char* format, ...);
    // Records the message and code as the last error and calls the error callback with the line
    // record's source and line (an empty source and 0 without one). Returns the code.
    int32_t reportError(Thread* thread, int32_t code, const LineRecord* record, const char* format,
                        va_list arguments);
    // reportError without a line record.
    int32_t error(Thread* thread, int32_t code, const char* format, ...);
    // Prints the value as an indented tree through print: containers below maximumDepth show
    // their contents, deeper ones a placeholder, and nothing prints from depth 10 on.
    void dumpValue(const Value& value, int32_t depth, int32_t maximumDepth);
    // Forgets the last error, so that threads run again.
    void clearLastError();

    void setPrintCallback(PrintCallback callback);
    void setErrorCallback(ErrorCallback callback) { errorCallback = callback; }
    void setCompileErrorCallback(CompileErrorCallback callback) { compileErrorCallback = callback; }

    // The root table; holds one external reference while set.
    Table* root = nullptr;
    StringTable* strings = nullptr;
    // Not 0 while an error stands: every interpreter loop stops at its next instruction.
    int32_t lastErrorCode = 0;
    // Interned, with one counted reference.
    String* lastErrorMessage = nullptr;
    PuxDictionary* prototypes = nullptr;
    PuxArray<NativeFunction*>* natives = nullptr;
    PrintCallback printCallback = nullptr;
    ErrorCallback errorCallback = nullptr;
    CompileErrorCallback compileErrorCallback = nullptr;

private:
    // registerNative and loadUnit, which throw std::bad_alloc when memory runs out.
    int32_t addNative(const char* name, int32_t minimum, int32_t maximum, NativeCallback callback);
    FunctionProto* loadRecords(PuxData* unit, BreakpointMap* breakpoints);

    // The natives by name and the prototypes that a later one of the same guid replaced.
    struct Internals;
    Internals* internals = nullptr;
};

// The permanent strings engine code compares against, interned by internWellKnownStrings.
struct WellKnownStrings {
    Value toString;
    Value sortKey;
    Value point;
    Value null;
    Value x;
    Value y;
    Value x1;
    Value y1;
    Value x2;
    Value y2;
    Value facing;
    Value onClickedAt;
    Value onKeyPressed;
};
extern WellKnownStrings wellKnownStrings;

} // namespace Sprig
