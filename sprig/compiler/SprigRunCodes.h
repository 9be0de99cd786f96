// The numbers besides the opcodes that the code generator, the verifier and the interpreter agree
// on: the modes that operands of the store, slot and table instructions carry, and the thread
// statuses and run results with which a frame stops (OP_RETURN with ThreadReturned, OP_BREAKPOINT
// with ThreadBreakpoint).
#pragma once

#include <cstdint>

namespace Sprig {

// Operand 1 of OP_STORE_INDEXED.
enum StoreMode : uint32_t {
    StoreAssign = 0,  // "=": the key must exist
    StoreNewSlot = 1, // "<-": the key is created or replaced
    StoreDelete = 2,  // "<-" without a value: the key is removed, and no value is popped
};

// Operand 2 of OP_STORE_ROOT.
enum RootStore : uint32_t {
    RootReplace = 0, // the global must exist
    RootCreate = 1,  // the global is created or replaced
};

// Operand 1 of OP_NEW_THIS_SLOT and OP_DELETE_SLOT: the table they work in.
enum SlotTable : uint32_t {
    ScopeTable = 0,
    RootTable = 1,
};

// Operand 1 of OP_NEW_TABLE: a table constructor opens with a new scope table and closes by going
// back to the scope its table was made in.
enum TableConstructor : uint32_t {
    TableBegin = 0,
    TableEnd = 1,
};

// Thread status and run results.
constexpr int32_t ThreadCreated = 0;
constexpr int32_t ThreadFinished = 201;
constexpr int32_t ThreadYielded = 202;
constexpr int32_t ThreadRunning = 203;
constexpr int32_t ThreadReturned = 204;
constexpr int32_t ThreadFramePushed = 205;
constexpr int32_t ThreadBreakpoint = 206;

} // namespace Sprig
