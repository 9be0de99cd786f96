// The regex natives of the standard library.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

std::span<const StandardNative> regexNatives() {
    return {};
}

} // namespace Sprig
