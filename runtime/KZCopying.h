// Copying through the Copying interface. Leaf objects copy by retaining themselves; the runtime's
// default interface does exactly that. Containers copy their elements with the same options.
#pragma once

#include <cstdint>

// The object's copy (+1); NULL gives NULL.
void* KZCopy(void* object);
// The object's mutable copy (+1); NULL gives NULL.
void* KZMutableCopy(void* object);
// The object's copyWithOptions (+1): option bit 0 asks for a mutable container, bit 1 for mutable
// copies of the leaves. NULL gives NULL.
void* KZCopyWithOptions(void* object, uint32_t options);
// What leaf objects answer to copyWithOptions: mutableCopy when option bit 1 is set, else copy;
// NULL gives NULL.
void* KZDefaultCopyWithOptions(void* object, uint32_t options);
