// The service natives of the standard library.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

std::span<const StandardNative> serviceNatives() {
    return {};
}

} // namespace Sprig
