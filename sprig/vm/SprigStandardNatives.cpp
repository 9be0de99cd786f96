// Registration of the standard natives, family by family.
#include "sprig/vm/SprigStandardNatives.h"

namespace Sprig {

void SprigVM::registerStandardNatives() {
    for (auto family : {mathNatives(), stringNatives(), formatNatives(), arrayNatives(), motorNatives(),
                        regexNatives(), serviceNatives()}) {
        for (const StandardNative& native : family)
            registerNative(native.name, native.minimumArguments, native.maximumArguments, native.callback);
    }
}

} // namespace Sprig
