// The string natives of the standard library.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

std::span<const StandardNative> stringNatives() {
    return {};
}

} // namespace Sprig
