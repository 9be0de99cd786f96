// The array natives of the standard library: adding, inserting, finding, removing, resizing,
// shuffling, filtering, mapping, counting and sorting a script array in place. Natives that take
// a script function call it on their own thread and run it to its end for each element.
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigStandardNatives.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxRandom.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Sprig {

namespace {

// Calls the function with the arguments on the native's own thread and leaves its result on top
// of the stack: 0. Otherwise the thread's frames and stack are as they were and the result is
// an error code: the function's own error, already reported, or a refusal when the function
// tries to suspend the thread or stops at a breakpoint, which a native cannot wait for.
int32_t pushCallResult(Thread* thread, const char* nativeName, FunctionClosure* function,
                       std::initializer_list<Value> arguments) {
    FunctionClosure* const savedErrorFrame = thread->errorFrame;
    const int32_t savedFrameCount = thread->frameCount;
    Value* const savedStackPointer = thread->stackPointer;
    const int32_t savedStatus = thread->status;
    for (const Value& argument : arguments) {
        // A full stack fails the native; the call that pushed reports it.
        if (!thread->pushValue(argument)) {
            thread->stackPointer = savedStackPointer;
            return ErrorGeneral;
        }
    }
    const int32_t outcome = thread->call(nullptr, function, static_cast<int32_t>(arguments.size()), 1);
    Value result = Value::makeNull();
    if (outcome == ThreadReturned) thread->pop(&result);
    for (int32_t i = savedFrameCount; i < thread->frameCount; i++)
        thread->frames[i] = nullptr;
    thread->frameCount = savedFrameCount;
    thread->stackPointer = savedStackPointer;
    thread->status = savedStatus;
    if (savedErrorFrame != nullptr) thread->errorFrame = savedErrorFrame;
    if (outcome == ThreadReturned) {
        thread->pushValue(result);
        return 0;
    }
    if (outcome == ThreadYielded || outcome == ThreadBreakpoint || outcome == ThreadFinished)
        return threadError(thread, ErrorGeneral, "Can't suspend inside %s.", nativeName);
    return ErrorGeneral;
}

// A closure argument's closure, or null.
FunctionClosure* closureOf(const Value* value) {
    return value != nullptr && value->type == TypeClosure ? value->closure() : nullptr;
}

// A number's value truncated toward zero.
int32_t truncatedNumber(const Value& value) {
    return value.type == TypeFloat ? truncateToInt(value.floatValue()) : value.intValue();
}

// The truth of a function's result for arrayfilter, arraycount and arrayfind.
bool keepsElement(const Value& result) {
    return !result.isNull() && (!result.isNumber() || truncatedNumber(result) != 0);
}
bool countsElement(const Value& result) {
    return result.isNumber() && truncatedNumber(result) != 0;
}
bool findsElement(const Value& result) {
    return result.type == TypeFloat ? truncateToInt(result.floatValue()) != 0 : result.intValue() != 0;
}

// Element equality: numbers across kinds by their float values, null with null, anything else
// by tag and payload. With exactFloats two floats match only with equal bit patterns.
bool elementEquals(const Value& element, const Value& needle, bool exactFloats) {
    if (needle.type == TypeFloat && element.isNumber()) {
        if (exactFloats && element.type == TypeFloat)
            return std::bit_cast<uint32_t>(element.floatValue()) ==
                   std::bit_cast<uint32_t>(needle.floatValue());
        return element.numberAsFloat() == needle.floatValue();
    }
    if (needle.type == TypeInt && element.isNumber())
        return element.numberAsFloat() == static_cast<float>(needle.intValue());
    if (needle.isNull()) return element.isNull();
    if (element.type == TypeString && needle.type == TypeString)
        return sameText(element.string(), needle.string());
    return element.type == needle.type && element.payload == needle.payload;
}

// Strings byte by byte as signed bytes, a prefix before the longer string: below, equal to or
// above zero.
int32_t compareTexts(const String* a, const String* b) {
    const int32_t shorter = a->length < b->length ? a->length : b->length;
    for (int32_t i = 0; i < shorter; i++) {
        const auto x = static_cast<signed char>(a->text[i]);
        const auto y = static_cast<signed char>(b->text[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a->length == b->length ? 0 : (a->length < b->length ? -1 : 1);
}

// A table's "_sortkey" string through the chain lookup, or null.
const String* sortKeyOf(Table* table) {
    Value key;
    if (table == nullptr || tableLookup(table, wellKnownStrings.sortKey, &key) != 0) return nullptr;
    return key.type == TypeString ? key.string() : nullptr;
}

// The order of two sort keys: 1 when x goes after y, -1 when before, 0 when they are equal or
// cannot be compared (which keeps them where they are). Null comes before everything else.
int32_t compareKeys(const Value& x, const Value& y) {
    if (x.isNull()) return y.isNull() ? 0 : -1;
    if (y.isNull()) return 1;
    if (x.type == TypeInt && y.type == TypeInt)
        return x.intValue() == y.intValue() ? 0 : (x.intValue() < y.intValue() ? -1 : 1);
    if (x.isNumber() && y.isNumber()) {
        const float a = x.numberAsFloat();
        const float b = y.numberAsFloat();
        return a > b ? 1 : (a < b ? -1 : 0);
    }
    if (x.type == TypeString && y.type == TypeString && x.string() != nullptr && y.string() != nullptr)
        return compareTexts(x.string(), y.string());
    if (x.type == TypeTable && y.type == TypeTable) {
        const String* a = sortKeyOf(x.table());
        const String* b = sortKeyOf(y.table());
        return a != nullptr && b != nullptr ? compareTexts(a, b) : 0;
    }
    return 0;
}

// Short runs are put in order by insertion before the merges begin.
constexpr int32_t InsertionRun = 12;

// A stable merge sort of the items: insertion sort on short runs, then bottom-up merges through
// the scratch buffer, which holds as many items. outOfOrder(a, b) is 1 when a goes after b, 0
// when the two keep their order, and below 0 to give up; the sort then returns that value and
// the items are left half sorted. Only a strict "goes after" moves an item past another, so
// items of equal keys keep their order and any consistent comparison gives the order a stable
// sort must give.
template <class Item, class OutOfOrder>
int32_t mergeSort(Item* items, Item* scratch, int32_t count, OutOfOrder outOfOrder) {
    for (int32_t start = 0; start < count; start += InsertionRun) {
        const int32_t end = std::min(start + InsertionRun, count);
        for (int32_t i = start + 1; i < end; i++) {
            const Item moving = items[i];
            int32_t j = i;
            while (j > start) {
                const int32_t order = outOfOrder(items[j - 1], moving);
                if (order < 0) {
                    items[j] = moving;
                    return order;
                }
                if (order == 0) break;
                items[j] = items[j - 1];
                j--;
            }
            items[j] = moving;
        }
    }
    Item* from = items;
    Item* to = scratch;
    for (int32_t width = InsertionRun; width < count; width *= 2) {
        for (int32_t left = 0; left < count; left += 2 * width) {
            const int32_t middle = std::min(left + width, count);
            const int32_t right = std::min(left + 2 * width, count);
            // Runs already in order (common for sorted input) are copied after one comparison.
            bool inOrder = middle == right;
            if (!inOrder) {
                const int32_t order = outOfOrder(from[middle - 1], from[middle]);
                if (order < 0) return order;
                inOrder = order == 0;
            }
            if (inOrder) {
                std::copy(from + left, from + right, to + left);
                continue;
            }
            int32_t i = left;
            int32_t j = middle;
            int32_t k = left;
            while (i < middle && j < right) {
                const int32_t order = outOfOrder(from[i], from[j]);
                if (order < 0) return order;
                to[k++] = order > 0 ? from[j++] : from[i++];
            }
            std::copy(from + j, from + right, std::copy(from + i, from + middle, to + k));
        }
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + count, items);
    return 0;
}

// Sorts by the elements themselves. Comparing elements runs no script and allocates nothing,
// so the elements are sorted where they are. A short array needs no scratch buffer.
void sortElements(Array* array, int32_t direction) {
    if (array->count < 2) return;
    std::vector<Value> scratch(array->count > InsertionRun ? static_cast<size_t>(array->count) : 0);
    mergeSort(array->at(0), scratch.data(), array->count, [direction](const Value& a, const Value& b) {
        return compareKeys(a, b) * direction > 0 ? 1 : 0;
    });
}

// Sorts by the keys of a key function, which is called for both elements of every comparison;
// the keys wait on the stack. The sort orders element indices and moves the elements only once
// it is done, so while the function runs, and when it fails, every element is in the array
// exactly once. Should the function shrink the array under an element it compares, the sort
// stops and the array stays as the function left it.
int32_t sortByKeys(Thread* thread, const char* nativeName, Array* array, FunctionClosure* keyFunction,
                   int32_t direction) {
    const int32_t count = array->count;
    if (count < 2) return 0;
    // The indices, then as many again for the merge sort's scratch.
    std::vector<int32_t> indices(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; i++)
        indices[static_cast<size_t>(i)] = i;
    // Why the sort stopped: an error code of the key function, or ranOut.
    constexpr int32_t ranOut = 1;
    int32_t stopReason = 0;
    const auto stop = [&stopReason](int32_t reason) {
        stopReason = reason;
        return -1;
    };
    const auto outOfOrder = [&](int32_t a, int32_t b) -> int32_t {
        const Value* first = array->at(a);
        if (first == nullptr) return stop(ranOut);
        if (const int32_t code = pushCallResult(thread, nativeName, keyFunction, {*first}); code < 0)
            return stop(code);
        const Value* second = array->at(b);
        const int32_t code =
            second != nullptr ? pushCallResult(thread, nativeName, keyFunction, {*second}) : ranOut;
        if (code != 0) {
            thread->popN(1);
            return stop(code);
        }
        const int32_t keyOrder = compareKeys(*thread->at(-2), *thread->at(-1));
        thread->popN(2);
        if (array->at(a) == nullptr || array->at(b) == nullptr) return stop(ranOut);
        return keyOrder * direction > 0 ? 1 : 0;
    };
    if (mergeSort(indices.data(), indices.data() + count, count, outOfOrder) < 0)
        return stopReason < 0 ? stopReason : 0;
    // Elements the function appended stay after the sorted ones.
    if (array->count < count) return 0;
    std::vector<Value> sorted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++)
        sorted[static_cast<size_t>(i)] = *array->at(indices[static_cast<size_t>(i)]);
    std::copy(sorted.begin(), sorted.end(), array->at(0));
    return 0;
}

// A stable sort in the key order of the direction (1 ascending, -1 descending): 0, or the key
// function's failure, already reported.
int32_t sortArray(Thread* thread, const char* nativeName, Array* array, FunctionClosure* keyFunction,
                  int32_t direction) {
    if (keyFunction == nullptr) {
        sortElements(array, direction);
        return 0;
    }
    return sortByKeys(thread, nativeName, array, keyFunction, direction);
}

// The result of a two-argument native that returns its array argument (at -2): that slot holds
// the array's value already, so dropping the value above it leaves the result on top, where the
// call finds it without another push.
int32_t leaveArrayArgument(Thread* thread) {
    thread->popN(1);
    return 1;
}

int32_t arrayappendNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "Appending to non-array.");
    array->append(thread->at(-1));
    return leaveArrayArgument(thread);
}

int32_t arrayprependNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "Prepending to non-array.");
    array->prepend(thread->at(-1));
    return leaveArrayArgument(thread);
}

int32_t arrayaddNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "Adding to non-array.");
    const Value* value = argValue(thread, -1);
    if (array->find(*value) >= 0) return pushInt(thread, 0);
    array->append(value);
    return pushInt(thread, 1);
}

int32_t arrayextendNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayextend on non-array");
    if (argType(thread, -1) == TypeNull) return pushArray(thread, array);
    Array* source = argArray(thread, -1);
    if (source == nullptr) return threadError(thread, ErrorArgumentType, "arrayextend using non-array");
    // Counted first: an array extended with itself grows while it is read.
    const int32_t n = source->count;
    if (array->back < n) array->grow(0, n);
    for (int32_t i = 0; i < n; i++) {
        const Value element = *source->at(i);
        array->append(&element);
    }
    return pushArray(thread, array);
}

int32_t arrayresizeNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -argc);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayresize on non-array");
    const int32_t size = argInt(thread, 1 - argc, 0);
    if (size > MaxArrayCount)
        return threadError(thread, ErrorGeneral, "Array of %d elements is larger than the limit of %d.", size,
                           MaxArrayCount);
    array->resize(size, argc == 3 ? argValue(thread, -1) : nullptr);
    return pushArray(thread, array);
}

int32_t arrayfindNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayfind in non-array.");
    const Value* needle = argValue(thread, -1);
    FunctionClosure* test = closureOf(needle);
    if (test == nullptr) {
        const int32_t index = array->find(*needle);
        return index >= 0 ? pushInt(thread, index) : 0;
    }
    for (int32_t i = 0; array->at(i) != nullptr; i++) {
        const int32_t code = pushCallResult(thread, "arrayfind", test, {*array->at(i)});
        if (code < 0) return code;
        Value result;
        thread->pop(&result);
        if (findsElement(result)) return pushInt(thread, i);
    }
    return 0;
}

int32_t arrayremoveindexNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -2) == TypeNull) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayremove in non-array.");
    int32_t index = 0;
    if (getInt(thread, -1, &index) != 0)
        return threadError(thread, ErrorArgumentType, "using non-int as an array index.");
    array->removeAt(index);
    return 0;
}

int32_t arrayfindremoveNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    if (argType(thread, -argc) == TypeNull) return 0;
    Array* array = argArray(thread, -argc);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayfindremove in non-array.");
    const Value needle = *argValue(thread, 1 - argc);
    const bool all = argc == 3 && argInt(thread, -1, 0) != 0;
    int32_t removed = 0;
    // Elements before a removed one did not match, so each later search can start where the
    // last removal was instead of at the front.
    for (int32_t i = 0; i < array->count;) {
        if (!elementEquals(*array->at(i), needle, false)) {
            i++;
            continue;
        }
        array->removeAt(i);
        removed++;
        if (!all) break;
    }
    return pushInt(thread, removed);
}

// The array and index of arrayinsertbefore and arrayinsertafter, or an error code.
int32_t insertionPlace(Thread* thread, Array** array, int32_t* index) {
    *array = argArray(thread, -3);
    if (*array == nullptr) return threadError(thread, ErrorArgumentType, "arrayremove in non-array.");
    if (argType(thread, -2) != TypeInt)
        return threadError(thread, ErrorArgumentType, "using non-int as an array index.");
    *index = argValue(thread, -2)->intValue();
    return 0;
}

int32_t arrayinsertbeforeNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = nullptr;
    int32_t index = 0;
    if (const int32_t code = insertionPlace(thread, &array, &index); code < 0) return code;
    array->insertBefore(index, argValue(thread, -1));
    return 0;
}

int32_t arrayinsertafterNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = nullptr;
    int32_t index = 0;
    if (const int32_t code = insertionPlace(thread, &array, &index); code < 0) return code;
    array->insertAfter(index, argValue(thread, -1));
    return 0;
}

int32_t arrayshuffleNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -1) == TypeNull) return 0;
    Array* array = argArray(thread, -1);
    if (array == nullptr) return threadError(thread, ErrorGeneral, "shuffling non-array");
    const int32_t n = array->count;
    for (int32_t i = 0; i < n - 1; i++) {
        const auto draw = static_cast<int32_t>(PuxRandomStep() >> 16);
        const int32_t offset = draw % (n - i);
        if (offset != 0) std::swap(*array->at(i), *array->at(i + offset));
    }
    return pushArray(thread, array);
}

int32_t arrayfirstNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -1);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayfirst on non-array.");
    return array->count > 0 ? pushValue(thread, array->at(0)) : 0;
}

int32_t arraylastNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -1);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arraylast on non-array.");
    return array->count > 0 ? pushValue(thread, array->at(array->count - 1)) : 0;
}

int32_t arrayremovefirstNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -1) == TypeNull) return 0;
    Array* array = argArray(thread, -1);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayremovefirst on non-array.");
    if (array->count == 0) return 0;
    const Value first = *array->at(0);
    array->removeAt(0);
    return pushValue(thread, &first);
}

int32_t arrayremovelastNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    if (argType(thread, -1) == TypeNull) return 0;
    Array* array = argArray(thread, -1);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arrayremovelast on non-array.");
    if (array->count == 0) return 0;
    const Value last = *array->at(array->count - 1);
    array->removeAt(array->count - 1);
    return pushValue(thread, &last);
}

int32_t arrayfilterNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorGeneral, "Using arrayfilter on non-array.");
    FunctionClosure* test = closureOf(argValue(thread, -1));
    if (test == nullptr) return threadError(thread, ErrorGeneral, "Using arrayfilter with a non-function.");
    // The new array waits on the stack, under every call, until it is the result.
    Array* kept = newArray(0);
    pushArray(thread, kept);
    for (int32_t i = 0; i < array->count; i++) {
        const int32_t code = pushCallResult(thread, "arrayfilter", test, {Value::makeInt(i), *array->at(i)});
        if (code < 0) return code;
        Value result;
        thread->pop(&result);
        // The function may have shortened the array.
        if (keepsElement(result) && array->at(i) != nullptr) kept->append(array->at(i));
    }
    return 1;
}

int32_t arrayapplyNative(Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    Array* array = argArray(thread, -2);
    if (array == nullptr) return threadError(thread, ErrorGeneral, "Using arrayapply on non-array.");
    FunctionClosure* function = closureOf(argValue(thread, -1));
    if (function == nullptr)
        return threadError(thread, ErrorGeneral, "Using arrayapply with a non-function.");
    for (int32_t i = 0; i < array->count; i++) {
        const int32_t code = pushCallResult(thread, "arrayapply", function, {*array->at(i)});
        if (code < 0) return code;
        Value result;
        thread->pop(&result);
        array->set(i, &result);
    }
    return pushArray(thread, array);
}

int32_t arraycountNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    if (argType(thread, -argc) == TypeNull) return 0;
    Array* array = argArray(thread, -argc);
    if (array == nullptr) return threadError(thread, ErrorArgumentType, "arraycount on non-array.");
    // The count is read once; a function that shortens the array ends the loop early.
    const int32_t n = array->count;
    int32_t counted = 0;
    if (argc == 1) {
        for (int32_t i = 0; i < n; i++)
            counted += array->at(i)->isNull() ? 0 : 1;
        return pushInt(thread, counted);
    }
    const Value needle = *argValue(thread, -1);
    FunctionClosure* test = closureOf(&needle);
    for (int32_t i = 0; i < n && array->at(i) != nullptr; i++) {
        if (test == nullptr) {
            counted += elementEquals(*array->at(i), needle, true) ? 1 : 0;
            continue;
        }
        const int32_t code = pushCallResult(thread, "arraycount", test, {*array->at(i)});
        if (code < 0) return code;
        Value result;
        thread->pop(&result);
        counted += countsElement(result) ? 1 : 0;
    }
    return pushInt(thread, counted);
}

// arraysort and arrayrsort. A second argument that is not a function is reported, and the
// array is still sorted by its elements before the call fails.
int32_t sortNative(Thread* thread, int32_t argc, const char* nativeName, int32_t direction) {
    if (argType(thread, -argc) == TypeNull) return 0;
    Array* array = argArray(thread, -argc);
    if (array == nullptr) return threadError(thread, ErrorGeneral, "Using arrayrsort on non-array.");
    FunctionClosure* keyFunction = argc == 2 ? closureOf(argValue(thread, -1)) : nullptr;
    const int32_t misuse =
        argc == 2 && keyFunction == nullptr ? threadError(thread, ErrorGeneral, "arraysort(array,func)") : 0;
    if (const int32_t code = sortArray(thread, nativeName, array, keyFunction, direction); code < 0)
        return code;
    return misuse < 0 ? misuse : pushArray(thread, array);
}

int32_t arraysortNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    return sortNative(thread, argc, "arraysort", 1);
}

int32_t arrayrsortNative(Thread* thread, int32_t argc) {
    if (thread == nullptr) return 0;
    return sortNative(thread, argc, "arrayrsort", -1);
}

constexpr StandardNative natives[] = {
    {"arrayappend", 2, 2, arrayappendNative},
    {"arrayprepend", 2, 2, arrayprependNative},
    {"arrayadd", 2, 2, arrayaddNative},
    {"arrayextend", 2, 2, arrayextendNative},
    {"arrayresize", 2, 3, arrayresizeNative},
    {"arrayfind", 2, 2, arrayfindNative},
    {"arrayremoveindex", 2, 2, arrayremoveindexNative},
    {"arrayfindremove", 2, 3, arrayfindremoveNative},
    {"arrayinsertbefore", 3, 3, arrayinsertbeforeNative},
    {"arrayinsertafter", 3, 3, arrayinsertafterNative},
    {"arrayshuffle", 1, 1, arrayshuffleNative},
    {"arrayfirst", 1, 1, arrayfirstNative},
    {"arraylast", 1, 1, arraylastNative},
    {"arrayremovefirst", 1, 1, arrayremovefirstNative},
    {"arrayremovelast", 1, 1, arrayremovelastNative},
    {"arrayfilter", 2, 2, arrayfilterNative},
    {"arrayapply", 2, 2, arrayapplyNative},
    {"arraycount", 1, 2, arraycountNative},
    {"arraysort", 1, 2, arraysortNative},
    {"arrayrsort", 1, 2, arrayrsortNative},
};

} // namespace

std::span<const StandardNative> arrayNatives() {
    return natives;
}

} // namespace Sprig
