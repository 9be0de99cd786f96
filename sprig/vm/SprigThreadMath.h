// The compound update behind Thread::doUpdate, in the form the interpreter uses: it also hands
// back the value it stored. An update can run a script (a table's "_tostring" appended to a
// string); a table entry that the script moves is stored into where it is afterwards, so the
// caller must not read the destination pointer it passed in once the update returns.
#pragma once

#include "sprig/vm/SprigValue.h"

#include <cstdint>

namespace Sprig {

class Thread;

// Thread::doUpdate on the thread; when it succeeds and updated is not null, *updated receives
// the destination's new value.
int32_t updateValue(Thread* thread, Value* destination, int32_t operation, const Value* operand,
                    Value* updated);

// The most operands, the right one of an addition included, that joinOperands takes.
constexpr int32_t MaxJoinedOperands = 8;

// A string followed by the texts of several operands, joined at once the way a chain of '+'
// joins them step by step (`s + a + b` gives the same string as `(s + a) + b`), without a string
// for each step. True with the string in *out when left is a string and every operand is of a
// kind whose text needs no script (any kind '+' appends to a string except a table) and the
// whole fits one string; false, with nothing made and *out untouched, otherwise. Throws
// std::bad_alloc when there is no memory for the string.
bool joinOperands(const Value& left, const Value* operands, int32_t count, Value* out);

} // namespace Sprig
