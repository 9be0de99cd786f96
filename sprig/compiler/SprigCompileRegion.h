// The compile region: the memory of the compiler's objects that live until the compile ends
// (syntax nodes, opcodes and their lists, locals, compile-time strings). While a compile runs,
// such objects are cut, zeroed, from large blocks, and the blocks go back all at once when the
// compile is over, instead of one heap call per object each way.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstddef>
#include <cstdint>

class PuxString;

namespace Sprig {

class CompileRegion;

// While one exists, compile objects come from a region of their own; it ends the region when it
// ends. An object that still lives then (something outside the compile kept it) keeps the
// region's blocks until it dies, so nothing is freed under it. Scopes nest, one per compile.
class CompileRegionScope {
public:
    CompileRegionScope();
    ~CompileRegionScope();
    CompileRegionScope(const CompileRegionScope&) = delete;
    CompileRegionScope& operator=(const CompileRegionScope&) = delete;

private:
    CompileRegion* region;
    CompileRegion* previous;
};

// While one exists, compile objects come from the heap: for those that outlive the compile,
// such as the constants of the process-wide constant table.
class CompileHeapScope {
public:
    CompileHeapScope();
    ~CompileHeapScope();
    CompileHeapScope(const CompileHeapScope&) = delete;
    CompileHeapScope& operator=(const CompileHeapScope&) = delete;

private:
    CompileRegion* previous;
};

// The base of the compiler's objects: zeroed memory from the running compile's region, or from
// the heap outside a compile; a failed allocation makes the new-expression yield null, as for
// every engine object.
class CompileObject : public PuxObject {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory) noexcept;
};

// Raw zeroed memory with the lifetime rules of a compile object (from the running compile's
// region, or the heap outside a compile), for the compiler's plain records such as list nodes;
// null when memory is exhausted. Given back with freeCompileMemory.
void* allocateCompileMemory(std::size_t size) noexcept;
void freeCompileMemory(void* memory) noexcept;

// A new autoreleased string of the bytes up to the first NUL among the first `length`, made in
// the running compile's region with its text in the same block (on the heap outside a compile).
// Null when memory is exhausted.
PuxString* newCompileString(const char* bytes, int32_t length);
PuxString* newCompileString(const char* text);

// Whether the object was cut from a region (the running compile's or an ended one's).
bool livesInCompileRegion(const CompileObject* object);
// Whether the string was made by newCompileString in a region; false for null.
bool isCompileString(const PuxString* string);

} // namespace Sprig
