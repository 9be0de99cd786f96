// The core natives that every VM registers when its root table is created. They are written
// against the native-call interface; the set is empty until that interface exists.
#include "sprig/vm/SprigVM.h"

namespace Sprig {

void SprigVM::registerCoreNatives() {}

} // namespace Sprig
