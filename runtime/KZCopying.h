// Copying through the Copying interface. Leaf objects copy by retaining themselves; the runtime's
// default interface does exactly that.
#pragma once

#include <cstdint>

// The object's copy (+1); NULL gives NULL.
void* KZCopy(void* object);
// mutableCopy when option bit 1 is set, else copy; NULL gives NULL.
void* KZDefaultCopyWithOptions(void* object, uint32_t options);
