// Engine code calling into scripts: a function of the root table, of a table or a closure, run on
// a temporary thread with up to five arguments. Such a thread is not scheduled, so it cannot wait
// for later frames; a call that tries is refused and gives Sprig::invalidValue.
#include "sprig/vm/PuxSprigHost.h"

#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "engine/foundation/PuxLog.h"

namespace {

// How the call treats a thread that stops before it returns.
enum class Suspension {
    // A breakpoint is refused with a warning; a yield gives whatever is on top of the stack.
    TableCall,
    // A breakpoint and a yield are both refused as errors.
    ClosureCall,
};

Sprig::Value deliver(Sprig::Value* out, const Sprig::Value& value) {
    if (out != nullptr) *out = value;
    return value;
}

// Runs the closure on the thread, whose top argumentCount values are its arguments, and releases
// the thread.
Sprig::Value runOnThread(Sprig::Thread* thread, Sprig::Table* thisTable, Sprig::FunctionClosure* closure,
                         int32_t argumentCount, Suspension suspension) {
    const int32_t result = thread->call(thisTable, closure, argumentCount, 1);
    Sprig::Value value = Sprig::invalidValue;
    if (result == Sprig::ThreadBreakpoint) {
        if (suspension == Suspension::TableCall) {
            PuxLogWarning("Breakpoints not allowed in non-threads (i.e. direct system calls)");
        } else {
            PuxLogError("Breakpoints not allowed in non-threads.");
        }
    } else if (result == Sprig::ThreadYielded && suspension == Suspension::ClosureCall) {
        PuxLogError("Breaks not allowed in non-threads.");
    } else if (result >= 0) {
        Sprig::popValue(&value, thread);
    }
    PuxRelease(thread);
    return value;
}

// A temporary thread of the current VM (the host's while it runs) with the non-null arguments
// pushed in order; null without a VM.
Sprig::Thread* threadWithArguments(const Sprig::Value* const (&arguments)[5], int32_t* count) {
    *count = 0;
    if (Sprig::SprigVM::current() == nullptr) return nullptr;
    Sprig::Thread* thread = Sprig::newThread();
    if (thread == nullptr) return nullptr;
    for (const Sprig::Value* argument : arguments) {
        if (argument == nullptr) continue;
        thread->pushValue(*argument);
        (*count)++;
    }
    return thread;
}

// The closure at the key of the table (or its delegate), or null.
Sprig::FunctionClosure* closureAt(Sprig::Table* table, const Sprig::Value& key) {
    if (table == nullptr) return nullptr;
    Sprig::Value function{};
    if (table->get(key, &function) != 0 || function.type != Sprig::TypeClosure) return nullptr;
    return function.closure();
}

Sprig::Table* tableOf(const Sprig::Value& value) {
    return value.type == Sprig::TypeTable ? value.table() : nullptr;
}

} // namespace

Sprig::Value PuxSprigCallGlobal(Sprig::Value* out, const Sprig::Value& key, const Sprig::Value* a1,
                                const Sprig::Value* a2, const Sprig::Value* a3, const Sprig::Value* a4,
                                const Sprig::Value* a5) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    if (vm == nullptr) return deliver(out, Sprig::Value::makeNull());
    return PuxSprigCallTableFunction(out, vm->root, key, a1, a2, a3, a4, a5);
}

Sprig::Value PuxSprigCallMethod(Sprig::Value* out, const Sprig::Value& tableValue, const Sprig::Value& key,
                                const Sprig::Value* a1, const Sprig::Value* a2, const Sprig::Value* a3,
                                const Sprig::Value* a4, const Sprig::Value* a5) {
    return PuxSprigCallTableFunction(out, tableOf(tableValue), key, a1, a2, a3, a4, a5);
}

Sprig::Value PuxSprigCallTableFunction(Sprig::Value* out, Sprig::Table* table, const Sprig::Value& key,
                                       const Sprig::Value* a1, const Sprig::Value* a2, const Sprig::Value* a3,
                                       const Sprig::Value* a4, const Sprig::Value* a5) {
    Sprig::FunctionClosure* closure = closureAt(table, key);
    if (closure == nullptr) return deliver(out, Sprig::invalidValue);
    int32_t count = 0;
    Sprig::Thread* thread = threadWithArguments({a1, a2, a3, a4, a5}, &count);
    if (thread == nullptr) return deliver(out, Sprig::invalidValue);
    return deliver(out, runOnThread(thread, table, closure, count, Suspension::TableCall));
}

Sprig::Value PuxSprigCallClosure(Sprig::Value* out, Sprig::FunctionClosure* closure, const Sprig::Value* a1,
                                 const Sprig::Value* a2, const Sprig::Value* a3, const Sprig::Value* a4,
                                 const Sprig::Value* a5) {
    if (closure == nullptr) return deliver(out, Sprig::invalidValue);
    int32_t count = 0;
    Sprig::Thread* thread = threadWithArguments({a1, a2, a3, a4, a5}, &count);
    if (thread == nullptr) return deliver(out, Sprig::invalidValue);
    return deliver(out, runOnThread(thread, nullptr, closure, count, Suspension::ClosureCall));
}

Sprig::Value PuxSprigCallTableFunctionOnThread(Sprig::Value* out, Sprig::Thread* thread, Sprig::Table* table,
                                               const Sprig::Value& key, int32_t argumentCount) {
    if (thread == nullptr) return deliver(out, Sprig::invalidValue);
    Sprig::FunctionClosure* closure = closureAt(table, key);
    if (closure == nullptr || argumentCount < 0 || argumentCount > thread->depth()) {
        PuxRelease(thread);
        return deliver(out, Sprig::invalidValue);
    }
    return deliver(out, runOnThread(thread, table, closure, argumentCount, Suspension::TableCall));
}

Sprig::Value PuxSprigCallMethodOnThread(Sprig::Value* out, Sprig::Thread* thread,
                                        const Sprig::Value& tableValue, const Sprig::Value& key,
                                        int32_t argumentCount) {
    return PuxSprigCallTableFunctionOnThread(out, thread, tableOf(tableValue), key, argumentCount);
}

bool PuxSprigHasGlobalFunction(const Sprig::Value& key) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    return vm != nullptr && closureAt(vm->root, key) != nullptr;
}
