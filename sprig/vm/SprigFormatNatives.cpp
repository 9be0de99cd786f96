// The format natives of the standard library.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

std::span<const StandardNative> formatNatives() {
    return {};
}

} // namespace Sprig
