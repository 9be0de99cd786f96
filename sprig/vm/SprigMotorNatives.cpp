// The motor natives of the standard library and the slot table they fill.
#include "sprig/vm/SprigMotors.h"
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

void stepScriptMotors(float) {}

void releaseMotorSlot(int32_t) {}

std::span<const StandardNative> motorNatives() {
    return {};
}

} // namespace Sprig
