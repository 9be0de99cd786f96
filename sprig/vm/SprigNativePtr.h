// Sprig::NativePtr, the script heap object that wraps an engine object (tag 523), so that scripts
// can hold and pass engine objects. The wrapper keeps one reference to the engine object.
#pragma once

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigValue.h"

class PuxObject;

namespace Sprig {

class NativePtr final : public RefCounted {
public:
    // Registers the wrapper and retains the engine object.
    explicit NativePtr(PuxObject* object);
    // Autoreleases the engine object, so that it outlives the collector's sweep until the
    // current autorelease pool drains.
    ~NativePtr() override;

    int32_t typeTag() const override { return TypePointer; }

    PuxObject* object;
};

// The interned "((ptr))" that names the kind.
String* pointerTypeName();

} // namespace Sprig
