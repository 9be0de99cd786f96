// The array natives of the standard library.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

std::span<const StandardNative> arrayNatives() {
    return {};
}

} // namespace Sprig
