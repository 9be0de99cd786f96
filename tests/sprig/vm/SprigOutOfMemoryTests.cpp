// Running out of memory while a script runs: a native or a script function that a native calls
// back fails the thread with "Out of memory" at the line of the call, whichever way the failed
// allocation shows (a standard container's bad_alloc, an engine container that cannot grow), and
// the machine runs the next script as before. The failures are thrown where a real allocation
// would fail, so the test needs no memory limit.
#include "SprigScriptTest.h"

#include "engine/foundation/PuxArray.h"

#include <new>
#include <string>
#include <vector>

namespace {

struct OutOfMemoryReportedError {
    std::string message;
    int32_t line;
};

std::vector<OutOfMemoryReportedError>& reported() {
    static std::vector<OutOfMemoryReportedError> list;
    return list;
}

int32_t throwBadAlloc(Sprig::Thread* thread, int32_t) {
    if (thread != nullptr) throw std::bad_alloc();
    return 0;
}

int32_t exhaustContainer(Sprig::Thread* thread, int32_t) {
    if (thread != nullptr) PuxContainerOutOfMemory();
    return 0;
}

class OutOfMemoryTest : public SprigScriptTest {
protected:
    void SetUp() override {
        SprigScriptTest::SetUp();
        reported().clear();
        vm->setErrorCallback([](Sprig::Thread*, const char* message, const char*, int32_t line) {
            reported().push_back({message != nullptr ? message : "", line});
        });
        vm->registerNative("grow", 0, 0, throwBadAlloc);
        vm->registerNative("growContainer", 0, 0, exhaustContainer);
    }
};

TEST_F(OutOfMemoryTest, TheThreadFailsAtTheCallAndTheMachineGoesOn) {
    struct Case {
        const char* name;
        const char* source;
        int32_t line;
    };
    const Case cases[] = {
        {"a native", "local a = 1\ngrow()\nprint(\"not reached\")\n", 2},
        {"an engine container", "local a = 1\n\ngrowContainer()\nprint(\"not reached\")\n", 3},
        {"a function a native calls back",
         "function key(v) {\n    grow()\n    return v\n}\nlocal a = [3, 1, 2]\narraysort(a, "
         "key)\nprint(\"not reached\")\n",
         2},
        {"a deeper call",
         "function inner() { return growContainer() }\nfunction outer() { return inner() }\nouter()\n", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reported().clear();
        printed().clear();
        run(test.source);
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_EQ(reported()[0].message, "Out of memory");
        EXPECT_EQ(reported()[0].line, test.line);
        EXPECT_EQ(printed(), "");

        // The next script runs as before.
        reported().clear();
        EXPECT_EQ(run("local t = {a = [1, 2]}\nreturn t.a[1] + 40").intValue(), 42);
        EXPECT_TRUE(reported().empty());
    }
}

} // namespace
