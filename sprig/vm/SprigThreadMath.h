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

} // namespace Sprig
