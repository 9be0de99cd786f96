// A watch on the VM's native registry, for tools and tests that account for what a host
// registers: every registration is told, whether its name was new (appended, then probed) or
// already present (replaced in place, not probed).
#pragma once

#include <cstdint>

namespace Sprig {

// Called with the native's name (empty for none) and whether the name was new, before the probe
// call of a new name.
using NativeRegistrationObserver = void (*)(const char* name, bool appended);

// One observer at a time; null stops watching.
void setNativeRegistrationObserver(NativeRegistrationObserver observer);

} // namespace Sprig
