/*
 * Defines the expectation as the computed-goto instruction loop, for programs linked with it.
 */
#include "tests/sprig/vm/dispatch/SprigDispatchExpectation.h"

bool sprigTestsExpectComputedGoto() {
    return true;
}
