// Prototype lifetime: the references a loaded prototype holds and gives back.
#include "sprig/vm/SprigFunctionProto.h"

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"

#include "engine/foundation/PuxString.h"

namespace Sprig {

FunctionProto::FunctionProto(SprigVM* vm) : vm(vm) {}

FunctionProto::~FunctionProto() {
    guid = PuxRelease(guid);
    RefCounted::release(source);
    RefCounted::release(name);
    for (const Value& constant : constants)
        releaseValue(&constant);
}

const char* FunctionProto::nameText() const {
    return name != nullptr ? name->text : "(null)";
}

} // namespace Sprig
