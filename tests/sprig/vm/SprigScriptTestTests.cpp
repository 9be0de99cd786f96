// The native-test fixture itself: source runs, prints and reports errors.
#include "tests/sprig/vm/SprigScriptTest.h"

class ScriptFixtureTest : public SprigScriptTest {};

TEST_F(ScriptFixtureTest, RunsSourceAndCapturesPrintsAndErrors) {
    Sprig::Value result = run("print(\"a\", 1)\nreturn 3\n");
    EXPECT_EQ(printed(), "a1\n");
    EXPECT_EQ(result.type, Sprig::TypeInt);
    EXPECT_EQ(result.intValue(), 3);
    run("local z = 0\nlocal t = 1 / z\n");
    EXPECT_EQ(errors().size(), 1u);
}
