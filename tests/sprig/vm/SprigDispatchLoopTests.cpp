// The interpreter's tests run on both instruction loops: the label-table loop in sprig_vm_tests
// and the portable switch in sprig_vm_switch_tests. This checks that each program holds the loop
// it is meant to test.
#include "sprig/vm/SprigInterpreterDispatch.h"
#include "tests/sprig/vm/dispatch/SprigDispatchExpectation.h"

#include <gtest/gtest.h>

TEST(DispatchLoopTest, ProgramRunsTheLoopItTests) {
    EXPECT_EQ(Sprig::interpreterUsesComputedGoto(), sprigTestsExpectComputedGoto());
}
