// The VM: becoming current, the native registry, the root table, loading units and running
// prototypes, and the print and error reports. Main thread only; the two formatting buffers are
// shared, so print and reportError are not reentrant.
#include "sprig/vm/SprigVM.h"

#include "sprig/vm/SprigBreakpointMap.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigCodeVerifier.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigNativeRegistration.h"
#include "sprig/vm/SprigPrint.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigStringTable.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigUnitReader.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Sprig {

// Reset to empty values when the current VM is destroyed, because the strings they point at go
// with that VM's string table.
WellKnownStrings wellKnownStrings = {};

namespace {

// Both formatting buffers hold this many bytes, so each printed or reported message is bounded by
// it.
constexpr int32_t MessageBufferSize = 10000;

// Set only through SprigVM::setCurrent here, which also switches the current string table and
// print handler along with it.
SprigVM* currentVM = nullptr;
// Called after each registration with the name and whether it was new; null means no one is told.
NativeRegistrationObserver registrationObserver = nullptr;
char printBuffer[MessageBufferSize];
char errorBuffer[MessageBufferSize];

// The table-method caller that table texts use: a closure method runs with the thread restored.
bool callTableMethod(Thread* thread, Table* table, const Value& method, Value* result) {
    // Without a thread there is nothing to run the method on, so the call reports failure.
    if (thread == nullptr) return false;
    // A method that is not a closure is passed on as a null closure; what happens then is up to
    // callMethodRestoring.
    FunctionClosure* closure = method.type == TypeClosure ? method.closure() : nullptr;
    return thread->callMethodRestoring(table, closure, result);
}

// Frees every object the registry still holds except the interned strings, which their table
// frees.
void destroyHeapObjects() {
    // Walks from the top of the registry down.
    for (int32_t i = liveObjectCount() - 1; i >= 0; i--) {
        // Destroying one object can release others and shrink the registry, so an index now past
        // its end is skipped rather than read.
        if (i >= liveObjectCount()) continue;
        RefCounted* object = liveObjectList()[i];
        if (object == nullptr) continue;
        // Interned strings, the permanent ones from internWellKnownStrings among them, are left
        // for the string table, which the destructor deletes after this.
        if (object->typeTag() != TypeString || !static_cast<String*>(object)->interned)
            RefCounted::destroy(object);
    }
}

} // namespace

// Each SprigVM owns one, created in the constructor and deleted last in the destructor.
struct SprigVM::Internals {
    // Native names to indices, over the texts of the natives' retained names.
    std::unordered_map<std::string_view, int32_t> nativeIndices;
    // Retained.
    std::vector<FunctionProto*> replacedPrototypes;
};

// The native keeps its own reference to the name, so the caller may drop its one afterwards, as
// addNative does.
NativeFunction::NativeFunction(PuxString* name, NativeCallback callback, int32_t minimum, int32_t maximum)
    : name(PuxRetain(name)), callback(callback), minimumArguments(minimum), maximumArguments(maximum) {}

NativeFunction::~NativeFunction() {
    name = PuxRelease(name);
}

SprigVM::SprigVM()
    : strings(new StringTable), prototypes(required(PuxNewKept<PuxDictionary>())),
      natives(required(PuxNewKept<PuxArray<NativeFunction*>>())), internals(new Internals) {
    // The live-object registry is reached through free functions rather than through the VM, so a
    // new VM starts it empty before making objects of its own.
    resetLiveObjects();
    setTableMethodCaller(callTableMethod);
    // Construction makes the new VM current, replacing whichever VM was current before.
    setCurrent(this);
}

SprigVM::~SprigVM() {
    // clear runs first, while the string table and the object registry still exist for the
    // released objects.
    clear();
    RefCounted::release(lastErrorMessage);
    lastErrorMessage = nullptr;
    // Only the current VM frees the heap; a VM that is not current leaves the registry to the one
    // that is.
    if (currentVM == this) {
        // The prototypes of closures still on the heap go with them.
        destroyHeapObjects();
        // These values point at permanent strings of the string table deleted below.
        wellKnownStrings = {};
        setCurrent(nullptr);
    }
    prototypes = PuxRelease(prototypes);
    delete strings;
    strings = nullptr;
    natives = PuxRelease(natives);
    delete internals;
}

SprigVM* SprigVM::current() {
    return currentVM;
}

void SprigVM::setCurrent(SprigVM* vm) {
    currentVM = vm;
    // Passing null clears both the string table and the print handler, so nothing interns into or
    // prints through a VM that is gone.
    setCurrentStringTable(vm != nullptr ? vm->strings : nullptr);
    setVMPrintHandler(vm != nullptr ? vm->printCallback : nullptr);
}

int32_t SprigVM::registerNative(const char* name, int32_t minimum, int32_t maximum, NativeCallback callback) {
    // addNative throws std::bad_alloc when memory runs out; it becomes a logged -1 here so callers
    // need not catch.
    try {
        return addNative(name, minimum, maximum, callback);
    } catch (const std::bad_alloc&) {
        PuxLogError("Out of memory: the native %s cannot be registered", name != nullptr ? name : "");
        return -1;
    }
}

int32_t SprigVM::addNative(const char* name, int32_t minimum, int32_t maximum, NativeCallback callback) {
    // A null name registers under the empty name, so it matches an existing empty-named native.
    const char* text = name != nullptr ? name : "";
    int32_t existing = nativeIndex(text);
    // Re-registering keeps the index, so code already holding it calls the same slot, now with the
    // new callback and bounds.
    if (existing >= 0) {
        NativeFunction* native = nativeAt(existing);
        native->callback = callback;
        native->minimumArguments = minimum;
        native->maximumArguments = maximum;
        if (registrationObserver != nullptr) registrationObserver(text, false);
        return existing;
    }
    // The empty name shares PuxEmptyString, retained so that the release below is balanced.
    PuxString* nameString = text[0] != 0 ? PuxNewKept<PuxString>(text) : PuxRetain(PuxEmptyString());
    if (nameString == nullptr) return -1;
    auto* native = PuxNewKept<NativeFunction>(nameString, callback, minimum, maximum);
    // The creation reference to the name goes; from here the native holds it.
    PuxRelease(nameString);
    if (native == nullptr) return -1;
    // The index is recorded first: a registry that cannot grow leaves no native without its name.
    int32_t index = natives->count();
    try {
        // The key views the text of the native's retained name, so it stays valid while the native
        // stays in natives.
        internals->nativeIndices.emplace(std::string_view(native->name->cString()), index);
        ThrowingContainers throwing;
        natives->addObject(native);
    } catch (const std::bad_alloc&) {
        // Removes the key added above so the map holds no index without a native behind it; the
        // exception then reaches registerNative.
        internals->nativeIndices.erase(std::string_view(native->name->cString()));
        PuxRelease(native);
        throw;
    }
    PuxRelease(native);
    if (registrationObserver != nullptr) registrationObserver(text, true);
    // The probe required of every new native: null thread, count -1, result ignored. Names that
    // were already registered are not probed again.
    if (callback != nullptr) callback(nullptr, -1);
    return index;
}

void setNativeRegistrationObserver(NativeRegistrationObserver observer) {
    registrationObserver = observer;
}

int32_t SprigVM::nativeIndex(const char* name) const {
    // A null name never matches, although addNative files a null name under the empty one.
    if (name == nullptr) return -1;
    auto found = internals->nativeIndices.find(std::string_view(name));
    return found != internals->nativeIndices.end() ? found->second : -1;
}

NativeFunction* SprigVM::nativeAt(int32_t index) const {
    return natives->objectAtIndex(index);
}

int32_t SprigVM::nativeCount() const {
    return natives->count();
}

void SprigVM::createRootTable() {
    Table* table = nullptr;
    try {
        // Allocated before the old root is touched, so a failure leaves the previous root in
        // place.
        table = new Table();
    } catch (const std::bad_alloc&) {
        PuxLogError("Out of memory: the root table cannot be made");
        return;
    }
    // The old root loses this VM's reference only once the new one exists.
    if (root != nullptr) RefCounted::release(root);
    root = table;
    RefCounted::retain(root);
    // The natives are registered even if the strings below fail to intern; that failure only logs
    // and the new root stays.
    registerCoreNatives();
    try {
        internWellKnownStrings();
    } catch (const std::bad_alloc&) {
        PuxLogError("Out of memory: the well-known strings cannot be made");
    }
}

void SprigVM::internWellKnownStrings() {
    WellKnownStrings& w = wellKnownStrings;
    // Permanent strings are skipped by destroyHeapObjects, so these last until the string table
    // itself is deleted.
    makePermanentStringValue(&w.toString, "_tostring");
    makePermanentStringValue(&w.sortKey, "_sortkey");
    makePermanentStringValue(&w.point, "point");
    makePermanentStringValue(&w.null, "null");
    makePermanentStringValue(&w.x, "x");
    makePermanentStringValue(&w.y, "y");
    makePermanentStringValue(&w.x1, "x1");
    makePermanentStringValue(&w.y1, "y1");
    makePermanentStringValue(&w.x2, "x2");
    makePermanentStringValue(&w.y2, "y2");
    makePermanentStringValue(&w.facing, "facing");
    makePermanentStringValue(&w.onClickedAt, "onClickedAt");
    makePermanentStringValue(&w.onKeyPressed, "onKeyPressed");
}

void SprigVM::clear() {
    FunctionClosure::releaseSpareActivations();
    Table::releaseSpareNodeArrays();
    prototypes->removeAllObjects();
    // loadRecords retained these so that results handed out earlier stayed valid; those references
    // end here.
    for (FunctionProto* prototype : internals->replacedPrototypes)
        PuxRelease(prototype);
    internals->replacedPrototypes.clear();
    if (root != nullptr) {
        // The table is emptied before the reference is dropped, so its entries are released even
        // if something else still holds the table.
        root->clear();
        RefCounted::release(root);
        root = nullptr;
    }
    // Compile-time constants belong to the scripts just dropped.
    Compiler::clearConsts();
}

void SprigVM::shutdown() {
    clear();
    // Afterwards interning and printing have no table or handler until some VM is made current
    // again.
    setCurrent(nullptr);
}

FunctionProto* SprigVM::findPrototype(const char* guid) const {
    if (guid == nullptr) return nullptr;
    return static_cast<FunctionProto*>(prototypes->objectForCStringKey(guid));
}

void SprigVM::removePrototype(FunctionProto* prototype) {
    if (prototype != nullptr) prototypes->removeObjectForKey(prototype->guid);
}

FunctionProto* SprigVM::loadUnit(PuxData* unit, BreakpointMap* breakpoints) {
    // The reader interns strings into the current string table, so this VM must be current before
    // any record is read.
    setCurrent(this);
    ThrowingContainers throwing;
    try {
        return loadRecords(unit, breakpoints);
    } catch (const std::bad_alloc&) {
        error(nullptr, ErrorGeneral, "Out of memory while loading a compiled unit");
        return nullptr;
    }
}

FunctionProto* SprigVM::loadRecords(PuxData* unit, BreakpointMap* breakpoints) {
    // Starts at the beginning of the unit; each read advances it past one record.
    uint32_t position = 0;
    FunctionProto* first = nullptr;
    std::vector<std::string> rootGuids;
    for (;;) {
        // One new prototype per record; this function owns its creation reference until the
        // dictionary holds it.
        auto* prototype = required(PuxNewKept<FunctionProto>(this));
        int32_t read = UnitRecordBad;
        // The record is let go if anything ends the load before the prototypes hold it.
        try {
            read = readFunctionRecord(prototype, unit, &position);
            const char* damage = nullptr;
            // Verification runs only on records that read completely; damaged code is treated like
            // a bad record and ends the load.
            if (read != UnitRecordBad && !verifyPrototypeCode(prototype, &damage)) {
                PuxLogWarning("Function %s (%@) has damaged code: %s", prototype->nameText(), prototype->guid,
                              damage);
                read = UnitRecordBad;
            }
            if (read == UnitRecordBad) {
                // A bad record ends the load with null, while prototypes stored from earlier
                // records stay registered.
                PuxRelease(prototype);
                break;
            }
            if (breakpoints != nullptr) {
                // Line records are entered only once the prototype has passed verification.
                for (int32_t i = 0; i < prototype->lineCount; i++)
                    breakpoints->add(&prototype->lineRecords[static_cast<size_t>(i)]);
            }
            // A guid already loaded, from this unit or an earlier one, is logged; the stored
            // prototype moves to the replaced list, since a caller may still hold it as an earlier
            // result.
            if (FunctionProto* stored = findPrototype(prototype->guid->cString())) {
                PuxLogError("Collisions with function %s and %s (%@)", stored->nameText(),
                            prototype->nameText(), prototype->guid);
                // Reserving first makes a failed allocation throw before the retain, so no
                // reference is taken that the list would not hold.
                internals->replacedPrototypes.reserve(internals->replacedPrototypes.size() + 1);
                internals->replacedPrototypes.push_back(PuxRetain(stored));
            }
            // Root functions are remembered by guid rather than pointer, so the later lookup finds
            // whichever prototype the guid maps to by the end of the unit.
            if (std::strcmp(prototype->nameText(), "$root$") == 0)
                rootGuids.emplace_back(prototype->guid->cString());
            prototypes->setObjectForKey(prototype->guid, prototype, true);
        } catch (const std::bad_alloc&) {
            // On a memory failure this record's prototype is released and the exception goes on to
            // loadUnit.
            PuxRelease(prototype);
            throw;
        }
        if (first == nullptr) first = prototype;
        if (read == UnitRecordLast) {
            // Example: records A ($root$), B and C ($root$), C last: A is returned without being
            // run here, C runs once, and a thread it leaves suspended is released.
            for (const std::string& guid : rootGuids) {
                FunctionProto* rootFunction = findPrototype(guid.c_str());
                if (rootFunction != nullptr && rootFunction != first)
                    PuxRelease(runPrototype(rootFunction, nullptr, false));
            }
            return first;
        }
    }
    // Reached only when a bad record breaks the loop.
    return nullptr;
}

Thread* SprigVM::runPrototype(FunctionProto* prototype, Value* out, bool quiet) {
    if (prototype == nullptr) return nullptr;
    setCurrent(this);
    auto* thread = PuxNewKept<Thread>(this);
    if (thread == nullptr) {
        // A quiet run reports nothing when the thread itself cannot be made.
        if (!quiet) threadOutOfMemory(nullptr);
        return nullptr;
    }
    thread->quiet = quiet;
    FunctionClosure* closure = nullptr;
    try {
        // The prototype's body becomes a closure over the root table, with no enclosing closure.
        closure = new FunctionClosure(prototype, nullptr, root);
    } catch (const std::bad_alloc&) {
        threadOutOfMemory(thread);
        PuxRelease(thread);
        return nullptr;
    }
    // One result is asked for only when out is given.
    int32_t result = thread->callClosure(root, closure, 0, out != nullptr ? 1 : 0);
    // A pushed frame has not run yet; run executes it from the bottom frame.
    if (result == ThreadFramePushed) result = thread->run(0);
    // A suspended thread can be resumed later, so its reference passes to the caller.
    if (result == ThreadYielded) return thread;
    // A result that cannot be copied leaves out null rather than whatever it held before.
    if (result == ThreadFinished && out != nullptr && thread->copyAt(-1, out) != 0) *out = Value::makeNull();
    PuxRelease(thread);
    return nullptr;
}

void SprigVM::print(const char* format, ...) {
    // Without a print callback the arguments are not even formatted.
    if (printCallback == nullptr || format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    PuxVFormatBuffer(printBuffer, MessageBufferSize, format, arguments);
    va_end(arguments);
    // The callback receives the shared buffer, whose text the next print overwrites.
    printCallback(printBuffer);
}

int32_t SprigVM::reportError(Thread* thread, int32_t code, const LineRecord* record, const char* format,
                             va_list arguments) {
    // A null format records nothing and calls no callback; only the code comes back.
    if (format == nullptr) return code;
    PuxVFormatBuffer(errorBuffer, MessageBufferSize, format, arguments);
    String* message = nullptr;
    try {
        // Interning keeps the message after the next report overwrites errorBuffer.
        message = internString(errorBuffer);
    } catch (const std::bad_alloc&) {
        // Reported without a kept message: the callback gets the buffer's text.
    }
    // The new message is retained before the old one is released, so reporting the same interned
    // text again does not free it in between.
    RefCounted::retain(message);
    RefCounted::release(lastErrorMessage);
    lastErrorMessage = message;
    // Set even when the message could not be interned.
    lastErrorCode = code;
    if (errorCallback != nullptr) {
        const char* text = message != nullptr ? message->text : errorBuffer;
        const char* source = record != nullptr && record->source != nullptr ? record->source : "";
        errorCallback(thread, text, source, record != nullptr ? record->line : 0);
    }
    return code;
}

int32_t SprigVM::error(Thread* thread, int32_t code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The arguments travel on as a va_list and are ended here once reportError has formatted them.
    int32_t result = reportError(thread, code, nullptr, format, arguments);
    va_end(arguments);
    return result;
}

void SprigVM::clearLastError() {
    // Only the code is reset; lastErrorMessage keeps the last message until the next report or the
    // VM's destruction.
    lastErrorCode = 0;
}

void SprigVM::setPrintCallback(PrintCallback callback) {
    printCallback = callback;
    // A VM that is not current only stores the callback; setCurrent hands it to the heap later.
    if (currentVM == this) setVMPrintHandler(callback);
}

} // namespace Sprig
