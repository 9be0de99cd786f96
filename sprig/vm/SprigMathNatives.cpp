// The math natives of the standard library.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

std::span<const StandardNative> mathNatives() {
    return {};
}

} // namespace Sprig
