// The core natives that every VM registers when its root table is created: type inspection,
// table delegates, array construction, cloning, errors, printing and dumping of values, points
// and process exit. Written against the native-call interface; each returns 0 for the probe call.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include <cstdlib>

namespace Sprig {

namespace {

// The dumpvar depth when the script gives none.
constexpr int32_t DefaultDumpDepth = 10;

// The answers of "typeof".
constexpr int32_t TypeofOther = 0;
constexpr int32_t TypeofNull = 1;
constexpr int32_t TypeofNumber = 2;
constexpr int32_t TypeofString = 3;
constexpr int32_t TypeofArray = 4;
constexpr int32_t TypeofTable = 5;
constexpr int32_t TypeofClosure = 6;

// Whether table lies on the delegate chain that starts at start (start included). A chain
// cannot loop, since setdelegate refuses every delegate that would close one.
bool onDelegateChain(const Table* start, const Table* table) {
    // A null start ends the walk at once, so clearing a delegate is never taken for a loop.
    for (const Table* link = start; link != nullptr; link = link->delegate) {
        if (link == table) return true;
    }
    return false;
}

// Takes the table as the first argument and the new delegate as the second; a null second argument
// clears the delegate, and any other non-table is an error.
int32_t setdelegateNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Table* table = argTable(thread, -2);
    if (table == nullptr) return threadError(thread, ErrorArgumentType, "Setting delegate for non-table.");
    Table* delegate = argTable(thread, -1);
    if (delegate == nullptr && argType(thread, -1) != TypeNull)
        return threadError(thread, ErrorArgumentType, "Setting delegate to non-table.");
    // A delegate that would close a loop is refused quietly: lookups follow one delegate step,
    // but the chain walk above and the collector's marking must always end.
    if (delegate == table->delegate || onDelegateChain(delegate, table)) return 0;
    table->delegate = delegate;
    return 0;
}

int32_t getdelegateNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Table* table = argTable(thread, -1);
    if (table == nullptr) return threadError(thread, ErrorArgumentType, "Getting delegate for non-table.");
    return pushTable(thread, table->delegate);
}

int32_t roottableNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushTable(thread, threadRootTable(thread));
}

int32_t suspendthreadNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    thread->suspend();
    return 0;
}

int32_t printNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    thread->printArgs(argc, 1);
    return 0;
}

int32_t sizeofNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The string test comes first, then the array test, then the table test; numbers, null, points
    // and closures all give 0.
    if (String* string = argStringObject(thread, -1)) return pushInt(thread, string->length);
    if (Array* array = argArray(thread, -1)) return pushInt(thread, array->count);
    if (Table* table = argTable(thread, -1)) return pushInt(thread, table->count());
    return pushInt(thread, 0);
}

// Ints and floats both answer TypeofNumber; any type not listed here, points included, answers
// TypeofOther (0).
int32_t typeofNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    switch (argType(thread, -1)) {
    case TypeNull:
        return pushInt(thread, TypeofNull);
    case TypeInt:
    case TypeFloat:
        return pushInt(thread, TypeofNumber);
    case TypeString:
        return pushInt(thread, TypeofString);
    case TypeArray:
        return pushInt(thread, TypeofArray);
    case TypeTable:
        return pushInt(thread, TypeofTable);
    case TypeClosure:
        return pushInt(thread, TypeofClosure);
    default:
        return pushInt(thread, TypeofOther);
    }
}

int32_t arrayNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The count is the first argument, read at -argc, whether one or two arguments were given.
    int32_t count = argInt(thread, -argc, 0);
    // A negative count asks for nothing; one above the limit is refused rather than attempted.
    if (count < 0) count = 0;
    if (count > MaxArrayCount)
        return threadError(thread, ErrorGeneral, "Array of %d elements is larger than the limit of %d.",
                           count, MaxArrayCount);
    Array* array = newArray(count);
    // Every element is set from the same fill value. Without a second argument, or with a null
    // one, the elements stay as newArray leaves them.
    if (argc == 2 && argType(thread, -1) != TypeNull) {
        const Value* fill = argValue(thread, -1);
        for (int32_t i = 0; i < count; i++)
            array->set(i, fill);
    }
    return pushArray(thread, array);
}

int32_t errorNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // A missing or non-string argument gives the text "Unknown error".
    const char* message = argString(thread, -1);
    // The script's text is the message as it stands, never a format.
    return threadError(thread, ErrorRaised, "%s", message != nullptr ? message : "Unknown error");
}

int32_t dumpvarNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The depth is read only when a second argument is given; the value to dump is always the
    // first argument, at -argc.
    int32_t maximumDepth = argc == 2 ? argInt(thread, -1, DefaultDumpDepth) : DefaultDumpDepth;
    const Value* value = argValue(thread, -argc);
    // Falls back to the current machine when the thread has none. If there is no value or no
    // machine, nothing is dumped.
    SprigVM* machine = thread->vm != nullptr ? thread->vm : SprigVM::current();
    if (value != nullptr && machine != nullptr) machine->dumpValue(*value, 0, maximumDepth);
    return 0;
}

int32_t dumpstackNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    thread->dumpCallStack();
    return 0;
}

int32_t safegetNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    // The table and the key are the first two arguments, at -argc and 1-argc, for both two and
    // three arguments.
    Table* table = argTable(thread, -argc);
    const Value* key = argValue(thread, 1 - argc);
    Value found;
    if (table != nullptr && key != nullptr && table->get(*key, &found) == 0) return pushValue(thread, &found);
    // With a third argument it stands as the default. For example, safeget(t, "k", 5) gives 5 when
    // t has no "k", where safeget(t, "k") would give null; a non-table first argument takes this
    // path too.
    return argc == 3 ? pushValue(thread, argValue(thread, -1)) : pushNull(thread);
}

int32_t cloneNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    const Value* value = argValue(thread, -1);
    if (value == nullptr) return pushNull(thread);
    // Only arrays and tables get a new object. Every other type listed here is pushed back as it
    // is, so a cloned string or closure is the same object.
    switch (value->type) {
    case TypeArray:
        return pushArray(thread, value->array()->copy());
    case TypeTable:
        return pushTable(thread, value->table()->clone());
    case TypeNull:
    case TypePoint:
    case TypeInt:
    case TypeFloat:
    case TypeString:
    case TypeClosure:
        return pushValue(thread, value);
    // Any type not handled above raises an index-type error that names the value's type.
    default:
        return threadError(thread, ErrorIndexType, "Can't clone a %s", typeName(value));
    }
}

int32_t pointNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Both "point" and "pair" call this native. x is the first argument and y the second, each 0
    // when not read as a float.
    return pushPoint(thread, PuxPoint(argFloat(thread, -2, 0), argFloat(thread, -1, 0)));
}

int32_t pointxNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, argPoint(thread, -1).x);
}

int32_t pointyNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    return pushFloat(thread, argPoint(thread, -1).y);
}

int32_t sysexitNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // The first argument becomes the process exit status. std::exit does not return, so nothing is
    // pushed.
    std::exit(argInt(thread, -1, 0));
}

// Registered with a fixed argument count, but it does nothing and pushes nothing.
int32_t dumpupvarsNative(Thread*, int32_t) {
    return 0;
}

int32_t dumptableNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (Table* table = argTable(thread, -1)) table->dump();
    return 0;
}

int32_t tracefNative(Thread*, int32_t) {
    return 0;
}

} // namespace

// registerNativeExact fixes the argument count, while registerNative takes a lowest and a highest
// count; for example, array accepts one or two arguments and print zero to ninety-nine.
void SprigVM::registerCoreNatives() {
    registerNativeExact("setdelegate", 2, setdelegateNative);
    registerNativeExact("getdelegate", 1, getdelegateNative);
    registerNativeExact("roottable", 0, roottableNative);
    registerNativeExact("suspendthread", 0, suspendthreadNative);
    registerNative("print", 0, 99, printNative);
    registerNativeExact("sizeof", 1, sizeofNative);
    registerNativeExact("typeof", 1, typeofNative);
    registerNative("array", 1, 2, arrayNative);
    registerNativeExact("error", 1, errorNative);
    registerNative("dumpvar", 1, 2, dumpvarNative);
    registerNativeExact("dumpstack", 0, dumpstackNative);
    registerNative("safeget", 2, 3, safegetNative);
    registerNativeExact("clone", 1, cloneNative);
    registerNativeExact("point", 2, pointNative);
    // Another name for point that shares the same native.
    registerNativeExact("pair", 2, pointNative);
    registerNativeExact("pointx", 1, pointxNative);
    registerNativeExact("pointy", 1, pointyNative);
    registerNativeExact("sysexit", 1, sysexitNative);
    registerNativeExact("dumpupvars", 1, dumpupvarsNative);
    registerNativeExact("dumptable", 1, dumptableNative);
    registerNative("tracef", 0, 2, tracefNative);
}

} // namespace Sprig
