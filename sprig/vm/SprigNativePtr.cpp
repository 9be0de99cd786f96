// The engine-object wrapper of the script heap.
#include "sprig/vm/SprigNativePtr.h"

#include "sprig/vm/SprigStringTable.h"

#include "engine/foundation/PuxObject.h"

namespace Sprig {

NativePtr::NativePtr(PuxObject* object) : object(PuxRetain(object)) {
    registerObject(this);
}

NativePtr::~NativePtr() {
    PuxAutorelease(object);
}

String* pointerTypeName() {
    return internString("((ptr))");
}

} // namespace Sprig
